'use strict';
// The View tab on the start page in Chromium: frozen panes as part of the
// sheet, the zoom list and its added level, the zoom kept across sheets, and
// the view toggles that change nothing saved.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

let opened;
test.before(async () => {
  opened = await openPage();
  await opened.page.waitForFunction(() => window.SHEET_APP && QiroSheet.app.grid);
});
test.after(async () => {
  if (!opened) return;
  assert.deepEqual(opened.errors, []);
  await opened.close();
});

function run(fn, arg) {
  return opened.page.evaluate(([body, a]) => {
    const app = QiroSheet.app;
    const $ = (id) => document.getElementById(id);
    const book = app.doc.book;
    while (book.sheets.length > 1) book.remove(book.sheets[book.sheets.length - 1].id);
    app.sheet().layout = null;
    app.setZoom(1);
    app.mount();
    app.tabs.render();
    app.doc.dirty = false;
    const change = (id, value) => {
      const el = $(id);
      if (el.type === 'checkbox') el.checked = value; else el.value = value;
      el.dispatchEvent(new Event('change'));
    };
    const list = () => Array.from($('zoom-level').options).map((o) => o.textContent + (o.selected ? '*' : ''));
    // eslint-disable-next-line no-new-func
    return new Function('app', 'h', 'a', 'return (' + body + ')(app, h, a)')(app, { $, change, list }, a);
  }, [fn.toString(), arg]);
}

test('freezing is part of the sheet: stored, marked changed, boxes following the mounted sheet', async () => {
  const got = await run((app, h) => {
    const out = {};
    h.change('chk-freeze-row', true);
    out.row = [JSON.stringify(app.grid.frozenPanes()), JSON.stringify(app.sheet().layout.frozen), app.doc.dirty];
    h.change('chk-freeze-col', true);
    h.change('chk-freeze-row', false);
    out.col = JSON.stringify(app.sheet().layout.frozen);
    h.change('chk-freeze-col', false);
    out.none = [JSON.stringify(app.grid.frozenPanes()), app.sheet().layout.frozen === undefined];
    // A sheet opened with more frozen lines shows the boxes ticked; a change brings it to 1.
    const other = app.doc.book.add('Wide');
    other.layout = { cols: {}, rows: {}, frozen: { rows: 3, cols: 2 } };
    app.doc.book.activate(other.id); app.mount();
    out.opened = [h.$('chk-freeze-row').checked, h.$('chk-freeze-col').checked];
    h.change('chk-freeze-col', false);
    out.changed = JSON.stringify(other.layout.frozen);
    app.doc.book.activate(app.doc.book.sheets[0].id); app.mount();
    out.back = [h.$('chk-freeze-row').checked, h.$('chk-freeze-col').checked];
    return out;
  });
  assert.deepEqual(got.row, ['{"rows":1,"cols":0}', '{"rows":1,"cols":0}', true]);
  assert.equal(got.col, '{"rows":0,"cols":1}');
  assert.deepEqual(got.none, ['{"rows":0,"cols":0}', true]);
  assert.deepEqual(got.opened, [true, true]);
  assert.equal(got.changed, '{"rows":1,"cols":0}');
  assert.deepEqual(got.back, [false, false]);
});

test('the zoom list: a level between the listed ones is added in order and goes again; odd values', async () => {
  const got = await run((app, h) => {
    const out = {};
    app.setZoom(0.9);
    out.added = [h.list(), app.grid.zoom];
    h.change('zoom-level', '1');
    out.removed = [h.list(), app.grid.zoom];
    app.setZoom(2.5);
    out.clamped = [h.list().filter((t) => t.endsWith('*')), app.grid.zoom];
    app.setZoom(0.3333);
    out.low = [h.list()[0], app.grid.zoom];
    app.setZoom(1.2504);
    out.near = [h.list().filter((t) => t.endsWith('*')), h.list().length];
    app.setZoom('big');
    out.text = [app.grid.zoom, h.list().filter((t) => t.endsWith('*'))];
    app.setZoom(1.91);
    out.end = h.list().slice(-2);
    return out;
  });
  assert.deepEqual(got.added, [['50%', '75%', '90%*', '100%', '125%', '150%', '200%'], 0.9]);
  assert.deepEqual(got.removed, [['50%', '75%', '100%*', '125%', '150%', '200%'], 1]);
  assert.deepEqual(got.clamped, [['200%*'], 2]);
  assert.deepEqual(got.low, ['50%*', 0.5]);
  assert.deepEqual(got.near, [['125%*'], 6]);
  assert.deepEqual(got.text, [1, ['100%*']]);
  assert.deepEqual(got.end, ['191%*', '200%']);
});

test('the zoom is the window\'s: kept across sheets and mounts, never a change', async () => {
  const got = await run((app, h) => {
    h.change('zoom-level', '1.5');
    const other = app.doc.book.add('Other');
    app.doc.dirty = false;
    app.doc.book.activate(other.id); app.mount();
    const out = { other: app.grid.zoom, list: h.$('zoom-level').value };
    app.doc.book.activate(app.doc.book.sheets[0].id); app.mount();
    out.back = app.grid.zoom;
    h.change('chk-gridlines', false);
    out.dirty = app.doc.dirty;
    out.layout = app.sheet().layout == null || !('zoom' in app.sheet().layout);
    h.change('chk-gridlines', true);
    return out;
  });
  assert.deepEqual(got, { other: 1.5, list: '1.5', back: 1.5, dirty: false, layout: true });
});
