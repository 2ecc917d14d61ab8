// The web edition's figures, on the built folder (build-web/web by default):
//   - every file's size, plain and as the build compressed it (.gz, .br);
//   - bytes on the wire: what a fresh browser transfers from the preview
//     server (which sends the .br or .gz) for the page, up to the first
//     title frame (goal: under 250 KB);
//   - time from navigation to the first title frame in headless chromium,
//     the start click given as soon as the page is ready (goal: under 500 ms);
//   - the CPU of the whole browser (all of chromium's processes, from /proc:
//     the figure a fan hears) while the magazine idles 20 s in the main menu,
//     without music and with the tune (goals: under 1.5 % and 5 % of a core),
//     and beside it the page's own task time (DevTools), the waits that gave
//     the event loop back and the sound blocks handed over, per second, and
//     whether they went through the shared ring or messages;
//   - in each engine (Chromium, Firefox, WebKit, through tests/web/drivers.js):
//     the sound's start (underruns and samples dropped in its first five
//     seconds, and the samples made before the sound ran, which are not
//     queued), and the whole browser's CPU with an empty page, at a still
//     main menu without music and with the tune (goals: without music
//     within 1.5 times the empty page's, with the tune under 1 % of a core,
//     nothing dropped at the start), and at a still menu without music that
//     plays silence through the worklet (what the browser's own audio path
//     costs, under any tune); beside each the counts that do not depend on
//     the machine's load: the page's wakes a second, the machine's time a
//     wake (performance.now) and the samples handed over a second.
//
//   node bench/web_bench.js [WEB_DIR] [--runs=N] [--idle=SECONDS]
//                           [--engines-only [--engine-runs=N] [--engine=NAME,...]]
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { serve, launch, waitForPhase } = require('../tests/web/browser_common');
const { openEngine, missing } = require('../tests/web/drivers');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const a = args.find((x) => x.startsWith('--' + name + '='));
  return a ? Number(a.split('=')[1]) : fallback;
};
const webDir = path.resolve(args.find((a) => !a.startsWith('--')) ||
                            path.join(__dirname, '..', 'build-web', 'web'));
const runs = option('runs', 5);
const idleSeconds = option('idle', 20);
// --engines-only: the engines' figures alone, --engine-runs=N times over
// (the machine may be shared: several runs give their spread), in the
// engines named by --engine=NAME[,NAME] (all three by default).
const engineRuns = option('engine-runs', 1);
const engineArg = args.find((x) => x.startsWith('--engine='));
const engines = engineArg ? engineArg.split('=')[1].split(',') : ['chromium', 'firefox', 'webkit'];

function sizes() {
  let raw = 0, gz = 0, br = 0;
  const rows = [];
  const size = (f) => (fs.existsSync(f) ? fs.statSync(f).size : 0);
  for (const name of fs.readdirSync(webDir).sort()) {
    if (/\.(gz|br)$/.test(name)) continue;
    const file = path.join(webDir, name);
    const r = size(file), g = size(file + '.gz') || r, b = size(file + '.br') || g;
    raw += r;
    gz += g;
    br += b;
    rows.push(`  ${name.padEnd(22)} ${String(r).padStart(8)} B  ${String(g).padStart(8)} B .gz  ` +
              `${String(b).padStart(8)} B .br`);
  }
  console.log('files of ' + webDir + ' (a file without a compressed neighbour counts as it is):');
  console.log(rows.join('\n'));
  console.log(`total: ${raw} B, ${gz} B with gzip, ${br} B with brotli`);
}

// What the page's requests took on the wire (bodies as sent, and headers),
// from a fresh browser's first visit up to the first title frame.
async function wireBytes(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  let bytes = 0, requests = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; requests++; });
  await page.goto(url);
  await waitForPhase(page, 'ready');
  await page.mouse.click(50, 50);
  await page.waitForFunction(() => window.velmar.firstLitAt > 0, null, { timeout: 10000 });
  await page.waitForTimeout(500);
  await context.close();
  return { bytes, requests };
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// utime + stime of all descendants of a process, in seconds, leaving out
// the subtree of `skipPid` (the server).
function treeCpuSeconds(rootPid, skipPid, alsoSkip = []) {
  const ticks = 100;  // USER_HZ on Linux
  const parent = new Map(), cpu = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(d), Number(f[1]));
      cpu.set(Number(d), Number(f[11]) + Number(f[12]));
    } catch (e) { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, t] of cpu) {
    if (pid === rootPid) continue;
    for (let p = pid; p > 1; p = parent.get(p)) {
      if (p === skipPid || alsoSkip.includes(p)) break;
      if (p === rootPid) { total += t; break; }
      if (!parent.has(p)) break;
    }
  }
  return total / ticks;
}

