// The web edition end to end in three engines (Chromium, Firefox, WebKit,
// through drivers.js), as readers meet it: on a desktop, on a phone upright
// and on its side. The canvas must show exactly the native VGA renderer's
// pictures of the same screens; the first key of any kind starts the
// magazine; clicks and taps open the pick under them; the picture always
// fits; screen readers are told what changed; the address follows the
// item and Back leads to the main menu; the edition runs offline; and no
// case leaves anything on the console. Cases that need what only one
// engine's driver does (phone emulation, reading the page without a
// gesture, taking the network away) run there and say so elsewhere.
// Independent cases run side by side, each in a context of its own.
//
//   node browser_test.js WEB_DIR VELMAR1 END_PNG [--engines=a,b] [--long] [CASE...]
//
// WEB_DIR is the built folder, VELMAR1 the native program (it makes the
// expected pictures headless), END_PNG the end page as the VGA's font draws
// it; CASE words pick the cases whose names hold them; --long runs only
// the cases that take minutes of idle time (the screen saver). Exits 0 when
// all holds, 1 with the reasons otherwise, 77 when no web build or no
// engine is there to test.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { AsyncLocalStorage } = require('async_hooks');
const { serve } = require('./browser_common');
const { openEngine, missing } = require('./drivers');

const [webDir, velmar1, endPng] = process.argv.slice(2, 5).map((a) => path.resolve(a));
const flags = process.argv.slice(5).filter((a) => a.startsWith('--'));
const only = process.argv.slice(5).filter((a) => !a.startsWith('--'));
const longOnly = flags.includes('--long');
const engineFlag = flags.find((f) => f.startsWith('--engines='));
const engineNames = engineFlag ? engineFlag.slice(10).split(',') : ['chromium', 'firefox', 'webkit'];
// Cases at once in each engine.
const kParallel = Number(process.env.VELMAR_WEB_PARALLEL || 3);
if (!webDir || !velmar1 || !endPng) {
  console.error('usage: browser_test.js WEB_DIR VELMAR1 END_PNG [CASE...]');
  process.exit(2);
}
if (!fs.existsSync(path.join(webDir, 'velmar.wasm'))) {
  console.log('no web build in ' + webDir + ': nothing to test');
  process.exit(77);
}

