// The web edition end to end in headless chromium: the canvas shows exactly
// the native VGA renderer's pictures of the same screens, keys, the mouse,
// the end of the run, the sound worklet's samples (through the shared ring
// when served cross-origin isolated, through messages from a plain static
// host), and a clean console.
//
//   node browser_test.js WEB_DIR VELMAR1 END_PNG
//
// WEB_DIR is the built folder, VELMAR1 the native program (it makes the
// expected pictures headless), END_PNG the end page as the VGA's font draws
// it. Exits 0 when all holds, 1 with the reasons otherwise, 77 when no web
// build is there to test.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { serve, launch, waitForPhase } = require('./browser_common');

const [webDir, velmar1, endPng] = process.argv.slice(2).map((a) => path.resolve(a));
if (!webDir || !velmar1 || !endPng) {
  console.error('usage: browser_test.js WEB_DIR VELMAR1 END_PNG');
  process.exit(2);
}
if (!fs.existsSync(path.join(webDir, 'velmar.wasm'))) {
  console.log('no web build in ' + webDir + ': nothing to test');
  process.exit(77);
}

const failures = [];
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures.push(what);
}

// The same screens from the native build, headless in virtual time.
const kScreens = ['menu', 'article', 'pgdn', 'help', 'help-closed', 'menu-again', 'clicked', 'menu-b'];
function nativePictures(dir) {
  const shot = (name) => `<shot ${path.join(dir, name + '.png')}>`;
  const script = [
    '<wait 3>', shot('menu'), 'A', '<wait 2>', shot('article'), '<PgDn>', '<wait 1>', shot('pgdn'),
    '<F1>', '<wait 1>', shot('help'), '<Esc>', '<wait 1>', shot('help-closed'), '<Esc>', '<wait 2>',
    shot('menu-again'), '<mouse -7 3>', '<click left>', '<wait 2>', shot('clicked'), '<Esc>', '<wait 2>',
    shot('menu-b'), '<Esc>', '<wait 3>',
  ].join(' ');
  execFileSync(velmar1, ['--display=none', '--keys=' + script], { cwd: dir, stdio: 'inherit' });
  const pictures = {};
  for (const name of kScreens) pictures[name] = 'data:image/png;base64,' +
      fs.readFileSync(path.join(dir, name + '.png')).toString('base64');
  return pictures;
}

// Differing pixels between the canvas and a PNG (-1: other size); cells in
// `mask` ([col, row] of 9x16 dots) are left out.
async function canvasDiff(page, dataUrl, mask = []) {
  return page.evaluate(async ({ dataUrl, mask }) => {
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
  }, { dataUrl, mask });
}

// Waits until the canvas is the picture (fades and blink phases pass).
async function expectScreen(page, name, dataUrl, mask) {
  const until = Date.now() + 10000;
  let diff;
  do {
    diff = await canvasDiff(page, dataUrl, mask);
    if (diff === 0) break;
    await page.waitForTimeout(50);
  } while (Date.now() < until);
  check(diff === 0, `the canvas shows the native picture of "${name}"` +
        (diff ? ` (${diff < 0 ? 'other size' : diff + ' pixels differ'})` : ''));
  if (diff !== 0 && process.env.VELMAR_WEB_FAILED) {
    await page.locator('#screen').screenshot({ path: path.join(process.env.VELMAR_WEB_FAILED, name + '.png') });
  }
}

function watchConsole(page, into) {
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') into.push(m.text()); });
  page.on('pageerror', (e) => into.push(e.message));
  page.on('requestfailed', (r) => into.push('request failed: ' + r.url()));
  page.on('response', (r) => { if (r.status() >= 400) into.push(r.status() + ' for ' + r.url()); });
}

// The middle of the cell's middle mouse unit (8 units a cell), which is
// where the native run's whole-cell moves from the centre land.
async function cellPoint(page, col, row) {
  const r = await page.locator('#screen').boundingBox();
  const mid = 4.5 / 8;
  return { x: r.x + (col + mid) * r.width / 80, y: r.y + (row + mid) * r.height / 25 };
}

