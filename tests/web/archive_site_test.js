// The archive (velmar1 --export=DIR, with the web edition beside it) served
// by Debian's nginx with the configuration the README gives
// (docs/hosting/nginx.conf), as its readers get it: every file with its
// type, encoding and the isolation headers; item pages that fit a phone
// with the magazine's font loaded; the search; the item pages' links into
// the web edition; the web edition's service worker.
//
// node archive_site_test.js VELMAR1 CONFIG README. Exit 77 (skipped) with
// the missing package named when nginx, its brotli module, the browser
// driver or the web edition is not there.
'use strict';

const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');

const [velmar1, configFile, readme] = process.argv.slice(2);
const kNginx = '/usr/sbin/nginx';
const kBrotliModule = '/usr/lib/nginx/modules/ngx_http_brotli_static_module.so';
const kPhone = { width: 390, height: 844 };

function skip(why) {
  console.log(why + ': skipped');
  process.exit(77);
}

let chromium = null;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  skip('playwright-core is not installed (npm ci in tests/web)');
}
if (!fs.existsSync(kNginx)) skip('nginx is missing (Debian package nginx)');
if (!fs.existsSync(kBrotliModule)) skip('nginx\'s brotli module is missing (Debian package libnginx-mod-http-brotli-static)');

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}

// The README shows the configuration the test serves with, as it is.
const config = fs.readFileSync(configFile, 'utf8');
check(fs.readFileSync(readme, 'utf8').includes('```nginx\n' + config + '```\n'),
      'the README shows docs/hosting/nginx.conf as it is');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmar-nginx-'));
const site = path.join(work, 'issue');
const exported = spawnSync(velmar1, ['--export=' + site], { encoding: 'utf8' });
if (exported.status !== 0) {
  console.log('FAIL the export: ' + exported.stderr);
  process.exit(1);
}
if (!fs.existsSync(path.join(site, 'web', 'index.html'))) {
  fs.rmSync(work, { recursive: true, force: true });
  skip('no web edition beside velmar1 (src/host/program/web/build.sh builds it)');
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// nginx as this process's child: the README's server block with the port
// and the export put in, inside a main configuration of its own (one
// process, files and logs in the temporary folder).
async function startNginx() {
  const port = await freePort();
  const server = config.replace(/listen 8080;/, `listen 127.0.0.1:${port};`)
    .replace(/root \/srv\/velmar-aug96;/, `root ${site};`);
  fs.writeFileSync(path.join(work, 'site.conf'), server);
  const temp = (name) => `${name}_temp_path ${path.join(work, name)};`;
  fs.writeFileSync(path.join(work, 'nginx.conf'), [
    `load_module ${kBrotliModule};`,
    'daemon off;', 'master_process off;', 'worker_processes 1;',
    `pid ${path.join(work, 'nginx.pid')};`, `error_log ${path.join(work, 'error.log')} warn;`,
    'events { worker_connections 64; }',
    'http {', '  access_log off;',
    '  ' + ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map(temp).join('\n  '),
    `  include ${path.join(work, 'site.conf')};`, '}', ''].join('\n'));
  const child = spawn(kNginx, ['-p', work, '-e', path.join(work, 'error.log'), '-c', path.join(work, 'nginx.conf')], { stdio: ['ignore', 'inherit', 'inherit'] });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; i++) {
    try {
      await get(url);
      return { url, stop: () => child.kill() };
    } catch (e) {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  child.kill();
  throw new Error('nginx did not answer: ' + fs.readFileSync(path.join(work, 'error.log'), 'utf8'));
}

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.js': 'application/javascript; charset=utf-8', '.txt': 'text/plain; charset=utf-8',
  '.bdf': 'text/plain; charset=utf-8', '.png': 'image/png', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json; charset=utf-8', '.woff2': 'font/woff2',
  '.zip': 'application/zip', '.wav': 'audio/wav', '.ans': 'application/octet-stream',
  '.psf': 'application/octet-stream', '.rad': 'application/octet-stream',
  '.vgm': 'application/octet-stream', '.json': 'application/json; charset=utf-8',
};

function files(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(path.join(dir, e.name)) : [path.join(dir, e.name)]);
}

async function everyFile(url) {
  const all = files(site).map((f) => path.relative(site, f))
    .filter((f) => !f.endsWith('.gz') && !f.endsWith('.br'));
  let right = 0;
  for (const file of all) {
    const res = await get(url + file.split(path.sep).map(encodeURIComponent).join('/'));
    const want = kTypes[path.extname(file)];
    const ok = res.status === 200 && res.headers['content-type'] === want &&
      res.headers['cross-origin-opener-policy'] === 'same-origin' &&
      res.headers['cross-origin-embedder-policy'] === 'require-corp' &&
      res.body.equals(fs.readFileSync(path.join(site, file)));
    if (!ok) check(false, `${file}: ${res.status} ${res.headers['content-type']} (want ${want})`);
    else right++;
  }
  check(right === all.length, `all ${all.length} files: 200, their type and charset, the isolation headers, their bytes`);
  for (const [coding, ext] of [['br', '.br'], ['gzip', '.gz']]) {
    const res = await get(url + 'web/velmar.wasm', { 'Accept-Encoding': coding });
    check(res.status === 200 && res.headers['content-encoding'] === coding &&
          res.headers['content-type'] === 'application/wasm' &&
          res.body.equals(fs.readFileSync(path.join(site, 'web', 'velmar.wasm' + ext))),
          `velmar.wasm as its ${ext} neighbour to a browser that takes ${coding}`);
  }
}