// Each case's checks go to its own log (cases run side by side), printed
// whole when it ends.
const failures = [];
const running = new AsyncLocalStorage();
function check(ok, what) {
  const c = running.getStore();
  const line = (ok ? 'ok   ' : 'FAIL ') + what;
  if (c) c.log.push(line); else console.log(line);
  if (!ok) failures.push((c ? `[${c.engine}] ` : '') + what);
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's state, read without a gesture where the engine can (peek) and
// waited for.
async function peek(tab, expression) { return tab.peek(expression); }
async function peekUntil(tab, expression, timeout = 15000) {
  const until = Date.now() + timeout;
  for (;;) {
    if (await tab.peek(expression)) return true;
    if (Date.now() > until) return false;
    await sleep(50);
  }
}
async function waitForPhase(p, phase, timeout = 15000) {
  if (!(await peekUntil(p.tab, `window.velmar && window.velmar.phase === ${JSON.stringify(phase)}`, timeout)))
    throw new Error(`the page did not reach "${phase}" in ${timeout} ms`);
}

// ---- the native pictures ----

// The main menu's items and rows (0-based), the tutorials', the sheets'
// (two to a row), by the names the address gives them.
const kMainPicks = [['introduction', 'A', 14], ['morvith', 'B', 15], ['jad-rue', 'C', 16],
                    ['tutorials', 'D', 17], ['quake-review', 'E', 18], ['sheets', 'F', 19],
                    ['disclaimer', 'G', 20]];
const kTutorials = [['pascal-tutorial', '1', 13], ['html-101', '2', 14], ['html-advanced', '3', 15]];
const kSheets = ['acidic', 'dynamix', 'empire', 'fate96', 'fbi', 'hybrid', 'dorva', 'motiv8', 'nzpd',
                 'prestige', 'razorcd', 'risc', 'ror96', 'tdu-jam'];
const kMouseSteps = 8;  // a smooth motion down the main menu, a cell a step

function nativePictures(dir) {
  const shot = (name) => `<shot ${path.join(dir, name + '.png')}>`;
  const run = (script) =>
    execFileSync(velmar1, ['--display=none', '--keys=' + script.join(' ')], { cwd: dir, stdio: 'inherit' });
  run(['<wait 3>', shot('menu'), 'A', '<wait 2>', shot('article'), '<PgDn>', '<wait 1>', shot('pgdn'),
       '<F1>', '<wait 1>', shot('help'), '<Esc>', '<wait 1>', shot('help-closed'), '<Esc>', '<wait 2>',
       shot('menu-again'), '<mouse -7 3>', '<click left>', '<wait 2>', shot('clicked'), '<Esc>',
       '<wait 2>', shot('menu-b'), '<Esc>', '<wait 3>']);
  // Every item's first page, and the two section menus as they open.
  const items = ['<wait 3>'];
  for (const [name, letter] of kMainPicks) {
    if (name === 'tutorials' || name === 'sheets') continue;
    items.push(letter, '<wait 1>', shot(name), '<Esc>', '<wait 1>');
  }
  items.push('D', '<wait 1>', shot('tutorials'));
  for (const [name, digit] of kTutorials) items.push(digit, '<wait 1>', shot(name), '<Esc>', '<wait 1>');
  items.push('<Esc>', '<wait 1>', 'F', '<wait 1>', shot('sheets'));
  kSheets.forEach((name, i) => {
    items.push(...(i ? ['<Right>'] : []), '<Enter>', '<wait 1>', shot(name), '<Esc>', '<wait 1>');
  });
  items.push('<Esc>', '<wait 1>', shot('menu-f'), '<Esc>', '<wait 3>');
  run(items);
  // The last pick highlighted by End.
  run(['<wait 3>', '<End>', '<wait 1>', shot('menu-end'), '<Esc>', '<wait 3>']);
  // The mouse moved down from the centre a cell at a time.
  const mouse = ['<wait 3>'];
  for (let i = 0; i < kMouseSteps; i++) mouse.push('<mouse 0 1>', '<wait 0.1>');
  mouse.push('<wait 0.5>', shot('mouse-moved'), '<Esc>', '<wait 3>');
  run(mouse);
  const pictures = {};
  for (const f of fs.readdirSync(dir)) {
    if (f.endsWith('.png')) {
      pictures[f.slice(0, -4)] = 'data:image/png;base64,' + fs.readFileSync(path.join(dir, f)).toString('base64');
    }
  }
  return pictures;
}

// The text an item's line shows once its colour codes are taken out.
function visibleLine(item, index) {
  const lines = fs.readFileSync(path.join(__dirname, '..', '..', 'assets', 'items', item + '.txt'), 'utf8')
    .split('\n');
  return lines[index].replace(/@(@|[0-9A-F]{2})/g, (m, c) => (c === '@' ? '@' : '')).replace(/ +$/, '');
}

// ---- pages ----

// Differing pixels between the canvas and a PNG (-1: other size); cells in
// `mask` ([col, row] of 9x16 dots) are left out.
function canvasDiff(tab, dataUrl, mask = []) {
  return tab.peek(`(async ({ dataUrl, mask }) => {
    const img = new Image();
    img.src = dataUrl;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const x = c.getContext('2d', { willReadFrequently: true });
    x.drawImage(img, 0, 0);
    const want = x.getImageData(0, 0, c.width, c.height).data;
    const screen = document.getElementById('screen');
    if (screen.width !== c.width || screen.height !== c.height) return -1;
    const have = screen.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let diff = 0;
    for (let y = 0; y < c.height; y++) {
      for (let px = 0; px < c.width; px++) {
        const cell = [Math.floor(px / 9), Math.floor(y / 16)];
        if (mask.some((m) => m[0] === cell[0] && m[1] === cell[1])) continue;
        const i = (y * c.width + px) * 4;
        if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2]) diff++;
      }
    }
    return diff;
  })(${JSON.stringify({ dataUrl, mask })})`);
}

// Waits until the canvas is the picture (fades and blink phases pass).
async function expectScreen(p, name, dataUrl, mask) {
  const until = Date.now() + 10000;
  let diff;
  do {
    diff = await canvasDiff(p.tab, dataUrl, mask);
    if (diff === 0) break;
    await sleep(50);
  } while (Date.now() < until);
  check(diff === 0, `the canvas shows the native picture of "${name}"` +
        (diff ? ` (${diff < 0 ? 'other size' : diff + ' pixels differ'})` : ''));
  if (diff !== 0 && process.env.VELMAR_WEB_FAILED) {
    await p.tab.screenshot(path.join(process.env.VELMAR_WEB_FAILED,
                                     p.engine + '-' + name.replace(/\W+/g, '-') + '.png'));
  }
  return diff === 0;
}

// A page in a context of its own, its console watched. `options` as
// playwright's context options; the other engines take the viewport.
const kDesktop = { viewport: { width: 1280, height: 800 } };
const kPhone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const kPhoneLandscape = { ...kPhone, viewport: { width: 844, height: 390 } };

async function openPage(env, options, address = '') {
  const tab = await env.engine.newTab({ width: options.viewport.width, height: options.viewport.height,
                                        dpr: options.deviceScaleFactor, touch: options.hasTouch,
                                        silent: env.silent });
  const p = { tab, page: tab.raw, context: tab.context, cdp: tab.cdp, messages: tab.messages,
              engine: env.engine.name };
  if (address !== null) {
    await tab.goto((env.url || env.server.url) + address);
    check(await peekUntil(tab, "window.velmar && window.velmar.phase === 'ready'"), 'the page gets ready');
  }
  return p;
}

async function closePage(p, what) {
  check(p.messages.length === 0, `nothing reached the console (${what})` +
        (p.messages.length ? ': ' + p.messages.join(' | ') : ''));
  await p.tab.close();
}

// The middle of a cell's middle mouse unit (8 units a cell), where the
// native run's whole-cell moves from the centre land.
async function cellPoint(p, col, row) {
  const r = await p.tab.box('#screen');
  const mid = 4.5 / 8;
  return { x: r.x + (col + mid) * r.width / 80, y: r.y + (row + mid) * r.height / 25 };
}

async function tapCell(p, col, row) {
  const at = await cellPoint(p, col, row);
  await p.tab.tap(at.x, at.y);
}

async function barKey(p, code) {
  await p.page.locator(`#keybar button[data-code="${code}"]`).tap();
}

// Clicks the middle of an element.
async function clickOn(p, selector) {
  const r = await p.tab.box(selector);
  await p.tab.click(r.x + r.width / 2, r.y + r.height / 2);
}

async function startedMenu(p, env, how = 'click') {
  if (how === 'tap') await p.tab.tap(150, 150);
  else await p.tab.click(100, 100);
  await waitForPhase(p, 'running');
  return expectScreen(p, 'menu', env.pictures.menu);
}

// ---- the cases ----

// `only`: the engines a case runs in, with the reason the others cannot;
// `long`: minutes of idle time, run on their own (--long).
const cases = [];
function test(name, body, { only: engines = null, why = '', long = false } = {}) {
  cases.push({ name, body, engines, why, long });
}
const kTouch = { only: ['chromium'], why: 'phone emulation with touch events is Chromium\'s driver\'s alone' };
const kNoGesture = { only: ['chromium'],
                     why: 'reading the page before the first input without a gesture needs the DevTools protocol' };
const kChromiumOnly = (why) => ({ only: ['chromium'], why });

test('a whole run with the tune, read again and Ctrl-Break', async (env) => {
  const p = await openPage(env, { viewport: { width: 1024, height: 800 } });
  const about = await peek(p.tab, `(() => { const a = document.getElementById('about'),
    s = document.getElementById('start-text'), h = document.querySelector('h1');
    return { text: a.textContent, above: a.getBoundingClientRect().bottom <= s.getBoundingClientRect().top,
             heading: h && h.textContent, main: !!document.querySelector('main'), lines:
             Math.round(a.getBoundingClientRect().height / parseFloat(getComputedStyle(a).lineHeight || 20)) }; })()`);
  check(about.text.includes("VELMaR 'ZiNE, August 96, Vol 1") && about.above && about.heading && about.main,
        `before the start a line says what this is, above the call to start; a heading and a main landmark ` +
        `(${JSON.stringify(about)})`);
  check(await peek(p.tab, 'document.getElementById("start-text").textContent') === 'click, tap or press a key to start',
        'the start overlay asks for a click, a tap or a key');
  await startedMenu(p, env);
  for (const [code, name] of [['KeyA', 'article'], ['PageDown', 'pgdn'], ['F1', 'help'],
                              ['Escape', 'help-closed'], ['Escape', 'menu-again']]) {
    await p.tab.key(code);
    await expectScreen(p, name, env.pictures[name]);
  }
  const row = await cellPoint(p, 33, 15);  // "B  A word from Morvith"
  await p.tab.mouseMove(row.x, row.y);
  await sleep(100);  // as a hand rests before it clicks
  await p.tab.mouseDown();
  await sleep(40);
  await p.tab.mouseUp();
  await expectScreen(p, 'clicked', env.pictures.clicked);
  // Firefox takes its sound device a second or two to start.
  await peekUntil(p.tab, 'window.velmar.sound && window.velmar.sound.nonSilent > 0', 8000);
  const sound = await peek(p.tab, 'window.velmar.sound');
  check(sound && sound.nonSilent > 0, 'the worklet received the tune\'s samples (' +
        (sound ? sound.nonSilent : 0) + ' not silent)');
  // WebKit has no SharedArrayBuffer, isolated or not: messages there.
  const want = p.engine === 'webkit' ? 'messages' : 'ring';
  check(await peek(p.tab, 'window.crossOriginIsolated') && sound && sound.path === want,
        `served cross-origin isolated, the samples go through the ${want === 'ring' ? 'shared ring' : 'messages'} (` +
        (sound ? sound.path : 'no sound') + ')');
  await p.tab.key('Escape');
  await expectScreen(p, 'menu-b', env.pictures['menu-b']);
  await p.tab.key('Escape');
  await waitForPhase(p, 'ended', 20000);
  check(await peek(p.tab, 'window.velmar.exitCode') === 0, 'the run ended with exit code 0');
  check((await peek(p.tab, 'document.getElementById("ended-text").textContent')) === 'The magazine has ended.',
        'the page says that the magazine has ended');
  await expectScreen(p, 'end page', env.endPicture, [[0, 0]]);
  await clickOn(p, '#again');
  await waitForPhase(p, 'running');
  await expectScreen(p, 'menu, read again', env.pictures.menu);
  await p.tab.key('Control+Pause');
  await waitForPhase(p, 'ended', 20000);
  check(await peek(p.tab, 'window.velmar.exitCode') === 255, 'Ctrl+Pause ends the run as Ctrl-Break (255)');
  check((await peek(p.tab, 'document.getElementById("ended-text").textContent')).includes('Ctrl-Break'),
        'the page names Ctrl-Break');
  await closePage(p, 'a whole run');
});

for (const key of ['Escape', 'Shift', 'CapsLock']) {
  test(`${key} as the very first input starts the magazine`, async (env) => {
    const p = await openPage(env, kDesktop);
    await p.tab.key(key);
    check(await peekUntil(p.tab, 'window.velmar.firstLitAt > 0', 10000), `after ${key} the title appears`);
    await p.tab.key('Shift');  // a second key while it starts does no harm
    await expectScreen(p, `menu after ${key}`, env.pictures.menu);
    const s = await peek(p.tab, '({ runs: velmar.runs, sound: velmar.soundState, phase: velmar.phase, ' +
                                'notice: document.getElementById("notice").textContent })');
    check(s.runs === 1 && s.phase === 'running', `one run, running (${s.runs}, ${s.phase})`);
    check(s.sound === 'waiting' && s.notice.includes('tune starts'),
          `the tune waits for a gesture the browser counts, and the page says so (${s.sound}: ${s.notice})`);
    // A click then starts the tune.
    await p.tab.click(20, 20);
    check(await peekUntil(p.tab, 'window.velmar.sound && window.velmar.sound.nonSilent > 0', 8000),
          'a click after it brings the tune');
    check(await peek(p.tab, 'document.getElementById("notice").hidden'), 'and the notice goes');
    await closePage(p, `${key} first`);
  }, kNoGesture);
}

// Esc blocks the sound (it is no gesture); the tap the notice asks for
// brings the tune, as the browser counts a touch only at its end. The
// tap lands on the logo: outside every pick it opens nothing.
test('Esc first, then one tap brings the tune and opens nothing', async (env) => {
  const p = await openPage(env, kPhone);
  await p.tab.key('Escape');
  await expectScreen(p, 'menu after Esc', env.pictures.menu);
  check(await peek(p.tab, 'velmar.soundState') === 'waiting', 'the tune waits for a gesture');
  await tapCell(p, 40, 4);
  check(await peekUntil(p.tab, 'window.velmar.sound && window.velmar.sound.nonSilent > 0', 8000),
        'one tap brings the tune');
  await expectScreen(p, 'the menu, untouched by the tap on the logo', env.pictures.menu);
  await closePage(p, 'Esc then a tap');
}, kTouch);

test('a key-bar tap as the first input starts the magazine, and the key acts', async (env) => {
  const p = await openPage(env, kPhone, '?nosnd');
  check(await p.page.locator('#keybar').isVisible(), 'the key bar shows before the start');
  await barKey(p, 'End');
  await waitForPhase(p, 'running');
  await expectScreen(p, 'the menu with End taken', env.pictures['menu-end']);
  check(await peek(p.tab, 'velmar.runs') === 1, 'one run');
  await closePage(p, 'key bar first');
}, kTouch);

// Every control and the notice inside the viewport, or brought there by
// scrolling the column they stand in.
async function controlsReachable(p, when) {
  const out = await peek(p.tab, `(() => {
    const bad = [];
    const els = [...document.querySelectorAll('#side button, #notice')]
      .filter((e) => e.getClientRects().length > 0);
    for (const e of els) {
      e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = e.getBoundingClientRect();
      if (r.top < -0.5 || r.left < -0.5 || r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5)
        bad.push((e.id || e.textContent) + ' ' + [r.left, r.top, r.right, r.bottom].map(Math.round).join(','));
    }
    return { count: els.length, bad };
  })()`);
  check(out.count > 5 && out.bad.length === 0,
        `${when}: all ${out.count} controls and the notice within the screen (${out.bad.join('; ')})`);
}

test('a phone on its side with a notice: every control and the notice on the screen', async (env) => {
  const p = await openPage(env, kPhoneLandscape, '?nosnd#nosuchitem');
  check(await peek(p.tab, '!document.getElementById("notice").hidden'), 'the notice shows');
  await controlsReachable(p, 'before the start');
  await p.tab.tap(200, 150);
  await waitForPhase(p, 'running');
  await expectScreen(p, 'menu on its side', env.pictures.menu);
  await controlsReachable(p, 'running');
  await closePage(p, 'side with a notice');
}, kTouch);

// Firefox with no sound server to play on never starts its context: the
// page says after two seconds that the magazine runs without sound.
test('no sound server: the magazine says it runs without sound', async (env) => {
  const p = await openPage({ ...env, silent: true }, kDesktop);
  await startedMenu(p, env);
  check(await peekUntil(p.tab, 'document.getElementById("notice").textContent.includes("runs without sound")', 6000),
        'the notice says so: "' + await peek(p.tab, 'document.getElementById("notice").textContent') + '"');
  check(await peek(p.tab, 'velmar.phase') === 'running', 'and the magazine runs on');
  await closePage(p, 'no sound server');
}, { only: ['firefox'], why: 'a browser with no sound server is started by Firefox\'s driver only' });

test('a still menu gathers the tune\'s ticks into few wakes, and the tune keeps its pace', async (env) => {
  const p = await openPage(env, kDesktop);
  await startedMenu(p, env);
  check(await peekUntil(p.tab, 'window.velmar.sound && window.velmar.sound.played > 0', 8000),
        'the tune plays');
  await sleep(1500);  // the picture has stood still a while
  const look = '({ sleeps: velmar.sleeps, at: performance.now(), received: velmar.sound.received, ' +
               'played: velmar.sound.played, underruns: velmar.sound.underruns, dropped: velmar.sound.dropped })';
  const a = await peek(p.tab, look);
  check(a.underruns === 0 && a.dropped === 0,
        `no underrun and nothing dropped at the start (${a.underruns}, ${a.dropped})`);
  await sleep(4000);
  const b = await peek(p.tab, look);
  const seconds = (b.at - a.at) / 1000;
  const wakes = (b.sleeps - a.sleeps) / seconds;
  // The tune's own timer ticks 50 times a second: one wake each without the gathering.
  check(wakes < 20, `the page wakes ${wakes.toFixed(1)} times a second in a still menu`);
  const pace = (b.received - a.received) / (b.played - a.played);
  check(pace > 0.85 && pace < 1.15, `the samples come as fast as they play (${pace.toFixed(3)} of it)`);
  check(b.underruns === a.underruns && b.dropped === a.dropped,
        `no underrun and nothing dropped meanwhile (${b.underruns - a.underruns}, ${b.dropped - a.dropped})`);
  await p.tab.key('KeyA');  // input still wakes it
  await expectScreen(p, 'article after the still menu', env.pictures.article);
  await closePage(p, 'a still menu');
});

// The saver counts the timer's ticks, which a still page gathers: it must
// still come after its two minutes, and a key must bring the page back.
test('the screen saver after two idle minutes, and back with a key', async (env) => {
  const p = await openPage(env, kDesktop, '?nosnd');
  await startedMenu(p, env);
  const startedAt = await peek(p.tab, 'velmar.firstFrameAt');  // the start click was the last input
  const saver = `(t => t.includes("VELMaR 'ZiNE") && /Time : \\d+:\\d+/.test(t))(
                   document.getElementById("page-text").textContent)`;
  check(await peekUntil(p.tab, saver, 150000), 'the saver shows its message');
  const seconds = ((await peek(p.tab, 'performance.now()')) - startedAt) / 1000;
  check(seconds > 118 && seconds < 135, `it came ${seconds.toFixed(1)} s after the last input (two minutes)`);
  await p.tab.key('Shift');
  await expectScreen(p, 'menu back from the saver', env.pictures.menu);
  await closePage(p, 'saver');
}, { long: true, only: ['chromium'], why: 'two idle minutes: once is enough' });

test('no music: no sound context at all, also when chosen while loading', async (env) => {
  const countContexts = () => {
    window.__contexts = 0;
    const Real = window.AudioContext;
    window.AudioContext = function (...args) { window.__contexts++; return new Real(...args); };
  };
  // A slow link: the module arrives a second and a half late.
  const p = await openPage(env, kDesktop, null);
  await p.context.addInitScript(countContexts);
  await p.page.route('**/velmar.wasm', async (route) => {
    await new Promise((r) => setTimeout(r, 1500));
    await route.continue();
  });
  await p.page.goto(env.server.url);
  await p.page.locator('#no-music').click();
  check(await peek(p.tab, 'window.velmar.phase') === 'loading', '"no music" clicked while the page loads');
  await waitForPhase(p, 'running');
  await expectScreen(p, 'menu without music', env.pictures.menu);
  await sleep(1500);
  const s = await peek(p.tab, '({ noMusic: velmar.noMusic, contexts: window.__contexts, blocks: velmar.audioBlocks })');
  check(s.noMusic && s.contexts === 0 && s.blocks === 0,
        `it starts without music, no AudioContext made, no samples (${JSON.stringify(s)})`);
  check(new URL(p.page.url()).search === '?nosnd', 'the "no music" start can be shared as ?nosnd');
  await closePage(p, 'no music');
  const q = await openPage(env, kDesktop, null);
  await q.context.addInitScript(countContexts);
  await q.page.goto(env.server.url + '?nosnd');
  await waitForPhase(q, 'ready');
  await startedMenu(q, env);
  check(await peek(q.tab, 'window.__contexts') === 0, 'with ?nosnd no AudioContext is made');
  await closePage(q, '?nosnd');
}, kChromiumOnly('it counts contexts from an init script and slows the module by a route'));

test('a plain static host: the sound as messages', async (env) => {
  const plain = await serve(webDir, { isolated: false });
  try {
    const p = await openPage({ ...env, url: plain.url }, kDesktop);
    await startedMenu(p, env);
    await sleep(1500);
    const v = await peek(p.tab, '({ isolated: window.crossOriginIsolated, sound: window.velmar.sound })');
    check(!v.isolated && v.sound && v.sound.path === 'messages' && v.sound.nonSilent > 0,
          'from a plain static host the samples go as messages (' +
          (v.sound ? `${v.sound.path}, ${v.sound.nonSilent} not silent` : 'no sound') + ')');
    await closePage(p, 'plain host');
  } finally {
    plain.stop();
  }
});

// Taps from another highlighted pick on every pick of the three menus
// open that pick; the key bar moves the highlight away first.
test('a tap on every pick of the menus opens that pick', async (env) => {
  const p = await openPage(env, kPhone, '?nosnd');
  const page = p.page;
  check(await page.locator('#keybar').isVisible(), 'a touch screen gets the bar of keys');
  await startedMenu(p, env, 'tap');
  const open = async (name, col, row, back) => {
    await tapCell(p, col, row);
    const ok = await expectScreen(p, `${name} from a tap on its pick`, env.pictures[name]);
    if (back) await barKey(p, 'Escape');
    return ok;
  };
  await barKey(p, 'End');
  for (const [name, , row] of kMainPicks) {
    if (name === 'tutorials' || name === 'sheets') continue;
    await open(name, 35, row, true);
  }
  await open('tutorials', 35, 17, false);
  await barKey(p, 'End');
  for (const [name, , row] of kTutorials) await open(name, 37, row, true);
  await barKey(p, 'Escape');
  await open('sheets', 35, 19, false);
  await barKey(p, 'End');
  for (let i = 0; i < kSheets.length; i++) await open(kSheets[i], i % 2 ? 46 : 31, 13 + Math.floor(i / 2), true);
  await closePage(p, 'taps');
}, kTouch);

// The hand comes to the row, which moves the highlight by the menu's own
// thresholds, and clicks: the row clicked opens, not the one highlighted.
test('a mouse click on a row of the main menu opens that row\'s item', async (env) => {
  const p = await openPage(env, kDesktop, '?nosnd');
  await startedMenu(p, env);
  for (const [name, , row] of kMainPicks.filter(([n]) => ['jad-rue', 'introduction', 'disclaimer'].includes(n))) {
    const at = await cellPoint(p, 36, row);
    await p.tab.mouseMove(at.x, at.y, 6);
    await sleep(150);
    await p.tab.mouseDown();
    await sleep(60);
    await p.tab.mouseUp();
    await expectScreen(p, `${name} from a click on its row`, env.pictures[name]);
    await p.tab.key('Escape');
    await sleep(300);
  }
  // A click on the logo, outside every pick, opens nothing.
  // (The way there may move the highlight, as the menu takes motion.)
  const logo = await cellPoint(p, 40, 4);
  await p.tab.click(logo.x, logo.y);
  await sleep(1000);
  const after = await peek(p.tab, '({ item: velmar.item, phase: velmar.phase, ' +
                                  'menu: document.getElementById("page-text").textContent.includes("\u25ba") })');
  check(after.item === '' && after.phase === 'running' && after.menu,
        `a click on the logo opens nothing (${JSON.stringify(after)})`);
  await closePage(p, 'clicks');
});

test('the desktop mouse moves the highlight as in the native build', async (env) => {
  const p = await openPage(env, kDesktop, '?nosnd');
  await startedMenu(p, env);
  const r = await p.tab.box('#screen');
  // From the centre (where the reset driver has its pointer) down a cell
  // a step, resting between steps as the native run waits: long enough
  // that the menu reads each step on its own also on a loaded machine
  // (two steps read as one move the highlight otherwise).
  const y = (units) => r.y + (units + 0.5) / 200 * r.height;
  const x = r.x + 320.5 / 640 * r.width;
  await p.tab.mouseMove(x, y(100));
  for (let i = 1; i <= kMouseSteps; i++) {
    await p.tab.mouseMove(x, y(100 + 8 * i), 4);
    await sleep(300);
  }
  await expectScreen(p, 'the menu after the same motion', env.pictures['mouse-moved']);
  await closePage(p, 'mouse');
});

for (const [what, options] of [['1280x800', kDesktop], ['a phone on its side', kPhoneLandscape]]) {
  test(`the end page uncut at ${what}`, async (env) => {
    const p = await openPage(env, options, '?nosnd');
    await startedMenu(p, env, options.hasTouch ? 'tap' : 'click');
    if (options.hasTouch) await barKey(p, 'Escape'); else await p.tab.key('Escape');
    await waitForPhase(p, 'ended', 20000);
    await expectScreen(p, `end page at ${what}`, env.endPicture, [[0, 0]]);
    const inside = async (when) => {
      await sleep(200);
      const g = await peek(p.tab, `(() => {
        const c = document.getElementById('screen').getBoundingClientRect();
        const s = document.getElementById('stage').getBoundingClientRect();
        return { c: [c.left, c.top, c.right, c.bottom], s: [s.left, s.top, s.right, s.bottom],
                 w: innerWidth, h: innerHeight, bar: !document.getElementById('keybar').hidden,
                 panel: !document.getElementById('ended').hidden };
      })()`);
      const [l, t, rr, b] = g.c;
      check(l >= g.s[0] - 0.01 && t >= g.s[1] - 0.01 && rr <= g.s[2] + 0.01 && b <= g.s[3] + 0.01 &&
            rr <= g.w + 0.01 && b <= g.h + 0.01 && g.panel && !g.bar,
            `${when}: the whole picture inside the visible area beside the end panel, no key bar ` +
            `(${JSON.stringify(g)})`);
    };
    await inside(`at ${what}`);
    await p.tab.setSize(options.viewport.height, options.viewport.width);
    await inside(`turned while the end panel shows`);
    await p.tab.setSize(options.viewport.width, options.viewport.height);
    await inside(`turned back`);
    const again = await peek(p.tab, 'document.getElementById("again").getBoundingClientRect().height');
    check(again >= 44, `"read again" is at least 44 px high (${again})`);
    await closePage(p, `end at ${what}`);
  }, options.hasTouch ? kTouch : {});
}

test('the text mirror holds the page and follows it', async (env) => {
  const p = await openPage(env, kDesktop, '?nosnd');
  await startedMenu(p, env);
  const rows = async () => (await peek(p.tab, 'document.getElementById("page-text").textContent')).split('\n');
  check((await rows())[15].trim() === 'B  A word from Morvith', 'the menu is in the text mirror');
  await p.tab.key('ArrowDown');
  check(await peekUntil(p.tab, 'document.getElementById("said").textContent === "A word from Morvith, 2 of 7"', 3000),
        'an arrow in the menu announces the pick and its place: "' +
        await peek(p.tab, 'document.getElementById("said").textContent') + '"');
  await p.tab.key('ArrowUp');
  await p.tab.key('KeyA');
  await expectScreen(p, 'article', env.pictures.article);
  const told = await peek(p.tab, 'document.getElementById("said").textContent');
  check(told.split('\n').length > 10 && !/[\u2500-\u259f]/.test(told) && told.includes('Welcome to VELMaR'),
        `the article's page is told as lines of its words (${told.length} characters)`);
  let r = await rows();
  check(r.length === 25 && r[0] === visibleLine('op_one', 0), `the article's first row: "${r[0]}"`);
  check(r[4] === visibleLine('op_one', 4), `its fifth row: "${r[4]}"`);
  const live = await peek(p.tab, '[document.getElementById("page-text").closest("[aria-live]"), ' +
                                 'document.getElementById("said").getAttribute("aria-live")]');
  check(live[0] === null && live[1] === 'polite', 'the mirror is not announced, the changes are, politely');
  await p.tab.key('PageDown');
  await expectScreen(p, 'pgdn', env.pictures.pgdn);
  r = await rows();
  check(r[0] === visibleLine('op_one', 24), `after PgDn the first row is line 25: "${r[0]}"`);
  // Ctrl+C with nothing selected is the program's key: the run goes on.
  await p.tab.key('Control+KeyC');
  await sleep(500);
  check(await peek(p.tab, 'window.velmar.phase') === 'running', 'Ctrl+C does not end the run');
  // The canvas takes the focus, and Tab leaves it for the page.
  check(await peek(p.tab, 'document.activeElement.id') === 'screen', 'the canvas has the focus');
  await p.tab.key('Tab');
  check(await peek(p.tab, 'document.activeElement.id') !== 'screen', 'Tab moves the focus on');
  await closePage(p, 'text mirror');
});

test('an address with an item opens it, Back closes it', async (env) => {
  const p = await openPage(env, kDesktop, '?nosnd#razorcd');
  await p.tab.click(100, 100);
  await waitForPhase(p, 'running');
  await expectScreen(p, 'the Razor sheet from #razorcd', env.pictures.razorcd);
  check(await peek(p.tab, 'location.hash') === '#razorcd', 'the address keeps #razorcd');
  await p.tab.key('Escape');
  check(await peekUntil(p.tab, 'location.hash === "" && velmar.item === ""', 5000), 'closing the item clears it');
  check(await peekUntil(p.tab, 'document.getElementById("page-text").textContent.includes("\u25ba RAZORCD .NFO")', 5000),
        'the sheets menu is back with the Razor sheet highlighted');
  await p.tab.key('Escape');
  await sleep(500);
  await p.tab.key('KeyA');
  await expectScreen(p, 'article', env.pictures.article);
  check(await peekUntil(p.tab, 'location.hash === "#introduction"', 5000), 'opening the introduction sets #introduction');
  await p.tab.goBack();
  check(await peekUntil(p.tab, 'location.hash === "" && velmar.item === ""', 5000), 'Back clears it');
  await expectScreen(p, 'the menu after Back', env.pictures.menu);
  check(await peek(p.tab, 'velmar.phase') === 'running', 'and the magazine runs on');
  await closePage(p, 'links');
});

test('Back after a link shows the main menu on the same page; a new fragment opens its item', async (env) => {
  const p = await openPage(env, kDesktop, '?nosnd#RAZORCD');
  await p.tab.run('window.__samePage = true');
  await p.tab.click(100, 100);
  await waitForPhase(p, 'running');
  await expectScreen(p, 'the Razor sheet from #RAZORCD', env.pictures.razorcd);
  check(await peek(p.tab, 'location.hash') === '#razorcd', 'the address names it in small letters');
  await p.tab.goBack();
  await expectScreen(p, 'the main menu after Back', env.pictures['menu-f']);
  check(await peek(p.tab, 'window.__samePage === true && velmar.phase === "running" && location.hash === ""'),
        'on the same page, running, with no item in the address');
  await p.tab.run('location.hash = "#jad-rue"');
  await expectScreen(p, 'jad-rue from a fragment set in the running page', env.pictures['jad-rue']);
  check(await peekUntil(p.tab, 'velmar.item === "jad-rue"', 3000), 'the page follows it');
  await p.tab.run('location.hash = "#HTML-101"');
  await expectScreen(p, 'html-101 from there, through the tutorials\' menu', env.pictures['html-101']);
  await p.tab.goBack();
  await expectScreen(p, 'jad-rue again after Back', env.pictures['jad-rue']);
  await closePage(p, 'history');
});

test('an address with no item, odd or long, opens the main menu and says so', async (env) => {
  for (const fragment of ['nosuchitem', encodeURIComponent('<img src=x onerror=alert(1)>'),
                          'a'.repeat(5000)]) {
    const p = await openPage(env, kDesktop, '?nosnd#' + fragment);
    const n = await peek(p.tab, `({ text: document.getElementById('notice').textContent,
      shown: !document.getElementById('notice').hidden, img: document.querySelectorAll('img').length,
      hash: location.hash })`);
    check(n.shown && n.text.includes('no item') && !n.text.includes('\n') && n.img === 0 && n.hash === '',
          `#${fragment.slice(0, 20)}: a one-line notice, nothing injected (${JSON.stringify(n)})`);
    await startedMenu(p, env);
    await closePage(p, 'bad fragment');
  }
});

test('offline: a reload with no network shows the overlay and runs', async (env) => {
  const own = await serve(webDir);
  try {
    const p = await openPage({ ...env, url: own.url }, kDesktop, '?nosnd');
    check(await p.page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      for (let i = 0; i < 100; i++) {
        const names = await caches.keys();
        const cache = names.length ? await caches.open(names[0]) : null;
        if (cache && (await cache.keys()).length >= 10) return true;
        await new Promise((r) => setTimeout(r, 100));
      }
      return false;
    }), 'the service worker keeps the edition\'s files');
    own.stop();
    await p.context.setOffline(true);
    await p.page.reload();
    check(await peekUntil(p.tab, "window.velmar && window.velmar.phase === 'ready'"), 'offline, the page gets ready');
    check(await p.page.locator('#overlay').isVisible(), 'the start overlay shows');
    await startedMenu(p, env);
    await closePage(p, 'offline');
  } finally {
    own.stop();
  }
}, kChromiumOnly('the network is taken away by Chromium\'s driver only'));