// The tune and "no music" from a server without the cross-origin isolation
// headers: the page falls back to posting the samples.
async function soundWithoutIsolation(browser, menuPicture) {
  const plain = await serve(webDir, { isolated: false });
  try {
    for (const noMusic of [false, true]) {
      const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
      const messages = [];
      watchConsole(page, messages);
      await page.goto(plain.url + (noMusic ? '?nosnd' : ''));
      await waitForPhase(page, 'ready');
      await page.mouse.click(100, 100);
      await waitForPhase(page, 'running');
      const what = noMusic ? 'without music' : 'with the tune';
      await expectScreen(page, `menu from a plain static host ${what}`, menuPicture);
      await page.waitForTimeout(1500);
      const v = await page.evaluate(() => ({ isolated: window.crossOriginIsolated, sound: window.velmar.sound }));
      const heard = v.sound ? (noMusic ? v.sound.received === 0 : v.sound.nonSilent > 0) : false;
      check(!v.isolated && v.sound && v.sound.path === 'messages' && heard,
            `from a plain static host ${what} the samples go as messages (` +
            (v.sound ? `${v.sound.path}, ${v.sound.received} received, ${v.sound.nonSilent} not silent` : 'no sound') + ')');
      check(messages.length === 0, `nothing reached the console from a plain static host ${what}` +
            (messages.length ? ': ' + messages.join(' | ') : ''));
      await page.close();
    }
  } finally {
    plain.stop();
  }
}

