'use strict';
// Runs the page in Debian's Chromium: src/ is served from 127.0.0.1 with the
// program's content security policy and its fallbacks for missing paths, and
// the browser is driven by playwright-core (no browser is ever downloaded).
//
//   const { openPage } = require('./harness.js');
//   const { page, errors, close } = await openPage();          // the start page
//   const { page } = await openPage({ path: '/index.html', viewport: { width: 1360, height: 860 } });
//   await openPage({ context: { hasTouch: true, isMobile: true }, scripts: [[fn, arg]] });
//   await page.evaluate(() => SheetGrid.version);
//   assert.deepEqual(errors, []);   // console errors, page errors, CSP violations
//   await close();                  // always: ends the browser and the server
//
// Without the host, SheetIO.invoke rejects with "no backend: " and the name.
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

const SRC = path.join(__dirname, '..', '..', 'src');
const CSP = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob:; font-src 'self' data:; " +
  "connect-src 'self' ipc: http://ipc.localhost https://qirooffice.org";
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.jpg': 'image/jpeg', '.gif': 'image/gif', '.woff2': 'font/woff2',
  '.woff': 'font/woff', '.ttf': 'font/ttf', '.ico': 'image/x-icon',
};

function fileFor(urlPath) {
  const clean = decodeURIComponent(urlPath.split(/[?#]/)[0]);
  const tries = [clean, clean + '.html', clean.replace(/\/+$/, '') + '/index.html', '/index.html'];
  for (const p of tries) {
    const file = path.join(SRC, path.normalize(p));
    if (!file.startsWith(SRC + path.sep)) continue;
    try { if (fs.statSync(file).isFile()) return file; } catch (_) { /* next */ }
  }
  return null;
}

function serve() {
  const server = http.createServer((req, res) => {
    const file = fileFor(req.url);
    if (!file) { res.writeHead(404, { 'Content-Security-Policy': CSP }); res.end(); return; }
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Security-Policy': CSP,
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const LAUNCH = {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
};

// A test file's pages share one browser, each in a context of its own (its
// own storage, permissions and viewport), since a browser start costs more
// than most tests: the browser ends once the file's tests are over and its
// last page is closed. Programs that are no test file (the benchmarks) start
// a browser per page, as they measure.
const SHARED = !!(require.main && /\.test\.js$/.test(require.main.filename));
let shared = null;
let openContexts = 0;
let testsOver = false;
if (SHARED) {
  require('node:test').after(async () => {
    testsOver = true;
    if (!openContexts) await endShared();
  });
}

async function endShared() {
  const started = shared;
  shared = null;
  if (started) await started.then((b) => b.close(), () => {}).catch(() => {});
}

function browserFor(options) {
  const launch = () => chromium.launch({ ...LAUNCH, timeout: options.timeoutMs || 30000 });
  if (!SHARED) return launch();
  if (shared) {
    return shared.then((b) => {
      if (b.isConnected()) return b;
      shared = null;
      return browserFor(options);
    }, () => { shared = null; return browserFor(options); });
  }
  shared = launch();
  return shared;
}

// Opens `options.path` (default the start page). `errors` fills as the page
// runs: console errors, uncaught exceptions and CSP violations, as texts.
async function openPage(options = {}) {
  const server = await serve();
  const origin = 'http://127.0.0.1:' + server.address().port;
  let browser;
  let context;
  const end = async () => {
    if (SHARED) {
      if (context) {
        await context.close().catch(() => {});
        if (--openContexts === 0 && testsOver) await endShared();
      }
    } else if (browser) await browser.close().catch(() => {});
  };
  try {
    browser = await browserFor(options);
    // options.context: more browser-context options (hasTouch, isMobile, deviceScaleFactor).
    context = await browser.newContext({ viewport: options.viewport || { width: 1360, height: 860 }, ...options.context });
    openContexts++;
    const page = await context.newPage();
    page.setDefaultTimeout(options.timeoutMs || 30000);
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(String(e && e.stack || e)));
    await page.exposeBinding('__cspViolation', (_source, text) => errors.push(text));
    await page.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (e) => {
        window.__cspViolation('CSP violation: ' + e.violatedDirective + ' ' + e.blockedURI);
      });
    });
    // options.init: a function run in the page before its scripts (a stand-in host).
    if (options.init) await page.addInitScript(options.init, options.initArg);
    // options.scripts: more of them, each a function or [function, argument].
    for (const s of options.scripts || []) {
      if (Array.isArray(s)) await page.addInitScript(s[0], s[1]); else await page.addInitScript(s);
    }
    await page.goto(origin + (options.path || '/index.html'), { waitUntil: 'load' });
    let closed = false;
    const close = async () => {
      if (closed) return;
      closed = true;
      await end();
      await new Promise((r) => server.close(r));
    };
    return { page, errors, close, origin };
  } catch (e) {
    await end();
    server.close();
    throw e;
  }
}

module.exports = { openPage, CSP, SRC };