// A copy of the build served on its own, for the cases that change its
// files: `body` gets the copy's address and rewrite(name, change), which
// passes the file's text through `change` (dropping its compressed
// neighbours, so that the change is what is served) and says whether it
// changed anything.
async function withBuildCopy(body) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'velmar-build-'));
  for (const f of fs.readdirSync(webDir)) fs.copyFileSync(path.join(webDir, f), path.join(copy, f));
  const rewrite = (name, change) => {
    for (const ext of ['.gz', '.br']) fs.rmSync(path.join(copy, name + ext), { force: true });
    const file = path.join(copy, name);
    const before = fs.readFileSync(file, 'utf8'), after = change(before);
    fs.writeFileSync(file, after);
    return after !== before;
  };
  const own = await serve(copy);
  try {
    await body(own.url, rewrite);
  } finally {
    own.stop();
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

// A new build served over the old one: the next load is the new build,
// whatever the old service worker kept.
test('a new build is what the next load gets', (env) => withBuildCopy(async (url, rewrite) => {
  const p = await openPage({ ...env, url }, kDesktop, '?nosnd');
  await p.page.evaluate(() => navigator.serviceWorker.ready);
  const title = await peek(p.tab, 'document.title');
  // The "new build": another page title and another worker version.
  rewrite('index.html', (html) => html.replace('<title>', '<title>New build: '));
  rewrite('sw.js', (sw) => sw.replace(/const kVersion = '[^']*'/, "const kVersion = 'next'"));
  await p.page.reload();
  check(await peekUntil(p.tab, "window.velmar && window.velmar.phase === 'ready'"), 'the new build gets ready');
  const now = await peek(p.tab, 'document.title');
  check(now === 'New build: ' + title, `the reload shows the new build ("${now}")`);
  await startedMenu(p, env);
  await closePage(p, 'new build');
}), kChromiumOnly('the service worker\'s cases go with the offline one'));

// A browser that refuses the cache (quota, a private window): the worker
// stands aside and the network answers, with nothing on the console.
test('a refused cache leaves the network to answer', (env) => withBuildCopy(async (url, rewrite) => {
  const refused = "Promise.reject(new DOMException('quota', 'QuotaExceededError'))";
  check(rewrite('sw.js', (sw) => sw.replace(/caches\.open\(kCache\)|caches\.keys\(\)/g, refused)),
        'the worker\'s cache calls are made to fail');
  const p = await openPage({ ...env, url }, kDesktop, '?nosnd');
  check(await p.page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then((r) => !!r.active),
    new Promise((r) => setTimeout(() => r(false), 5000))])), 'the worker is installed all the same');
  await p.page.reload();
  check(await peekUntil(p.tab, "window.velmar && window.velmar.phase === 'ready'"), 'a reload gets ready');
  await startedMenu(p, env);
  await closePage(p, 'refused cache');
}), kChromiumOnly('the service worker\'s cases go with the offline one'));