const items = fs.readdirSync(path.join(site, 'items')).filter((f) => f.endsWith('.html'))
  .map((f) => f.slice(0, -5)).sort();

// On a phone each item page needs no sideways scroll: the page is no wider
// than the screen, the <pre> no wider than its box, and it is set in the
// magazine's font.
async function phonePages(browser, url) {
  const context = await browser.newContext({ viewport: kPhone, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  for (const name of items) {
    await page.goto(`${url}items/${name}.html`);
    const m = await page.evaluate(async () => {
      await document.fonts.ready;
      const pre = document.querySelector('pre.screen');
      const img = document.querySelector('img.picture');
      return {
        page: document.documentElement.scrollWidth, screen: window.innerWidth,
        pre: pre.scrollWidth, box: pre.clientWidth,
        font: document.fonts.check('16px "VELMaR Scribble"'),
        cell: parseFloat(getComputedStyle(pre).fontSize),
        picture: img && img.complete && img.naturalWidth === 720 && img.getBoundingClientRect().width <= window.innerWidth,
        sauce: document.querySelectorAll('table.sauce tr').length,
      };
    });
    check(m.page <= m.screen && m.pre <= m.box && m.font && m.picture && m.sauce >= 5,
          `${name} at 390 px: page ${m.page}/${m.screen}, <pre> ${m.pre}/${m.box} at ${m.cell.toFixed(1)} px, ` +
          `font ${m.font}, picture ${m.picture}, SAUCE rows ${m.sauce}`);
  }
  await context.close();
}

// A word of each item, found: the longest word of letters on its lines
// that the search gives a hit for on that item's page.
async function search(browser, url) {
  const page = await browser.newPage();
  for (const name of items) {
    const text = fs.readFileSync(path.join(site, 'items', name + '.txt'), 'utf8');
    const word = (text.match(/[A-Za-z]{4,}/g) || []).sort((a, b) => b.length - a.length)[0];
    await page.goto(`${url}search.html?q=${encodeURIComponent(word)}`);
    const hits = await page.$$eval('#hits a', (as) => as.map((a) => a.getAttribute('href')));
    const line = text.split('\n').findIndex((l) => l.toLowerCase().includes(word.toLowerCase())) + 1;
    check(hits.includes(`items/${name}.html#L${line}`), `search "${word}": items/${name}.html#L${line} among ${hits.length} hits`);
  }
  // A hit opens the item at its line.
  await page.click('#hits a');
  check(await page.evaluate(() => {
    const row = document.querySelector(location.hash);
    return row !== null && row.getBoundingClientRect().top < window.innerHeight;
  }), 'a hit opens its item page at the line');
  await page.close();
}

// An item page's link into the web edition opens that item there, and the
// web edition's service worker takes the page over from nginx.
async function webEdition(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  for (const name of ['razorcd', 'introduction']) {
    await page.goto(`${url}items/${name}.html`);
    await page.click('a[href^="../web/index.html#"]');
    await page.waitForFunction(() => window.velmar && window.velmar.phase === 'ready', null, { timeout: 20000 });
    await page.mouse.click(640, 400);
    const opened = await page.waitForFunction((n) => window.velmar.item === n, name, { timeout: 20000 })
      .then(() => true, () => false);
    check(opened && page.url().endsWith('/web/index.html#' + name), `the item page's link opens ${name} in the web edition`);
  }
  const isolated = await page.evaluate(() => window.crossOriginIsolated);
  check(isolated, 'the web edition is cross-origin isolated');
  const kept = await page.evaluate(async () => {
    const reg = await navigator.serviceWorker.ready;
    for (let i = 0; i < 100; i++) {
      const names = await caches.keys();
      const cache = names.length ? await caches.open(names[0]) : null;
      if (reg.active && cache && (await cache.keys()).length >= 10) return true;
      await new Promise((r) => setTimeout(r, 100));
    }
    return false;
  });
  check(kept, 'the service worker is active and keeps the edition\'s files');
  await context.setOffline(true);
  await page.reload();
  const offline = await page.waitForFunction(() => window.velmar && window.velmar.phase === 'ready', null, { timeout: 20000 })
    .then(() => true, () => false);
  check(offline && await page.evaluate(() => navigator.serviceWorker.controller !== null),
        'offline, the service worker serves the web edition');
  await context.close();
}

(async () => {
  let server = null;
  let browser = null;
  try {
    server = await startNginx();
    await everyFile(server.url);
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--no-first-run', '--disable-quic', '--mute-audio'],
      chromiumSandbox: !(process.getuid && process.getuid() === 0),
    });
    await phonePages(browser, server.url);
    await search(browser, server.url);
    await webEdition(browser, server.url);
  } catch (e) {
    check(false, 'the test ran to its end: ' + (e.stack || e));
  } finally {
    if (browser) await browser.close();
    if (server) server.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'all passed' : `${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
})();
