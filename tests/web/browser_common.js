// What the browser test and the benchmark share: serving the built folder,
// starting Debian's chromium through playwright-core, and the page's state.
'use strict';

const { spawn } = require('child_process');
const path = require('path');
let chromium = null;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  // Not installed: the caller says so and skips.
}

// Flags for a closed network: nothing phones home or updates itself.
const kChromiumFlags = [
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-quic', '--mute-audio',
];

// Ends the process with the skip status when the browser driver is missing.
// Called before anything is started: a server child left running would
// keep the caller's output open and the test would hang until its timeout.
function requireDriver() {
  if (!chromium) {
    console.log('playwright-core is not installed (npm ci in tests/web): nothing to test');
    process.exit(77);
  }
}

// `isolated` false serves without the cross-origin isolation headers, as a
// plain static host does.
function serve(webDir, { isolated = true } = {}) {
  const script = path.join(__dirname, '..', '..', 'src', 'host', 'program', 'web', 'serve.py');
  const flags = [script, webDir, '--port=0'];
  if (!isolated) flags.push('--no-isolation');
  return new Promise((resolve, reject) => {
    const server = spawn('python3', flags, { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ url: m[0], pid: server.pid, stop: () => server.kill() });
    });
    server.on('exit', (code) => reject(new Error('the server ended with status ' + code)));
  });
}

// Chromium's sandbox needs an unprivileged user: as root it runs without.
async function launch() {
  requireDriver();
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: kChromiumFlags,
    chromiumSandbox: !(process.getuid && process.getuid() === 0),
  });
}

// The page's state read through the DevTools protocol without a user
// gesture (playwright's own evaluate counts as one, and a page that is
// waiting for its first gesture must not get one from the test).
async function peek(cdp, expression) {
  const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, userGesture: false });
  if (r.exceptionDetails) throw new Error(r.exceptionDetails.text + ': ' + expression);
  return r.result.value;
}

async function peekUntil(cdp, expression, timeout = 15000) {
  const until = Date.now() + timeout;
  for (;;) {
    if (await peek(cdp, expression)) return true;
    if (Date.now() > until) return false;
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function waitForPhase(page, phase, timeout = 15000) {
  await page.waitForFunction((p) => window.velmar && window.velmar.phase === p, phase, { timeout });
}

module.exports = { serve, launch, waitForPhase, peek, peekUntil };
