'use strict';
// The document lifecycle in the real program: the document on the command
// line becomes permitted, the text commands refuse what was not chosen, and
// a path chosen in the real open dialog joins the permitted set.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start } = require('./harness.js');
const { answerInvoked } = require('./page-wait.js');

const refusal = (p) => p + ' was not chosen in a file dialog, so it cannot be read or written';

test('the launch document is permitted and other paths are refused', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-life-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const doc = path.join(dir, 'Table.CSV');
  fs.writeFileSync(doc, 'a,b\n1,2\n');
  const other = path.join(dir, 'other.csv');
  fs.writeFileSync(other, 'secret');
  const app = await start({ document: doc });
  t.after(() => app.stop());

  // --automation comes first among the arguments and is passed over.
  assert.equal(await app.evalInPage('return SheetIO.invoke("launch_document")'), doc);
  assert.equal(await app.evalInPage('return SheetIO.invoke("read_text", {path: arguments[0]})', [doc]), 'a,b\n1,2\n');
  assert.equal(await app.evalInPage('return SheetIO.invoke("read_text", {path: arguments[0]})', [dir + '//Table.CSV']), 'a,b\n1,2\n');

  const failures = await app.evalInPage(`
    const fail = (name, args) => SheetIO.invoke(name, args).then(v => 'answered ' + JSON.stringify(v), e => String(e && e.message || e));
    return Promise.all([
      fail('read_text', {path: arguments[0]}),
      fail('write_text', {path: arguments[0], text: 'x'}),
      fail('copy_web_mark', {from: arguments[1], to: arguments[0]}),
    ]);`, [other, doc]);
  assert.deepEqual(failures, [refusal(other), refusal(other), refusal(other)]);
  assert.equal(fs.readFileSync(other, 'utf8'), 'secret');

  assert.equal(await app.evalInPage('return SheetIO.invoke("write_text", {path: arguments[0], text: "c\\n"})', [doc]), null);
  assert.equal(fs.readFileSync(doc, 'utf8'), 'c\n');
});

test('a file chosen in the open dialog joins the permitted paths', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-pick-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const chosen = path.join(dir, 'Chosen.csv');
  fs.writeFileSync(chosen, 'x,y\n');
  const app = await start();
  t.after(() => app.stop());

  const picked = await answerInvoked(app, 'pick_file', {extensions: ['csv'], label: 'Text and CSV'}, 'Open', 'ctrl+l', chosen);
  assert.deepEqual(picked, { v: chosen });
  assert.equal(await app.evalInPage('return SheetIO.invoke("read_text", {path: arguments[0]})', [chosen]), 'x,y\n');
});

test('the save dialog adds the first offered extension to a typed name', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-save-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const app = await start();
  t.after(() => app.stop());
  const picked = await answerInvoked(app, 'pick_save', {extensions: ['xlsx', 'xlsm'], suggested: 'Workbook.xlsx', label: 'Excel workbook'},
    'Save As', 'ctrl+a', path.join(dir, 'Budget'));
  const answer = path.join(dir, 'Budget.xlsx');
  assert.deepEqual(picked, { v: answer });
  assert.equal(await app.evalInPage('return SheetIO.invoke("write_text", {path: arguments[0], text: "ok"})', [answer]), null);
  assert.equal(fs.readFileSync(answer, 'utf8'), 'ok');
});
