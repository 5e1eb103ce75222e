'use strict';
// The road through the real program: it starts, the page loads under its
// content security policy without console errors, page commands reach their
// host bodies and answer, and an unknown command fails.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { start, ROOT } = require('./harness.js');

const CSP = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob:; font-src 'self' data:; " +
  "connect-src 'self' ipc: http://ipc.localhost https://qirooffice.org";

test('the program starts, serves its page and answers commands', async (t) => {
  const app = await start();
  t.after(() => app.stop());

  const page = await app.evalInPage('return {title: document.title, href: location.href, io: typeof SheetIO, backend: SheetIO.hasBackend}');
  assert.match(page.title, /^QiroSheet/);
  assert.equal(page.href, 'qiro://app/index.html');
  assert.equal(page.io, 'object');
  assert.equal(page.backend, true);

  // Every page answer carries the policy, and it holds: an inline script does not run.
  const served = await app.evalInPage(
    'return fetch("/index.html").then(r => ({csp: r.headers.get("content-security-policy"), type: r.headers.get("content-type")}))');
  assert.equal(served.csp, CSP);
  assert.equal(served.type, 'text/html; charset=utf-8');
  const inline = await app.evalInPage(
    'const s = document.createElement("script"); s.textContent = "window.__inlineRan = true"; document.body.append(s); s.remove(); return window.__inlineRan === true');
  assert.equal(inline, false);

  // Commands reach their bodies and answer.
  assert.equal(await app.evalInPage('return SheetIO.invoke("titlebar_default")'), true);
  assert.equal(await app.evalInPage('return SheetIO.invoke("can_update_in_place", {})'), true);
  assert.equal(await app.evalInPage('return SheetIO.invoke("convert_job")'), null);
  assert.match(await app.evalInPage('return SheetIO.invoke("now_iso")'), /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  assert.deepEqual(await app.evalInPage('return SheetIO.invoke("recent_workbooks")'), []);
  assert.equal(typeof await app.evalInPage('return SheetIO.invoke("pdf_available")'), 'boolean');

  // Failures arrive as the rejection value, one sentence, and the program keeps running.
  const failures = await app.evalInPage(`
    const fail = (name, args) => SheetIO.invoke(name, args).then(v => 'answered ' + JSON.stringify(v), e => e);
    return Promise.all([
      fail('no_such_command'),
      fail('Now_iso'),
      fail('read_text', {}),
      fail('read_text', {path: 5}),
      fail('convert_sheet_file', {sheet: 'A'}),
    ]);`);
  assert.deepEqual(failures, [
    'command no_such_command not found',
    'command Now_iso not found',
    'invalid args `path` for command `read_text`: command read_text missing required key path',
    'invalid args `path` for command `read_text`: invalid type: integer `5`, expected a string',
    'this is not a conversion',
  ]);
  assert.equal(await app.evalInPage('return SheetIO.invoke("titlebar_default")'), true);

  // Without the phone host nothing of the phone layout exists (no ribbon,
  // handles, edit bar or phone clipboard), and the loss
  // bar's phone form (added at start) leaves the bar as it was.
  const phone = await app.evalInPage(`
    const bar = document.getElementById('loss-bar');
    bar.hidden = false;
    document.getElementById('loss-text').textContent = 'Lost: pivot tables (2) in Sales.';
    const added = [...bar.querySelectorAll('.loss-summary, .loss-details')];
    const box = () => { const r = bar.getBoundingClientRect(); return [r.width, r.height].join(' '); };
    const withThem = box();
    const shown = added.filter((el) => getComputedStyle(el).display !== 'none').length;
    for (const el of added) el.remove();
    const without = box();
    for (const el of added) bar.insertBefore(el, document.getElementById('loss-dismiss'));
    bar.hidden = true;
    return {
      mobile: typeof window.QiroMobile, root: document.documentElement.className,
      clipboard: QiroPhoneClipboard.active(), watched: !!document.__qiroPhoneClipboard, phoneGrid: SheetPhoneGrid.grid(),
      phone: document.querySelectorAll('[class*="phone-"]').length, press: typeof window.__qiroPress,
      added: added.length, shown, same: withThem === without,
    };`);
  assert.deepEqual(phone, {
    mobile: 'undefined', root: '', clipboard: false, watched: false, phoneGrid: null,
    phone: 0, press: 'undefined', added: 2, shown: 0, same: true,
  });

  const errors = app.output().split('\n').filter((l) => /^CONSOLE .*ERROR/.test(l));
  assert.deepEqual(errors, []);

  // The window never leaves its page: a navigation elsewhere (as a dropped
  // file would make) does not happen.
  await app.evalInPage('location.href = "https://example.invalid/"; return 1');
  await app.evalInPage('return new Promise((r) => setTimeout(r, 300))');
  assert.equal(await app.evalInPage('return location.href + " " + typeof SheetIO'), 'qiro://app/index.html object');

  // Keys reach the focused element.
  await app.evalInPage('const i = document.createElement("input"); i.id = "__keys"; document.body.append(i); i.focus(); return 1');
  await app.sendKeys('a1\uE003b');
  assert.equal(await app.evalInPage('const i = document.getElementById("__keys"); const v = i.value; i.remove(); return v'), 'ab');

  const shot = path.join(ROOT, 'tests', 'out', 'road.png');
  await app.screenshot(shot);
  assert.ok(fs.statSync(shot).size > 10000, 'the window shows more than a blank page');

});