test('a phone upright: the reading zoom, swipes anywhere, the key bar', async (env) => {
  const p = await openPage(env, kPhone, '?nosnd');
  const page = p.page;
  const bar = await peek(p.tab, `[...document.querySelectorAll('#keybar button')].map((b) => {
    const r = b.getBoundingClientRect(); return [b.textContent, r.width, r.height]; })`);
  check(bar.every(([, w, h]) => w >= 44 && h >= 44) && bar.some(([t]) => t === 'Home') && bar.some(([t]) => t === 'End'),
        `key bar buttons at least 44x44 with Home and End (${bar.map((b) => b.join(' ')).join(', ')})`);
  const noMusic = await peek(p.tab, 'document.getElementById("no-music").getBoundingClientRect().height');
  check(noMusic >= 44, `"no music" is at least 44 px high (${noMusic})`);
  await startedMenu(p, env, 'tap');
  await tapCell(p, 35, 14);  // the introduction
  await expectScreen(p, 'article from a tap', env.pictures.article);
  // A swipe upwards below the picture, on the black of the page.
  const box = await p.tab.box('#screen');
  const swipe = async (x, y0, y1) => {
    await p.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y: y0 }] });
    for (let i = 1; i <= 5; i++) {
      await p.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y0 + (y1 - y0) * i / 5 }] });
    }
    await p.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  };
  await swipe(200, box.y + box.height + 120, box.y + box.height + 20);
  await expectScreen(p, 'the next page after a swipe off the picture', env.pictures.pgdn);
  const cell = () => peek(p.tab, 'document.getElementById("screen").getBoundingClientRect().width / 80');
  check(await cell() < 9, `upright, the whole page has cells narrower than 9 CSS px (${(await cell()).toFixed(2)})`);
  await page.locator('#zoom').tap();
  check(await cell() >= 9, `the reading zoom gives cells of at least 9 CSS px (${(await cell()).toFixed(2)})`);
  const fit = await peek(p.tab, 'velmar.fit');
  check(fit.whole && fit.dotW === 3 && fit.dotH === 4, `in even 3x4 dots (${JSON.stringify(fit)})`);
  const scroll0 = await peek(p.tab, 'document.getElementById("stage").scrollLeft');
  const zb = await p.tab.box('#screen');
  const mid = zb.y + Math.min(zb.height, 500) / 2;
  await p.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 300, y: mid }] });
  for (let i = 1; i <= 5; i++) {
    await p.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: 300 - 40 * i, y: mid }] });
  }
  await p.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const scroll1 = await peek(p.tab, 'document.getElementById("stage").scrollLeft');
  check(scroll1 > scroll0 + 100, `a drag pans the zoomed page (${scroll0} -> ${scroll1})`);
  await swipe(200, mid + 100, mid - 100);
  check(await peekUntil(p.tab, `document.getElementById("page-text").textContent.split("\\n")[0] ===
        ${JSON.stringify(visibleLine('op_one', 48))}`, 3000), 'a swipe in the zoom still turns the page');
  await page.locator('#zoom').tap();
  const whole = await p.tab.box('#screen');
  check(await cell() < 9 && whole.x >= 0 && whole.x + whole.width <= 390.01, 'one touch brings the whole page back');
  // Turned on its side and back while zoomed: no crop, no stuck zoom.
  await page.locator('#zoom').tap();
  await page.setViewportSize({ width: 844, height: 390 });
  await sleep(200);
  await page.setViewportSize({ width: 390, height: 844 });
  await sleep(200);
  await page.locator('#zoom').tap();
  const back = await p.tab.box('#screen');
  check(back.x >= 0 && back.x + back.width <= 390.01 && !(await peek(p.tab, 'velmar.zoom')),
        'after turning, the zoom still comes off in one touch');
  await barKey(p, 'Escape');
  await barKey(p, 'Escape');
  await waitForPhase(p, 'ended', 20000);
  check(!(await page.locator('#keybar').isVisible()), 'the key bar goes at the end');
  await closePage(p, 'phone upright');
}, kTouch);

