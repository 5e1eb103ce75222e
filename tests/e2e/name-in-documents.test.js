'use strict';
// The account page's switch in the real program: the name the settings
// hold is the one a save records, and turning the switch off is kept in the
// suite's prefs.json beside what other applications keep there, and saves
// then record no name.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { start, ROOT } = require('./harness.js');
const { until, answerDialog } = require('./page-wait.js');

const manifestOf = (file) => JSON.parse(execFileSync('unzip', ['-p', file, 'manifest.json']).toString());
const savedNote = 'return /^saved /.test(document.getElementById("s-note").textContent)';

test('the account page shows the name saves record and keeps the switch', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qiro-names-'));
  const config = path.join(dir, 'config');
  fs.mkdirSync(path.join(config, 'org.qirooffice.sheet'), { recursive: true });
  fs.writeFileSync(path.join(config, 'org.qirooffice.sheet', 'settings.json'),
    JSON.stringify({ accountName: ' Ada\tLovelace ' }));
  const prefs = path.join(dir, 'local', 'QiroOffice', 'prefs.json');
  fs.mkdirSync(path.dirname(prefs), { recursive: true });
  fs.writeFileSync(prefs, '{"zebra":{"b":1,"a":2},"alpha":true}');
  const app = await start({ env: { XDG_CONFIG_HOME: config, LOCALAPPDATA: path.join(dir, 'local') } });
  t.after(() => { app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });

  await until(app, 'return document.querySelector(".ribbon-tab[data-tab=file]")');
  await app.evalInPage('document.querySelector(".ribbon-tab[data-tab=file]").click(); return 1');
  await app.evalInPage('document.querySelector(".backstage-item[data-page=account]").click(); return 1');
  const line = 'return (document.querySelector("[data-name-in-documents] .backstage-note") || {}).textContent';
  assert.equal(await until(app, line),
    'Documents you save record Ada Lovelace as the last person to save them.');
  const state = await app.evalInPage(`const el = document.querySelector("[data-name-in-documents]");
    const box = el.querySelector("label.name-in-documents input[type=checkbox]");
    return {mounted: el.dataset.mounted, label: el.querySelector("label").textContent, checked: box.checked,
      shown: box.getBoundingClientRect().width > 0}`);
  assert.deepEqual(state, { mounted: '1', label: ' Put my name in documents I save', checked: true, shown: true });
  fs.mkdirSync(path.join(ROOT, 'tests', 'out'), { recursive: true });
  await app.screenshot(path.join(ROOT, 'tests', 'out', 'name-in-documents-on.png'));

  const book = path.join(dir, 'Named.wbkq');
  await app.evalInPage('document.getElementById("backstage-back").click(); return 1');
  await answerDialog(app, 'btn-save-as', 'Save As', 'ctrl+a', book);
  await until(app, savedNote, 60000);
  assert.equal(manifestOf(book).lastSaved.by, 'Ada Lovelace');
  await app.evalInPage('document.querySelector(".ribbon-tab[data-tab=file]").click(); return 1');
  await app.evalInPage('document.querySelector(".backstage-item[data-page=account]").click(); return 1');

  await app.evalInPage('document.querySelector("label.name-in-documents input").click(); return 1');
  await until(app, line.replace('return', 'return /record no name/.test(') + ')');
  assert.equal(fs.readFileSync(prefs, 'utf8'),
    '{\n  "alpha": true,\n  "nameInDocuments": false,\n  "zebra": {\n    "a": 2,\n    "b": 1\n  }\n}');
  await app.screenshot(path.join(ROOT, 'tests', 'out', 'name-in-documents-off.png'));
  assert.equal(await app.evalInPage('return SheetIO.invoke("name_in_documents_get")'), false);

  await app.evalInPage('document.getElementById("backstage-back").click(); document.getElementById("s-note").textContent = ""; return 1');
  await app.evalInPage('SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); return 1');
  await app.sendKeys('1\uE007');
  await app.evalInPage('document.getElementById("btn-save").click(); return 1');
  await until(app, savedNote, 60000);
  const after = manifestOf(book);
  assert.ok(after.lastSaved && after.lastSaved.at, 'the save recorded its time');
  assert.equal(after.lastSaved.by, undefined);
});
