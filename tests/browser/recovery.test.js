'use strict';
// Recovery copies in the page with a stand-in host: when a copy is written and
// what it carries, a write that fails, and the offer of a copy at start.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');
const { loadPage } = require('../js/helpers/page.js');

loadPage('values', 'numfmt', 'formula', 'graph', 'evaluate', 'functions', 'cells', 'looks', 'workbook', 'keepjson',
  'sheet-images', 'sheetio', 'recovery');

// A copy of a never-saved workbook as the host would hand it back.
async function savedCopy(change) {
  const W = globalThis.SheetWorkbook;
  const wb = W.blank();
  const s = wb.active();
  s.cells.set(0, 0, 'kept');
  s.cells.set(1, 0, '=2*21');
  wb.add('Plan').cells.set(2, 3, 'second');
  const doc = {
    path: null, book: wb, format: 'wbkq', manifest: globalThis.SheetIO.defaultManifest('Trip', '2026-01-01T00:00:00Z'),
    lost: [], lostAccepted: false, uncalculated: [], calc: null, defaults: null, extras: null, keptRev: 0,
  };
  if (change) change(doc);
  const snap = await globalThis.SheetRecovery.snapshot(doc, '');
  return { id: '', manifest: snap.manifest, html: snap.html, furniture: Object.assign({ kept: snap.kept() }, snap.furniture), at: '2026-02-03T04:05:06Z' };
}

// The page with a host that keeps copies in memory and records the calls.
// `__fail` names the commands that answer an error; `clock` puts in a fake clock.
async function withHost(t, copies, clock) {
  const opened = await openPage();
  t.after(opened.close);
  const { page } = opened;
  // A fake clock goes in before the page's own timers are set.
  if (clock) await page.clock.install();
  await page.addInitScript((start) => {
    window.__copies = start || {};
    window.__calls = [];
    window.__fail = {};
    window.webkit = { messageHandlers: { host: { postMessage: async (text) => {
      const { cmd, args } = JSON.parse(text);
      window.__calls.push({ cmd, args });
      // Runs once the call is on its way and before it is answered.
      const meanwhile = window.__meanwhile;
      window.__meanwhile = null;
      if (meanwhile) meanwhile();
      if (window.__fail[cmd]) return 'e' + window.__fail[cmd];
      if (cmd === 'write_recovery') { window.__copies[args.id] = args; return 'j' + JSON.stringify(args.id + '.recover'); }
      if (cmd === 'read_recovery') return 'j' + JSON.stringify(window.__copies[args.id] || null);
      if (cmd === 'clear_recovery') { delete window.__copies[args.id]; return 'jnull'; }
      return 'jnull';
    } } } };
  }, copies || null);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => !!window.SHEET_APP);
  return opened;
}

const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);

async function typeIn(page, ref, text) {
  await page.evaluate(([r, v]) => {
    const g = SHEET_APP.grid();
    const m = /^([A-Z])(\d+)$/.exec(r);
    g.select(m[1].charCodeAt(0) - 65, Number(m[2]) - 1);
  }, [ref, text]);
  await page.click('#formula');
  await page.fill('#formula', text);
  await page.press('#formula', 'Enter');
}

test('a copy is written 2 s after the last edit, with the kept parts only when new', async (t) => {
  const { page, errors } = await withHost(t, null, true);
  // Time moves only when the test says so.
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await typeIn(page, 'A1', 'one');
  await page.clock.runFor(1500);
  await typeIn(page, 'A2', 'two');
  await page.clock.runFor(1900);
  assert.deepEqual(await calls(page, 'write_recovery'), [], 'the second edit restarted the pause');
  await page.clock.runFor(200);
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'write_recovery'));
  const [first] = await calls(page, 'write_recovery');
  assert.equal(first.id, '');
  assert.equal(first.furniture.kept, '', 'nothing kept: an empty kept text once, to clear an old one');
  assert.equal(first.manifest.workingFormat, 'wbkq');
  const back = await page.evaluate((rec) => {
    const opened = SheetRecovery.restore(rec, () => new SheetCells.Cells());
    return [opened.sheets[0].cells.src(0, 0), opened.sheets[0].cells.src(0, 1)];
  }, first);
  assert.deepEqual(back, ['one', 'two']);

  await typeIn(page, 'A3', 'three');
  assert.equal(await page.evaluate(() => QiroSheet.flushRecovery()), true);
  const writes = await calls(page, 'write_recovery');
  assert.equal(writes.length, 2);
  assert.equal('kept' in writes[1].furniture, false, 'the kept parts did not change');
  assert.equal(await page.evaluate(() => SHEET_APP.recoveryPending()), false, 'the write took the pending timer');
  assert.deepEqual(errors.filter((e) => !/frame is sandboxed and the 'allow-scripts' permission is not set/.test(e)), []);
});

