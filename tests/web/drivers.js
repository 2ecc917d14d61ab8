// One small interface over the three browser engines, so that the same
// browser test cases run in each: Chromium through playwright-core (and its
// DevTools protocol), Firefox through puppeteer-core over WebDriver BiDi,
// WebKit through selenium-webdriver against WebKitWebDriver (MiniBrowser
// on an Xvfb of its own). None of them downloads a browser: each drives
// the one Debian installed.
//
//   const engine = await openEngine('chromium' | 'firefox' | 'webkit')
//   const tab = await engine.newTab({ width, height, dpr, touch })
//   tab.goto(url)         tab.peek(expr)      (no user gesture where the
//   tab.key(code)         tab.mouseMove(x, y, steps)  engine can avoid it)
//   tab.mouseDown() / mouseUp() / click(x, y)  tab.box(selector)
//   tab.goBack()          tab.messages (console errors and warnings)
//   tab.raw               the engine's own page, for cases only it can do
//   tab.close()           engine.close()
//
// `engine.can` says what an engine does beyond the common interface:
// `touch` (phone emulation with touch events), `gestureFreePeek` (reading
// the page without giving it a user gesture), `offline`, `routes`.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function optional(name) {
  try {
    return require(name);
  } catch (e) {
    return null;
  }
}

// What is missing for an engine, in a few words, or '' when it can run.
function missing(name) {
  const exists = (f) => fs.existsSync(f);
  if (name === 'chromium') {
    if (!optional('playwright-core')) return 'playwright-core is not installed';
    if (!exists(process.env.CHROMIUM || '/usr/bin/chromium')) return 'chromium is not installed';
  } else if (name === 'firefox') {
    if (!optional('puppeteer-core')) return 'puppeteer-core is not installed';
    if (!exists(kFirefox)) return 'firefox-esr is not installed';
  } else if (name === 'webkit') {
    if (!optional('selenium-webdriver')) return 'selenium-webdriver is not installed';
    if (!exists('/usr/bin/WebKitWebDriver')) return 'webkit2gtk-driver is not installed';
    if (!miniBrowser()) return 'MiniBrowser (webkit2gtk-driver) is not installed';
    if (!onPath('Xvfb')) return 'Xvfb is not installed';
  }
  return '';
}

const kFirefox = process.env.FIREFOX || '/usr/bin/firefox-esr';

function onPath(program) {
  return (process.env.PATH || '/usr/bin:/bin').split(':').some((d) => fs.existsSync(path.join(d, program)));
}

function miniBrowser() {
  for (const v of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
    const f = `/usr/lib/x86_64-linux-gnu/${v}/MiniBrowser`;
    if (fs.existsSync(f)) return f;
  }
  return '';
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve) => {
    const srv = require('net').createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

function answers(url) {
  return new Promise((resolve) => {
    const req = require('http').get(url, (res) => { res.resume(); resolve(true); });
    req.on('error', () => resolve(false));
    req.setTimeout(500, () => { req.destroy(); resolve(false); });
  });
}

// A child process that goes with the test however it ends.
function child(cmd, args, env) {
  const p = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  const stop = () => { try { p.kill('SIGTERM'); } catch (e) { /* gone */ } };
  process.on('exit', stop);
  return { proc: p, stop };
}

// An Xvfb of its own, on the display number it picks.
async function startXvfb() {
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
                  { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  process.on('exit', () => { try { x.kill('SIGTERM'); } catch (e) { /* gone */ } });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    x.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(':' + out.trim());
    });
    x.on('exit', (code) => reject(new Error('Xvfb ended with status ' + code)));
    setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
  });
  return { display, pid: x.pid, stop: () => x.kill('SIGTERM') };
}

