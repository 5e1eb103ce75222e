'use strict';
// Drives the real build/qirosheet through WebKitWebDriver, under the current
// DISPLAY (the test command runs the e2e stage inside xvfb-run).
//
//   const { start } = require('./harness.js');
//   const app = await start({ document: 'tests/fixtures/small.xlsx' });  // or { args: [...] }
//   const title = await app.evalInPage('return document.title');
//   const now = await app.evalInPage('return SheetIO.invoke("now_iso")');  // promises are awaited
//   await app.sendKeys('12\uE007');          // WebDriver key codes: \uE007 is Enter
//   await app.screenshot('tests/out/grid.png');
//   console.log(app.output());               // what the program and its page printed
//   await app.stop();                        // always: ends the program and the driver
//
// Every call is bounded by a timeout; a test should call stop() in a finally
// block or t.after(). The program runs with --automation, which only lets the
// driver take over its window.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..');
const PROGRAM = process.env.QIROSHEET_BIN || path.join(ROOT, 'build', 'qirosheet');
const DRIVER = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

function request(port, method, pathname, body, timeoutMs) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(
      {
        host: '127.0.0.1', port, method, path: pathname,
        headers: data ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } : {},
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let json = null;
          try { json = text ? JSON.parse(text) : null; } catch (_) { /* not JSON */ }
          resolve({ status: res.statusCode, json, text });
        });
      });
    req.setTimeout(timeoutMs, () => req.destroy(new Error(method + ' ' + pathname + ' timed out after ' + timeoutMs + ' ms')));
    req.on('error', reject);
    if (data) req.write(data);
    req.end();
  });
}

function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

async function waitForDriver(port, deadline) {
  for (;;) {
    try {
      const r = await request(port, 'GET', '/status', undefined, 1000);
      if (r.status === 200) return;
    } catch (_) { /* not up yet */ }
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
    await sleep(50);
  }
}

function killGroup(child, signal) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try { process.kill(-child.pid, signal); } catch (_) { /* gone */ }
}

// Starts the program. options: document (a path the program opens), args
// (more program arguments), env (added to the environment), timeoutMs.
async function start(options = {}) {
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) throw new Error('no DISPLAY: run under xvfb-run');
  if (!fs.existsSync(PROGRAM)) throw new Error(PROGRAM + ' is not built');
  const timeoutMs = options.timeoutMs || 90000;
  const port = await freePort();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-e2e-'));
  const env = {
    ...process.env,
    // A private state folder per run, so web storage and lists start empty.
    XDG_STATE_HOME: path.join(home, 'state'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    ...(options.env || {}),
  };
  let output = '';
  const driver = spawn(DRIVER, ['--port=' + port, '--host=127.0.0.1'], { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  driver.stdout.on('data', (d) => { output += d; });
  driver.stderr.on('data', (d) => { output += d; });
  const deadline = Date.now() + timeoutMs;
  let session = null;

  const app = {
    port,
    home,
    output: () => output,
    async command(method, suffix, body, ms = timeoutMs) {
      if (!session) throw new Error('no session');
      const r = await request(port, method, '/session/' + session + suffix, body, ms);
      if (r.status !== 200) {
        const v = r.json && r.json.value;
        throw new Error('WebDriver ' + method + ' ' + suffix + ': ' + (v && (v.message || v.error) || r.text));
      }
      return r.json ? r.json.value : null;
    },
    // Runs `script` as a function body in the page (use `return`); a returned
    // promise is awaited. `args` are passed as `arguments`.
    evalInPage(script, args = [], ms = timeoutMs) {
      return app.command('POST', '/execute/sync', { script, args }, ms);
    },
    // Types into the focused element; WebDriver key codes (\uE007 Enter,
    // \uE004 Tab, \uE012..\uE015 arrows) are keys.
    async sendKeys(text, ms = timeoutMs) {
      const actions = [];
      for (const ch of text) actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch });
      await app.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] }, ms);
      await app.command('DELETE', '/actions', undefined, ms);
    },
    // Saves a PNG of the window's page to `file` and answers its path.
    async screenshot(file, ms = timeoutMs) {
      // A shot taken before the page's next frames were painted can be of a
      // blank window; wait for two (a page under an open alert cannot answer).
      try {
        await app.evalInPage('return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(1))))', [], Math.min(ms, 5000));
        // Drawn without compositing (a display with no compositing window
        // manager), the driver's shot waits for the view's next update, which
        // an idle page never gives: a pixel no one can see changes while it waits.
        await app.evalInPage(`let n = window.__qoShotPixel;
          if (!n) {
            n = window.__qoShotPixel = document.createElement('div');
            n.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647;background:rgba(0,0,0,0.004)';
            document.documentElement.appendChild(n);
          }
          clearInterval(window.__qoShotTimer);
          let k = 0;
          window.__qoShotTimer = setInterval(() => { n.style.opacity = k++ % 2 ? '1' : '0.5'; if (k > 100) clearInterval(window.__qoShotTimer); }, 40);
          return 1;`, [], Math.min(ms, 5000));
      } catch (_) { /* shoot what is there */ }
      const b64 = await app.command('GET', '/screenshot', undefined, ms);
      fs.mkdirSync(path.dirname(path.resolve(file)), { recursive: true });
      fs.writeFileSync(file, Buffer.from(b64, 'base64'));
      return file;
    },
    async stop() {
      if (session) {
        try { await request(port, 'DELETE', '/session/' + session, undefined, 5000); } catch (_) { /* ends below */ }
        session = null;
      }
      killGroup(driver, 'SIGTERM');
      await sleep(100);
      killGroup(driver, 'SIGKILL');
      // The driver starts the program in its own group; end that group too.
      if (app.programPid) { try { process.kill(-app.programPid, 'SIGKILL'); } catch (_) { /* gone */ } try { process.kill(app.programPid, 'SIGKILL'); } catch (_) { /* gone */ } }
      fs.rmSync(home, { recursive: true, force: true });
    },
  };

  try {
    await waitForDriver(port, deadline);
    const args = ['--automation', ...(options.args || [])];
    app.sessionStartedAt = Date.now();  // the driver starts the program now
    if (options.document) args.push(path.resolve(options.document));
    const r = await request(port, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: PROGRAM, args } } },
    }, Math.max(1000, deadline - Date.now()));
    if (r.status !== 200 || !r.json || !r.json.value || !r.json.value.sessionId) {
      throw new Error('the program did not start under WebKitWebDriver: ' + r.text + '\n' + output);
    }
    session = r.json.value.sessionId;
    app.programPid = findProgram(driver.pid);
    await waitForPage(app, deadline);
    return app;
  } catch (e) {
    await app.stop();
    throw e;
  }
}

// The program's pid among the driver's children, to end it in stop().
function findProgram(driverPid) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    // Processes come and go while we look; one that vanished is not ours.
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === driverPid && fs.readlinkSync('/proc/' + entry + '/exe').endsWith('qirosheet')) return Number(entry);
    } catch (_) { /* gone or not readable */ }
  }
  return null;
}

async function waitForPage(app, deadline) {
  for (;;) {
    try {
      const state = await app.evalInPage('return document.readyState', [], 2000);
      if (state === 'complete') return;
    } catch (_) { /* still loading */ }
    if (Date.now() > deadline) throw new Error('the page did not load');
    await sleep(50);
  }
}

module.exports = { start, PROGRAM, ROOT };