test('a failed write says so in the tooltip, and the next one sends the kept parts again', async (t) => {
  const { page, errors } = await withHost(t);
  const tip = () => page.evaluate(() => document.getElementById('s-state').title);
  await typeIn(page, 'B2', '5');
  assert.equal(await page.evaluate(() => QiroSheet.flushRecovery()), true);
  await page.evaluate(() => { window.__fail.write_recovery = 'the disk is full'; });
  await typeIn(page, 'B3', '6');
  assert.equal(await page.evaluate(() => QiroSheet.flushRecovery()), false);
  assert.equal(await tip(), 'A recovery copy could not be written: the disk is full');
  assert.equal(await page.evaluate(() => document.getElementById('s-state').textContent), 'Unsaved changes');
  await page.evaluate(() => { delete window.__fail.write_recovery; });
  assert.equal(await page.evaluate(() => QiroSheet.flushRecovery()), true);
  assert.equal(await tip(), '');
  const writes = await calls(page, 'write_recovery');
  assert.deepEqual(writes.map((w) => 'kept' in w.furniture), [true, false, true], 'sent, not new, sent again after the failure');
  // A document that cannot be read writes nothing and says why.
  const count = (await calls(page, 'write_recovery')).length;
  await page.evaluate(() => { SHEET_APP.doc.book.toDocument = () => { throw new Error('the sheets cannot be read'); }; });
  assert.equal(await page.evaluate(() => QiroSheet.flushRecovery()), false);
  assert.equal(await tip(), 'A recovery copy could not be written: the sheets cannot be read');
  assert.equal((await calls(page, 'write_recovery')).length, count);
  // A drop while a copy with its kept parts is on its way: the next copy carries them again.
  await page.evaluate(() => { delete SHEET_APP.doc.book.toDocument; });
  await page.evaluate(() => {
    QiroSheet.app.forgetKept();
    window.__meanwhile = () => QiroSheet.app.forgetKept();
    return QiroSheet.flushRecovery();
  });
  await typeIn(page, 'B4', '7');
  assert.equal(await page.evaluate(() => QiroSheet.flushRecovery()), true);
  const last = (await calls(page, 'write_recovery')).slice(-2);
  assert.deepEqual(last.map((w) => 'kept' in w.furniture), [true, true]);
  // A clean workbook writes none.
  await page.evaluate(() => { SHEET_APP.doc.dirty = false; });
  assert.equal(await page.evaluate(() => QiroSheet.flushRecovery()), false);
  assert.deepEqual(errors, []);
});

test('a large copy is taken in slices; an edit meanwhile drops it and brings its own', async (t) => {
  const { page, errors } = await withHost(t);
  await page.evaluate(() => {
    const n = 150000;
    const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
    for (let i = 0; i < n; i++) { cols[i] = i % 5; rows[i] = Math.floor(i / 5); texts[i] = 'cell ' + i; }
    SHEET_APP.doc.book.sheets[0].cells.setCells(cols, rows, texts);
    SHEET_APP.doc.dirty = true;
    // The edit comes when the copy first gives the thread back, however
    // quickly a loaded or an idle machine takes the rest of it.
    const io = window.SheetIO, turn = io.nextTurn;
    io.nextTurn = function () {
      io.nextTurn = turn;
      return turn.apply(this, arguments).then((v) => {
        SHEET_APP.doc.book.sheets[0].cells.set(0, 0, 'later');
        SHEET_APP.doc.dirty = true;
        window.__edited = true;
        return v;
      });
    };
    window.__first = QiroSheet.flushRecovery();
    window.__again = QiroSheet.flushRecovery();
    window.__same = window.__first === window.__again;
  });
  await page.waitForFunction(() => window.__edited === true);
  assert.equal(await page.evaluate(() => window.__first), false, 'overtaken by the edit');
  assert.equal(await page.evaluate(() => window.__same), true, 'asked twice for one revision, taken once');
  assert.deepEqual(await calls(page, 'write_recovery'), []);
  assert.equal(await page.evaluate(() => SHEET_APP.recoveryPending()), true, 'the edit waits for its own copy');
  assert.equal(await page.evaluate(() => QiroSheet.flushRecovery()), true);
  const [copy] = await calls(page, 'write_recovery');
  assert.equal(await page.evaluate((rec) => {
    const opened = SheetRecovery.restore(rec, () => new SheetCells.Cells());
    return opened.sheets[0].cells.src(0, 0) + ' ' + opened.sheets[0].cells.size();
  }, copy), 'later 150000');
  assert.deepEqual(errors, []);
});