// A PulseAudio server of its own with a null sink: Firefox plays into it
// (with no sound server at all its context never starts).
async function startPulse() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmar-pulse-'));
  const socket = path.join(dir, 'native');
  const env = { HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir };
  const p = child('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes',
    '--use-pid-file=no', '--load=module-null-sink sink_name=velmar',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`], env);
  for (let i = 0; i < 100 && !fs.existsSync(socket); i++) await sleep(50);
  if (!fs.existsSync(socket)) {
    p.stop();
    return null;
  }
  return { server: 'unix:' + socket, pid: p.proc.pid, stop: () => { p.stop(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

// ---- Chromium ----

const kChromiumFlags = [
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-quic', '--mute-audio',
];

async function chromiumEngine() {
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: kChromiumFlags,
    chromiumSandbox: !(process.getuid && process.getuid() === 0),
  });
  return {
    name: 'chromium',
    can: { touch: true, gestureFreePeek: true, offline: true, routes: true },
    helperPids: [],
    browser,
    async newTab(o = {}) {
      const options = { viewport: { width: o.width || 1280, height: o.height || 800 } };
      if (o.dpr) options.deviceScaleFactor = o.dpr;
      if (o.touch) Object.assign(options, { hasTouch: true, isMobile: true });
      const context = await browser.newContext(options);
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      const messages = [];
      page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') messages.push(m.text()); });
      page.on('pageerror', (e) => messages.push(e.message));
      page.on('requestfailed', (r) => messages.push('request failed: ' + r.url()));
      page.on('response', (r) => { if (r.status() >= 400) messages.push(r.status() + ' for ' + r.url()); });
      return {
        raw: page, context, cdp, messages,
        goto: (url) => page.goto(url),
        reload: () => page.reload(),
        goBack: () => page.goBack(),
        async peek(expression) {
          const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true,
                                                         userGesture: false });
          if (r.exceptionDetails) throw new Error(r.exceptionDetails.text + ': ' + expression.slice(0, 80));
          return r.result.value;
        },
        run: (expression) => page.evaluate(expression),
        key: (code) => page.keyboard.press(code),
        mouseMove: (x, y, steps = 1) => page.mouse.move(x, y, { steps }),
        mouseDown: () => page.mouse.down(),
        mouseUp: () => page.mouse.up(),
        click: (x, y) => page.mouse.click(x, y),
        tap: (x, y) => page.touchscreen.tap(x, y),
        box: (selector) => page.locator(selector).boundingBox(),
        setSize: (width, height) => page.setViewportSize({ width, height }),
        screenshot: (file) => page.screenshot({ path: file }),
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

// ---- Firefox ----

async function firefoxEngine() {
  const puppeteer = require('puppeteer-core');
  const pulse = await startPulse();
  // A browser for each case at a time: a tab in the background of a window
  // gets no rendering updates (no resize observers), so each case's tab is
  // the front one of a browser of its own, kept for the next case.
  const idle = [], all = [];
  // `silent`: a machine with no sound server at all.
  const launchOne = (silent = false) => puppeteer.launch({
    browser: 'firefox',
    executablePath: kFirefox,
    headless: true,
    env: { ...process.env, PULSE_SERVER: silent ? 'unix:/nonexistent/velmar-no-sound' : pulse ? pulse.server : '' },
    extraPrefsFirefox: {
      // A closed network: nothing phones home or updates itself.
      'app.update.enabled': false, 'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false, 'toolkit.telemetry.enabled': false,
      'network.captive-portal-service.enabled': false, 'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false, 'extensions.update.enabled': false,
    },
  });
  const take = async () => {
    if (idle.length) return idle.pop();
    const b = await launchOne();
    all.push(b);
    return b;
  };
  return {
    name: 'firefox',
    can: { touch: false, gestureFreePeek: false, offline: false, routes: false },
    helperPids: pulse ? [pulse.pid] : [],
    sound: !!pulse,
    async newTab(o = {}) {
      const browser = o.silent ? await launchOne(true) : await take();
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.bringToFront();
      await page.setViewport({ width: o.width || 1280, height: o.height || 800, deviceScaleFactor: o.dpr || 1 });
      const messages = [];
      page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') messages.push(m.text()); });
      page.on('pageerror', (e) => messages.push(String(e.message || e)));
      return {
        raw: page, context, messages,
        goto: (url) => page.goto(url),
        reload: () => page.reload(),
        // Within the document: puppeteer's goBack would wait for a load.
        goBack: () => page.evaluate('history.back()'),
        peek: (expression) => page.evaluate(expression),
        run: (expression) => page.evaluate(expression),
        // "Control+Pause": the modifiers held around the key.
        async key(code) {
          const parts = code.split('+'), last = parts.pop();
          for (const m of parts) await page.keyboard.down(m);
          await page.keyboard.press(last);
          for (const m of parts.reverse()) await page.keyboard.up(m);
        },
        mouseMove: (x, y, steps = 1) => page.mouse.move(x, y, { steps }),
        mouseDown: () => page.mouse.down(),
        mouseUp: () => page.mouse.up(),
        click: (x, y) => page.mouse.click(x, y),
        async box(selector) {
          const r = await page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)})
            .getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`);
          return r;
        },
        setSize: (width, height) => page.setViewport({ width, height }),
        screenshot: (file) => page.screenshot({ path: file }),
        async close() {
          await context.close();
          if (o.silent) await browser.close();
          else idle.push(browser);
        },
      };
    },
    async close() {
      for (const b of all) await b.close().catch(() => {});
      if (pulse) pulse.stop();
    },
  };
}

// ---- WebKit ----