async function firstFrame(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1024, height: 800 } });
  await page.goto(url);
  await waitForPhase(page, 'ready');
  await page.mouse.click(50, 50);
  await page.waitForFunction(() => window.velmar.firstLitAt > 0, null, { timeout: 10000 });
  const s = await page.evaluate(() => window.velmar);
  await page.close();
  return s;
}

async function idle(browser, url, serverPid, withMusic) {
  const page = await browser.newPage({ viewport: { width: 1024, height: 800 } });
  await page.goto(url + (withMusic ? '' : '?nosnd'));
  await waitForPhase(page, 'ready');
  await page.mouse.click(50, 50);
  await page.waitForTimeout(5000);  // the title's fade and the menu
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const s0 = await page.evaluate(() => Object.assign({}, window.velmar));
  const pid = process.pid;  // chromium and the server are this script's children
  const t0 = await metric(), c0 = treeCpuSeconds(pid, serverPid), w0 = Date.now();
  await new Promise((r) => setTimeout(r, idleSeconds * 1000));
  const t1 = await metric(), c1 = treeCpuSeconds(pid, serverPid), w1 = Date.now();
  const s = await page.evaluate(() => window.velmar);
  await page.close();
  const wall = (w1 - w0) / 1000;
  return {
    task: (t1 - t0) / wall * 100,
    all: (c1 - c0) / wall * 100,
    draws: s.draws - s0.draws,
    wakes: (s.sleeps - s0.sleeps) / wall,
    blocks: (s.audioBlocks - s0.audioBlocks) / wall,
    sound: s.sound,
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One engine's figures: its sound's start and its CPU, a page at a time.
async function engineFigures(name, server) {
  const why = missing(name);
  if (why) {
    console.log(`${name}: not measured (${why})`);
    return;
  }
  const engine = await openEngine(name);
  try {
    // The whole browser's CPU over the idle time, and beside it the
    // page's own counts, which do not depend on the machine's load: waits
    // per second, the machine's time per wait, samples handed over.
    const counts = '(window.velmar ? { sleeps: velmar.sleeps, busy: velmar.busyMs, ' +
                   'samples: velmar.audioSamples } : null)';
    const cpu = async (tab) => {
      const s0 = await tab.peek(counts);
      const c0 = treeCpuSeconds(process.pid, server.pid, engine.helperPids), w0 = Date.now();
      await sleep(idleSeconds * 1000);
      const c1 = treeCpuSeconds(process.pid, server.pid, engine.helperPids), w1 = Date.now();
      const s1 = await tab.peek(counts);
      const wall = (w1 - w0) / 1000;
      const all = (c1 - c0) / wall * 100;
      if (!s0 || !s1) return { all, about: '' };
      const wakes = s1.sleeps - s0.sleeps;
      return {
        all,
        about: ` [${(wakes / wall).toFixed(1)} wakes/s, ` +
               `${(wakes ? (s1.busy - s0.busy) / wakes : 0).toFixed(2)} ms of machine per wake, ` +
               `${((s1.samples - s0.samples) / wall).toFixed(0)} samples/s handed over]`,
      };
    };
    const started = async (tab, address) => {
      await tab.goto(server.url + address);
      for (let i = 0; i < 200 && (await tab.peek('window.velmar && velmar.phase')) !== 'ready'; i++) await sleep(50);
      await tab.click(50, 50);
      await sleep(5000);  // the title's fade and the menu
    };
    let tab = await engine.newTab({ width: 1024, height: 800 });
    await started(tab, '?nosnd');
    const still = await cpu(tab);
    await tab.close();
    tab = await engine.newTab({ width: 1024, height: 800 });
    await started(tab, '');
    const start = await tab.peek('({ sound: velmar.sound, skipped: velmar.soundSkipped, state: velmar.soundState, ' +
                                 'notice: document.getElementById("notice").textContent })');
    const tune = await cpu(tab);
    await tab.close();
    // The floor the sound itself sets in this engine: a still menu without
    // music whose page plays silence through the same worklet at the same
    // rate and latency (the click that started the run lets it sound). What
    // the tune costs above this is the machine's and the page's; the rest
    // is the browser's audio path.
    tab = await engine.newTab({ width: 1024, height: 800 });
    await started(tab, '?nosnd');
    await tab.peek('(() => { const c = new (window.AudioContext || window.webkitAudioContext)' +
                   '({ latencyHint: 0.3, sampleRate: 48000 }); window.benchSilence = c; c.resume(); ' +
                   'c.audioWorklet.addModule("audio-worklet.js").then(() => new AudioWorkletNode(c, ' +
                   '"velmar-sound", { numberOfInputs: 0, outputChannelCount: [1] }).connect(c.destination)); ' +
                   'return 1; })()');
    await sleep(2000);
    const silenceState = await tab.peek('window.benchSilence.state');
    const silence = await cpu(tab);
    await tab.close();
    // The empty page last: a browser just launched is still busy with
    // itself for a while, which would count against the empty page.
    tab = await engine.newTab({ width: 1024, height: 800 });
    await tab.goto('about:blank');
    await sleep(3000);
    const empty = await cpu(tab);
    await tab.close();
    const s = start.sound;
    console.log(`${name}: the sound's first 5 s: ` +
                (s ? `${s.underruns} underruns, ${s.dropped} samples dropped, ${s.played} played through ${s.path}, ` +
                     `${start.skipped} made before it ran (not queued)` : `no sound (${start.state}: ${start.notice})`));
    console.log(`${name}: the whole browser at a still main menu: ${still.all.toFixed(2)} % of a core without music` +
                `${still.about} (${(still.all / Math.max(empty.all, 0.01)).toFixed(2)} times an empty page's ` +
                `${empty.all.toFixed(2)} %; goal within 1.5), ${tune.all.toFixed(2)} % with the tune${tune.about} ` +
                '(goal under 1 %); ' +
                (silenceState === 'running'
                  ? `silence through the worklet at the still menu without music: ${silence.all.toFixed(2)} %`
                  : `silence through the worklet: its context did not start (${silenceState})`));
  } finally {
    await engine.close();
  }
}

async function main() {
  if (!fs.existsSync(path.join(webDir, 'velmar.wasm'))) {
    console.error('no web build in ' + webDir + ' (src/host/program/web/build.sh makes one)');
    process.exit(1);
  }
  if (args.includes('--engines-only')) {
    const server = await serve(webDir);
    try {
      for (let i = 0; i < engineRuns; i++) {
        for (const name of engines) {
          await engineFigures(name, server).catch((err) => console.log(`${name}: failed: ${err.message}`));
        }
      }
    } finally {
      server.stop();
    }
    return;
  }
  sizes();
  const server = await serve(webDir);
  try {
    {
      const browser = await launch();
      const w = await wireBytes(browser, server.url);
      await browser.close();
      console.log(`on the wire, first visit to the first title frame: ${w.bytes} B ` +
                  `(${(w.bytes / 1024).toFixed(1)} KiB) in ${w.requests} requests; goal under 250 KB ` +
                  '(the service worker then checks each file once more: a 304 each)');
    }
    const frames = [];
    for (let i = 0; i < runs; i++) {
      // A fresh browser each time: nothing cached, nothing compiled before.
      const browser = await launch();
      frames.push(await firstFrame(browser, server.url));
      await browser.close();
    }
    const lit = frames.map((f) => f.firstLitAt), ready = frames.map((f) => f.readyAt);
    console.log(`navigation to the first title frame: median ${median(lit).toFixed(0)} ms ` +
                `(${lit.map((x) => x.toFixed(0)).join(', ')} ms over ${runs} runs; goal under 500 ms); ` +
                `page ready to start at ${median(ready).toFixed(0)} ms`);
    const browser = await launch();
    for (const withMusic of [false, true]) {
      const r = await idle(browser, server.url, server.pid, withMusic);
      console.log(`idle ${idleSeconds} s in the main menu ${withMusic ? 'with the tune' : 'without music'}: ` +
                  `the whole browser ${r.all.toFixed(2)} % of a core (/proc, all of chromium's ` +
                  `processes; goal under ${withMusic ? 5 : 1.5} %), the page's tasks ${r.task.toFixed(2)} % ` +
                  '(DevTools), ' +
                  `${r.draws} pictures drawn, ${r.wakes.toFixed(1)} waits/s, ` +
                  `${r.blocks.toFixed(1)} sound blocks/s` +
                  (r.sound ? `, ${r.sound.underruns} underruns, ${r.sound.dropped} samples dropped` +
                   (r.sound.path ? `, sound through ${r.sound.path}` : '') : ''));
    }
    await browser.close();
    for (const name of ['chromium', 'firefox', 'webkit']) {
      await engineFigures(name, server).catch((err) => console.log(`${name}: failed: ${err.message}`));
    }
  } finally {
    server.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