// The stand-in host takes texts sent ahead as its scheme would: the POST
// bodies are kept under tokens, and write_recovery puts them back in place.
async function takeUploads(page) {
  await page.route('**/.upload/', async (route) => {
    const req = route.request();
    const body = req.postData();
    const token = await page.evaluate((text) => {
      const t = (++window.__uploadCount).toString(16).padStart(32, '0');
      window.__uploads[t] = text;
      return t;
    }, body);
    await route.fulfill({ status: 200, contentType: 'text/plain', body: token });
  });
  await page.evaluate(() => {
    window.__uploads = {};
    window.__uploadCount = 0;
    SheetIO.uploadsAvailable = SheetBridge.uploadsAvailable = () => true;
    const host = window.webkit.messageHandlers.host;
    const inner = host.postMessage;
    host.postMessage = async (text) => {
      const call = JSON.parse(text);
      if (call.cmd === 'write_recovery' && call.args.uploads) {
        const args = call.args;
        window.__sentAhead = Object.assign({}, args.uploads);
        for (const [k, tokens] of Object.entries(args.uploads)) {
          const joined = tokens.map((t) => window.__uploads[t]).join('');
          tokens.forEach((t) => delete window.__uploads[t]);
          if (k === 'html') args.html = joined; else args.furniture[k] = joined;
        }
        delete args.uploads;
        return inner(JSON.stringify(call));
      }
      return inner(text);
    };
  });
}

test('a large copy goes ahead of its call as request bodies, and a drop while it travels wins', async (t) => {
  const { page, errors } = await withHost(t);
  await takeUploads(page);
  const made = await page.evaluate(() => {
    const n = 60000;
    const cols = new Int32Array(n), rows = new Int32Array(n), texts = new Array(n);
    for (let i = 0; i < n; i++) { cols[i] = i % 3; rows[i] = Math.floor(i / 3); texts[i] = 'caf\u00e9 \u{1F600} ' + i; }
    SHEET_APP.doc.book.sheets[0].cells.setCells(cols, rows, texts);
    SHEET_APP.doc.dirty = true;
    return QiroSheet.flushRecovery();
  });
  assert.equal(made, true);
  const [copy] = await calls(page, 'write_recovery');
  const ahead = await page.evaluate(() => window.__sentAhead);
  assert.deepEqual(Object.keys(ahead), ['html'], 'the cells went ahead; the short texts stayed in the call');
  assert.ok(ahead.html.length >= 1);
  assert.deepEqual(await page.evaluate(() => Object.keys(window.__uploads)), [], 'each upload was named once');
  assert.equal(await page.evaluate((rec) => {
    const opened = SheetRecovery.restore(rec, () => new SheetCells.Cells());
    return opened.sheets[0].cells.src(2, 1) + ' ' + opened.sheets[0].cells.size();
  }, copy), 'caf\u00e9 \u{1F600} 5 60000');

  // A drop while the texts travel: no write follows it.
  const before = (await calls(page, 'write_recovery')).length;
  const dropped = await page.evaluate(() => {
    SHEET_APP.doc.book.sheets[0].cells.set(0, 0, 'again');
    SHEET_APP.doc.dirty = true;
    const asked = QiroSheet.flushRecovery();
    const realFetch = window.fetch;
    window.fetch = (...a) => { window.fetch = realFetch; QiroSheet.app.forgetKept(); return realFetch(...a); };
    return asked;
  });
  assert.equal(dropped, false);
  assert.equal((await calls(page, 'write_recovery')).length, before);
  assert.deepEqual(errors, []);
});