// Each tab is a WebDriver session of its own (a MiniBrowser each).
async function webkitEngine() {
  const { Builder, Capabilities, Key, Origin } = require('selenium-webdriver');
  const x = await startXvfb();
  const keys = {
    Escape: Key.ESCAPE, Enter: Key.ENTER, PageDown: Key.PAGE_DOWN, PageUp: Key.PAGE_UP, F1: Key.F1,
    ArrowDown: Key.ARROW_DOWN, ArrowUp: Key.ARROW_UP, ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT,
    Home: Key.HOME, End: Key.END, Shift: Key.SHIFT, Tab: Key.TAB, Control: Key.CONTROL, Pause: Key.PAUSE,
    CapsLock: '\uE008',
  };
  const keyOf = (code) => keys[code] || (/^Key[A-Z]$/.test(code) ? code.slice(3).toLowerCase() : code);
  const tabs = new Set();
  return {
    name: 'webkit',
    can: { touch: false, gestureFreePeek: false, offline: false, routes: false },
    helperPids: [x.pid],
    async newTab(o = {}) {
      // A WebKitWebDriver of the tab's own on a free port.
      const port = await freePort();
      const server = child('/usr/bin/WebKitWebDriver', ['--port=' + port], { DISPLAY: x.display });
      const url = `http://127.0.0.1:${port}`;
      for (let i = 0; i < 100; i++) {
        if (await answers(url + '/status')) break;
        await sleep(50);
      }
      const caps = new Capabilities();
      caps.set('browserName', 'MiniBrowser');
      caps.set('webkitgtk:browserOptions', { binary: miniBrowser(), args: ['--automation'] });
      let driver;
      try {
        driver = await new Builder().usingServer(url).withCapabilities(caps).build();
      } catch (err) {
        server.stop();
        throw err;
      }
      driver.__server = server;
      tabs.add(driver);
      // The window's outer size: the page's area is what is left inside.
      await driver.manage().window().setRect({ x: 0, y: 0, width: o.width || 1280, height: o.height || 800 });
      const messages = [];
      const exec = async (expression) => {
        const r = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
          Promise.resolve().then(() => (${expression})).then((v) => done({ v }), (e) => done({ e: String(e) }));`);
        if (r && r.e) throw new Error(r.e + ': ' + expression.slice(0, 80));
        return r ? r.v : undefined;
      };
      // The console as far as a page script can see it, from its load on.
      const watch = () => exec(`(() => { if (window.__messages) return 0; window.__messages = [];
        for (const k of ['error', 'warn']) { const f = console[k].bind(console);
          console[k] = (...a) => { window.__messages.push(a.join(' ')); f(...a); }; }
        window.addEventListener('error', (e) => window.__messages.push(e.message)); return 0; })()`);
      const act = () => driver.actions({ async: true });
      let mouse = { x: 0, y: 0 };
      const tab = {
        raw: driver, messages,
        async goto(url) { await driver.get(url); await watch(); },
        async reload() { await driver.navigate().refresh(); await watch(); },
        goBack: () => driver.navigate().back(),
        peek: exec,
        run: exec,
        async key(code) {
          const parts = code.split('+').map(keyOf), last = parts.pop();
          let a = act();
          for (const m of parts) a = a.keyDown(m);
          a = a.keyDown(last).keyUp(last);
          for (const m of parts.reverse()) a = a.keyUp(m);
          await a.perform();
        },
        async mouseMove(mx, my, steps = 1) {
          const from = mouse;
          for (let i = 1; i <= steps; i++) {
            const px = Math.round(from.x + (mx - from.x) * i / steps), py = Math.round(from.y + (my - from.y) * i / steps);
            await act().move({ x: px, y: py, origin: Origin.VIEWPORT }).perform();
          }
          mouse = { x: mx, y: my };
        },
        mouseDown: () => act().press().perform(),
        mouseUp: () => act().release().perform(),
        async click(cx, cy) {
          await tab.mouseMove(cx, cy);
          await act().press().release().perform();
        },
        box: (selector) => exec(`(() => { const r = document.querySelector(${JSON.stringify(selector)})
          .getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`),
        setSize: (width, height) => driver.manage().window().setRect({ width, height }),
        async screenshot(file) { fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64')); },
        async close() {
          try {
            const seen = await exec('window.__messages || []');
            messages.push(...seen);
          } catch (e) { /* the page is gone */ }
          tabs.delete(driver);
          await driver.quit().catch(() => {});
          server.stop();
        },
      };
      return tab;
    },
    async close() {
      for (const d of tabs) {
        await d.quit().catch(() => {});
        d.__server.stop();
      }
      x.stop();
    },
  };
}

async function openEngine(name) {
  if (name === 'chromium') return chromiumEngine();
  if (name === 'firefox') return firefoxEngine();
  if (name === 'webkit') return webkitEngine();
  throw new Error('no engine ' + name);
}

module.exports = { openEngine, missing, startPulse };
