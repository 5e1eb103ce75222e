'use strict';
// The About page in the real program: the facts of this checkout's build,
// Copy details pasted back into the page, and Check for updates with and
// without the package manager's mark.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until } = require('./page-wait.js');
const { pointer, middle, chord } = require('./clicks.js');

const git = (...a) => execFileSync('git', ['-C', ROOT, ...a]).toString();

async function openAbout(app) {
  await until(app, 'return document.querySelector(".ribbon-tab[data-tab=file]")');
  await app.evalInPage('document.querySelector(".ribbon-tab[data-tab=file]").click(); return 1');
  await app.evalInPage('document.querySelector(".backstage-item[data-page=about]").click(); return 1');
  await until(app, 'return document.querySelector("#about-body .about-update")');
}

async function checkSays(app) {
  await app.evalInPage('document.querySelector("#about-body .about-update").click(); return 1');
  return until(app, `const s = document.querySelector("#about-body .about-update-status").textContent;
    return s && s !== "Checking for updates..." ? s : null`);
}

test('About shows this build and Copy details puts its six lines on the clipboard', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  await openAbout(app);
  await app.evalInPage('document.querySelector("#about-body details.about-build").open = true; return 1');
  const rows = await app.evalInPage(`const out = {};
    for (const dl of document.querySelectorAll('#about-body .about-facts'))
      for (const dt of dl.querySelectorAll('dt')) out[dt.textContent] = dt.nextElementSibling.textContent;
    return out;`);
  const commit = git('rev-parse', '--short=10', 'HEAD').trim();
  const modified = git('--no-optional-locks', 'status', '--porcelain') !== '';
  assert.equal(rows.Commit, commit + (modified ? ' (with uncommitted changes)' : ''));
  assert.equal(rows.Build, git('rev-list', '--count', 'HEAD').trim());
  const triple = execFileSync('g++', ['-dumpmachine']).toString().trim();
  assert.match(rows.Platform, new RegExp('^' + triple.replace(/[.]/g, '\\.') + '(, [a-z]+ build)?$'));
  const ua = await app.evalInPage('return navigator.userAgent');
  assert.equal(rows.Engine, /AppleWebKit\/[0-9.]+/.exec(ua)[0].replace('/', ' '));
  assert.match(rows.WebKitGTK, /^2\.\d+\.\d+$/);
  assert.equal(rows.Suite, 'QiroOffice 0.8.0');
  assert.equal(rows.Release, 'Development build');
  assert.equal(await app.evalInPage('return document.querySelector("#about-body .about-app").textContent'), 'QiroSheet 0.8.0');
  fs.mkdirSync(path.join(ROOT, 'tests', 'out'), { recursive: true });
  await app.screenshot(path.join(ROOT, 'tests', 'out', 'about.png'));

  // A real click, so the page may write to the clipboard; pasted back with Ctrl+V.
  const at = await middle(app, '#about-body .about-copy');
  await pointer(app, at.x, at.y);
  assert.equal(await until(app, 'const t = document.querySelector("#about-body .about-copy").textContent; return t !== "Copy details" ? t : null'), 'Copied');
  await app.evalInPage(`const f = document.createElement('textarea'); f.id = 'paste-here';
    f.style.cssText = 'position:fixed;left:10px;top:10px;width:400px;height:100px;z-index:9999';
    document.body.appendChild(f); return 1`);
  const box = await middle(app, '#paste-here');
  await pointer(app, box.x, box.y);
  await chord(app, 'v');
  const pasted = (await until(app, 'return document.getElementById("paste-here").value')).split('\n');
  assert.equal(pasted.length, 6);
  assert.deepEqual(pasted.slice(0, 2), ['QiroSheet 0.8.0', 'QiroOffice 0.8.0, development build']);
  assert.equal(pasted[2], 'Build ' + rows.Build + ', commit ' + commit + (modified ? ' with uncommitted changes' : ''));
  assert.match(pasted[3], new RegExp('^Built  for ' + triple.replace(/[.]/g, '\\.') + ' \\([a-z]+\\)$'));
  assert.equal(pasted[4], 'WebKitGTK ' + rows.WebKitGTK);
  assert.equal(pasted[5], ua);
  assert.equal(await until(app, 'return document.querySelector("#about-body .about-copy").textContent === "Copy details"', 5000), true);

  assert.equal(await checkSays(app), 'This build cannot update itself');
  // A second visit asks again, and the page holds one copy of the facts.
  await app.evalInPage('document.querySelector(".backstage-item[data-page=info]").click(); document.querySelector(".backstage-item[data-page=about]").click(); return 1');
  await until(app, 'return document.querySelector("#about-body .about-update")');
  assert.equal(await app.evalInPage('return document.querySelectorAll("#about-body .about-app").length'), 1);
});

test('with the package manager mark the check says so', async (t) => {
  const app = await start({ env: { QIROOFFICE_PACKAGE_MANAGED: ' 1 ' } });
  t.after(() => app.stop());
  assert.equal(await app.evalInPage('return SheetIO.invoke("package_managed", {})'), true);
  await openAbout(app);
  assert.equal(await checkSays(app), "Updates for this copy come from your system's package manager");
  await app.screenshot(path.join(ROOT, 'tests', 'out', 'about-managed.png'));
});