test('the copy of a never-saved workbook is offered at start', async (t) => {
  const answers = [
    ['recover', '#recover-open'],
    ['discard', '#recover-discard'],
    ['keep', 'Escape'],
  ];
  for (const [what, press] of answers) {
    await t.test(what, async (tt) => {
      const copy = await savedCopy((doc) => { doc.manifest.title = '<i>Trip</i>'; });
      const { page, errors } = await withHost(tt, { '': copy });
      await page.waitForSelector('#recover-dialog[open]');
      const shown = await page.evaluate(() => ({
        text: document.getElementById('recover-text').textContent,
        markup: document.getElementById('recover-text').children.length,
      }));
      assert.match(shown.text, /^QiroSheet has a copy of <i>Trip<\/i> from .+ that was never saved\. Recover it, or discard it/);
      assert.equal(shown.markup, 0, 'the title is text, not markup');
      if (press === 'Escape') await page.keyboard.press('Escape'); else await page.click(press);
      await page.waitForFunction(() => !document.getElementById('recover-dialog').open);
      const state = await page.evaluate(() => ({
        a1: SHEET_APP.doc.book.sheets[0].cells.src(0, 0),
        sheets: SHEET_APP.doc.book.sheets.map((s) => s.name),
        dirty: SHEET_APP.doc.dirty,
        note: document.getElementById('s-note').textContent,
        title: document.title,
        left: Object.keys(window.__copies),
        cleared: window.__calls.filter((c) => c.cmd === 'clear_recovery').map((c) => c.args.id),
      }));
      if (what === 'recover') {
        assert.deepEqual([state.a1, state.sheets, state.dirty], ['kept', ['Sheet1', 'Plan'], true]);
        assert.equal(state.note, 'recovered unsaved changes');
        assert.equal(state.title, 'QiroSheet \u2014 <i>Trip</i> *');
        assert.equal(await page.evaluate(() => SHEET_APP.doc.book.sheets[0].cells.value(1, 0).n), 42, 'formulas calculate');
        assert.equal(await page.evaluate(() => SHEET_APP.recoveryPending()), true, 'the recovered edits get their own copy');
      } else {
        assert.deepEqual([state.a1, state.sheets, state.dirty], ['', ['Sheet1'], false]);
        assert.deepEqual(state.left, what === 'discard' ? [] : [''], 'Discard drops the copy, Escape keeps it');
      }
      assert.deepEqual(errors, []);
    });
  }
});

test('a copy this version cannot read is dropped, not offered', async (t) => {
  const copy = await savedCopy();
  copy.furniture.extras = JSON.stringify({ v: 2 });
  const { page, errors } = await withHost(t, { '': copy });
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clear_recovery'));
  assert.equal(await page.evaluate(() => document.getElementById('recover-dialog').open), false);
  assert.deepEqual(await page.evaluate(() => Object.keys(window.__copies)), []);
  assert.deepEqual(errors, []);
});

test('opening a file with a copy offers it, and Recover keeps the file\'s path', async (t) => {
  const file = '/books/Trip.wbkq';
  const copy = await savedCopy();
  copy.id = file;
  const { page, errors } = await withHost(t, { [file]: copy });
  const onDisk = JSON.stringify({ version: 1, sheets: [{ id: 1, name: 'Sheet1', cells: [[0, 0, 'on disk']] }] });
  await page.evaluate(([path, cells]) => {
    window.__answers = { open_document: { path, manifest: SheetIO.defaultManifest('Trip', ''), parts: { 'data/cells.json': cells }, assets: {} } };
    const host = window.webkit.messageHandlers.host;
    const inner = host.postMessage;
    host.postMessage = async (text) => {
      const { cmd } = JSON.parse(text);
      if (window.__answers[cmd]) { window.__calls.push({ cmd }); return 'j' + JSON.stringify(window.__answers[cmd]); }
      return inner(text);
    };
    QiroSheet.app.hooks.openPath(path);
  }, [file, onDisk]);
  await page.waitForSelector('#recover-dialog[open]');
  assert.equal(await page.evaluate(() => SHEET_APP.doc.book.sheets[0].cells.src(0, 0)), 'on disk', 'the file is on screen behind the offer');
  await page.click('#recover-open');
  await page.waitForFunction(() => SHEET_APP.doc.dirty);
  const state = await page.evaluate(() => ({
    path: SHEET_APP.doc.path, a1: SHEET_APP.doc.book.sheets[0].cells.src(0, 0), title: document.title,
    offers: window.__calls.filter((c) => c.cmd === 'read_recovery').map((c) => c.args.id),
  }));
  assert.deepEqual(state, { path: file, a1: 'kept', title: 'QiroSheet \u2014 Trip *', offers: ['', file] });
  assert.deepEqual(errors, []);
});