async function main() {
  // The browser first: without one the test skips before it has made a
  // folder or started a server that would outlive it.
  const browser = await launch();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velmar-web-'));
  let server = null;
  try {
    const pictures = nativePictures(tmp);
    const endPicture = 'data:image/png;base64,' + fs.readFileSync(endPng).toString('base64');
    server = await serve(webDir);
    // --- a whole run with the tune ---
    const page = await browser.newPage({ viewport: { width: 1024, height: 800 } });
    const messages = [];
    watchConsole(page, messages);
    await page.goto(server.url);
    await waitForPhase(page, 'ready');
    check(await page.locator('#start-text').innerText() === 'click or press a key to start',
          'the start overlay asks for a click or a key');
    await page.mouse.click(100, 100);
    await waitForPhase(page, 'running');
    await expectScreen(page, 'menu', pictures.menu);
    const steps = [['KeyA', 'article'], ['PageDown', 'pgdn'], ['F1', 'help'],
                   ['Escape', 'help-closed'], ['Escape', 'menu-again']];
    for (const [code, name] of steps) {
      await page.keyboard.press(code);
      await expectScreen(page, name, pictures[name]);
    }
    const row = await cellPoint(page, 33, 15);  // "B  A word from Morvith"
    await page.mouse.move(row.x, row.y);
    await page.waitForTimeout(100);  // as a hand rests before it clicks
    await page.mouse.down();
    await page.waitForTimeout(40);
    await page.mouse.up();
    await expectScreen(page, 'clicked', pictures.clicked);
    const sound = await page.evaluate(() => window.velmar.sound);
    check(sound && sound.nonSilent > 0, 'the worklet received the tune\'s samples (' +
          (sound ? sound.nonSilent : 0) + ' not silent)');
    check(await page.evaluate(() => window.crossOriginIsolated) && sound && sound.path === 'ring',
          'served cross-origin isolated, the samples go through the shared ring (' +
          (sound ? sound.path : 'no sound') + ')');
    await page.keyboard.press('Escape');
    await expectScreen(page, 'menu-b', pictures['menu-b']);
    await page.keyboard.press('Escape');
    await waitForPhase(page, 'ended', 20000);
    check(await page.evaluate(() => window.velmar.exitCode) === 0, 'the run ended with exit code 0');
    check((await page.locator('#ended-text').innerText()) === 'The magazine has ended.',
          'the page says that the magazine has ended');
    await expectScreen(page, 'end page', endPicture, [[0, 0]]);
    check(await page.locator('#again').isVisible(), 'a "read again" button is offered');

    // --- read again: a fresh run without reloading ---
    await page.locator('#again').click();
    await waitForPhase(page, 'running');
    await expectScreen(page, 'menu, read again', pictures.menu);
    await page.keyboard.press('Control+Pause');
    await waitForPhase(page, 'ended', 20000);
    check(await page.evaluate(() => window.velmar.exitCode) === 255, 'Ctrl+Pause ends the run as Ctrl-Break (255)');
    check((await page.locator('#ended-text').innerText()).includes('Ctrl-Break'), 'the page names Ctrl-Break');
    check(messages.length === 0, 'nothing reached the console' + (messages.length ? ': ' + messages.join(' | ') : ''));
    await page.close();

    // --- no music ---
    const quiet = await browser.newPage({ viewport: { width: 800, height: 600 } });
    const quietMessages = [];
    watchConsole(quiet, quietMessages);
    await quiet.goto(server.url);
    await waitForPhase(quiet, 'ready');
    await quiet.locator('#no-music').click();
    await waitForPhase(quiet, 'running');
    await expectScreen(quiet, 'menu without music', pictures.menu);
    await quiet.waitForTimeout(1500);
    const q = await quiet.evaluate(() => window.velmar);
    check(q.sound && q.sound.path === 'ring' && q.sound.received === 0 && q.audioBlocks === 0,
          'with "no music" the worklet runs on the shared ring but receives no samples (' +
          (q.sound ? q.sound.received : '?') + ' received)');
    check(new URL(quiet.url()).search === '?nosnd', 'the "no music" start can be shared as ?nosnd');
    check(quietMessages.length === 0, 'nothing reached the console without music' +
          (quietMessages.length ? ': ' + quietMessages.join(' | ') : ''));
    await quiet.close();

    // --- a plain static host: no isolation headers, the sound as messages ---
    await soundWithoutIsolation(browser, pictures.menu);

    // --- touch: the key bar, a swipe in the reader, a tap on a menu row ---
    const phone = await browser.newContext({ viewport: { width: 800, height: 700 }, hasTouch: true, isMobile: true });
    const touch = await phone.newPage();
    const touchMessages = [];
    watchConsole(touch, touchMessages);
    await touch.goto(server.url + '?nosnd');
    await waitForPhase(touch, 'ready');
    check(await touch.locator('#keybar').isVisible(), 'a touch screen gets the bar of keys');
    await touch.touchscreen.tap(400, 200);
    await waitForPhase(touch, 'running');
    await expectScreen(touch, 'menu on a touch screen', pictures.menu);
    await touch.locator('#keybar button[data-code="Enter"]').tap();
    await expectScreen(touch, 'article from the key bar\'s Enter', pictures.article);
    const box = await touch.locator('#screen').boundingBox();
    const cdp = await phone.newCDPSession(touch);
    const x = box.x + box.width / 2;
    const y0 = box.y + box.height * 0.7, y1 = box.y + box.height * 0.3;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y: y0 }] });
    for (let i = 1; i <= 5; i++) {
      await cdp.send('Input.dispatchTouchEvent',
                     { type: 'touchMove', touchPoints: [{ x, y: y0 + (y1 - y0) * i / 5 }] });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await expectScreen(touch, 'the next page after an upward swipe', pictures.pgdn);
    await touch.locator('#keybar button[data-code="Escape"]').tap();
    await expectScreen(touch, 'menu after the key bar\'s Esc', pictures['menu-again']);
    const rowB = await cellPoint(touch, 33, 15);
    await touch.touchscreen.tap(rowB.x, rowB.y);
    await expectScreen(touch, 'article from a tap on its row', pictures.clicked);
    check(touchMessages.length === 0, 'nothing reached the console on the touch screen' +
          (touchMessages.length ? ': ' + touchMessages.join(' | ') : ''));
    await phone.close();

    // --- the picture's shape at device-pixel ratios 1, 2 and 3 ---
    for (const dpr of [1, 2, 3]) {
      const ctx = await browser.newContext({ viewport: { width: 900, height: 700 }, deviceScaleFactor: dpr });
      const p = await ctx.newPage();
      await p.goto(server.url);
      await waitForPhase(p, 'ready');
      const box = await p.evaluate(() => {
        const s = document.getElementById('screen');
        return { w: parseFloat(s.style.width), h: parseFloat(s.style.height), bw: s.width, bh: s.height };
      });
      const dw = box.w * dpr, dh = box.h * dpr;
      check(box.bw === 720 && box.bh === 400 && Math.abs(dw - Math.round(dw)) < 0.01 &&
            Math.abs(dh - Math.round(dh)) < 0.01 && Math.abs(dw / dh - 4 / 3) < 0.03,
            `at a device-pixel ratio of ${dpr} the 720x400 picture fills ${Math.round(dw)}x${Math.round(dh)} device pixels (4:3)`);
      await ctx.close();
    }
  } finally {
    await browser.close();
    if (server) server.stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  if (failures.length) {
    console.error(failures.length + ' check(s) failed');
    process.exit(1);
  }
  console.log('all checks passed');
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