test('a phone turned and zoomed while the title fades in', async (env) => {
  const p = await openPage(env, kPhone, '?nosnd');
  const page = p.page;
  await page.touchscreen.tap(150, 150);
  check(await peekUntil(p.tab, 'window.velmar.firstLitAt > 0', 10000), 'the title fades in');
  await page.locator('#zoom').tap();
  await page.setViewportSize({ width: 844, height: 390 });
  await sleep(100);
  await page.setViewportSize({ width: 390, height: 844 });
  await page.locator('#zoom').tap();
  const drawn = await peek(p.tab, 'velmar.draws');
  check(!(await peek(p.tab, 'velmar.zoom')), 'the zoom came off again');
  await expectScreen(p, 'menu after turning during the fade', env.pictures.menu);
  const later = await peek(p.tab, 'velmar.draws');
  check(later > drawn + 5, `the picture was still changing while the phone turned (${drawn} then ${later} drawn)`);
  const box = await p.tab.box('#screen');
  check(box.x >= 0 && box.x + box.width <= 390.01 && box.y >= 0 && box.y + box.height <= 844.01,
        `the menu fits the upright phone (${JSON.stringify(box)})`);
  await closePage(p, 'turned during the fade');
}, kTouch);

test('the picture\'s shape at device-pixel ratios 1, 2 and 3', async (env) => {
  for (const dpr of [1, 2, 3]) {
    const p = await openPage(env, { viewport: { width: 900, height: 700 }, deviceScaleFactor: dpr });
    const box = await peek(p.tab, `(() => { const s = document.getElementById('screen');
      return { w: parseFloat(s.style.width), h: parseFloat(s.style.height), bw: s.width, bh: s.height,
               fit: velmar.fit }; })()`);
    const dw = box.w * dpr, dh = box.h * dpr;
    check(box.bw === 720 && box.bh === 400 && Math.abs(dw - Math.round(dw)) < 0.01 &&
          Math.abs(dh - Math.round(dh)) < 0.01 && Math.abs(dw / dh - 4 / 3) < 0.03,
          `at a device-pixel ratio of ${dpr} the picture fills ${Math.round(dw)}x${Math.round(dh)} ` +
          `device pixels (4:3, ${box.fit.whole ? `even ${box.fit.dotW}x${box.fit.dotH} dots` : 'free fit'})`);
    await closePage(p, `dpr ${dpr}`);
  }
}, kChromiumOnly('device-pixel ratios are emulated by Chromium\'s driver only'));

// Runs `items` through `work`, `width` at a time.
async function pool(items, width, work) {
  let next = 0;
  const lanes = Array.from({ length: Math.min(width, items.length) }, async () => {
    while (next < items.length) await work(items[next++]);
  });
  await Promise.all(lanes);
}

async function runEngine(name, shared, chosen) {
  const mine = chosen.filter((c) => !c.engines || c.engines.includes(name));
  const elsewhere = chosen.filter((c) => c.engines && !c.engines.includes(name));
  for (const c of elsewhere) console.log(`[${name}] skipped: ${c.name} (${c.why})`);
  if (!mine.length) return;
  const engine = await openEngine(name);
  const started = Date.now();
  try {
    const env = { ...shared, engine };
    await pool(mine, kParallel, async (c) => {
      const store = { engine: name, log: [] };
      await running.run(store, async () => {
        try {
          await c.body(env);
        } catch (err) {
          check(false, `${c.name}: ${err.message.split('\n')[0]}`);
        }
      });
      console.log(`--- [${name}] ${c.name}\n` + store.log.join('\n'));
    });
  } finally {
    await engine.close();
  }
  console.log(`[${name}] ${mine.length} cases in ${((Date.now() - started) / 1000).toFixed(1)} s`);
}

async function main() {
  // The engines first: without any the test skips before it has made a
  // folder or started a server that would outlive it.
  const engines = [];
  for (const name of engineNames) {
    const why = missing(name);
    if (why) console.log(`[${name}] not tested: ${why}`);
    else engines.push(name);
  }
  if (!engines.length) {
    console.log('no browser engine to drive: nothing to test');
    process.exit(77);
  }
  const chosen = cases.filter((c) => (only.length ? only.some((w) => c.name.includes(w)) : c.long === longOnly));
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velmar-web-'));
  let server = null;
  try {
    const shared = { pictures: nativePictures(tmp) };
    shared.endPicture = 'data:image/png;base64,' + fs.readFileSync(endPng).toString('base64');
    server = await serve(webDir);
    shared.server = server;
    await Promise.all(engines.map((name) => runEngine(name, shared, chosen).catch((err) => {
      check(false, `[${name}] the engine failed: ${err.message.split('\n')[0]}`);
    })));
  } finally {
    if (server) server.stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  if (failures.length) {
    console.error(failures.length + ' check(s) failed:\n  ' + failures.join('\n  '));
    process.exit(1);
  }
  console.log('all checks passed');
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
