'use strict';
// The changed-file bar's controller over a stand-in host: the commands it
// sends, the bar states it draws and the answers of its save check.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');

const W = loadPage('shell/file-watch')['shell/file-watch'];
const settle = () => new Promise((r) => setImmediate(r));

// Documents by id: {name, dirty, reload (what its promise answers, or
// 'fail'), saveCopy, cannotSave}; a document taken out of `open` is closed.
function world(docs, opts) {
  const o = opts || {};
  const sent = [];
  const drawn = [];
  const marked = [];
  const reloads = [];
  const asked = [];
  const open = new Map(Object.entries(docs));
  const handle = (id) => {
    const book = open.get(id);
    if (!book) return null;
    const h = {
      name: book.name || id,
      dirty: () => !!book.dirty,
      markDirty: () => { marked.push(id); book.dirty = true; },
      reload: () => {
        reloads.push(id);
        if (book.reload === 'fail') return Promise.reject(new Error('unreadable'));
        return Promise.resolve(book.reload === undefined ? true : book.reload);
      },
    };
    if (book.cannotSave) h.cannotSave = true;
    if (book.saveCopy) h.saveCopy = () => { sent.push(['saveCopy', id]); return Promise.resolve(true); };
    return h;
  };
  const invoke = (name, args) => {
    sent.push([name, args.id]);
    if (o.failing) return Promise.reject(new Error('no host'));
    return Promise.resolve(null);
  };
  const ctl = W.controller({
    invoke,
    doc: handle,
    ids: o.ids,
    draw: (s) => drawn.push(s && { id: s.id, change: s.change, text: s.text, actions: s.actions.map((a) => a.action) }),
    confirm: (name) => { asked.push(name); return Promise.resolve(o.yes); },
  });
  const shown = () => drawn[drawn.length - 1] || null;
  return { ctl, sent, drawn, marked, reloads, asked, open, shown };
}

test('the bar\'s text and buttons for each kind of change', () => {
  const cases = [
    // change, handle, text, actions
    ['removed', { name: 'Book.wbkq' }, '“Book.wbkq” was deleted or moved. Your version is still open; Save writes it back.', [['dismiss', 'OK']]],
    ['removed', { name: 'Book.wbkq', cannotSave: true }, '“Book.wbkq” was deleted or moved. This window shows what it has already read.', [['dismiss', 'OK']]],
    ['changed', { name: 'a.xlsx', dirty: () => false, saveCopy() {} }, '“a.xlsx” was changed by another program.',
      [['reload', 'Reload'], ['keep', 'Keep this version']]],
    ['changed', { name: 'a.xlsx', dirty: () => true }, '“a.xlsx” was changed by another program. Reload discards your unsaved changes.',
      [['reload', 'Reload'], ['keep', 'Keep this version']]],
    ['changed', { name: 'a.xlsx', dirty: () => true, saveCopy() {} }, '“a.xlsx” was changed by another program. Reload discards your unsaved changes.',
      [['reload', 'Reload'], ['keep', 'Keep this version'], ['copy', 'Save a copy…']]],
    // A handle whose dirty test breaks counts as clean.
    ['changed', { name: 'b', dirty: () => { throw new Error('x'); } }, '“b” was changed by another program.',
      [['reload', 'Reload'], ['keep', 'Keep this version']]],
  ];
  for (const [change, doc, text, actions] of cases) {
    const got = W.describe(change, doc);
    assert.equal(got.text, text);
    assert.deepEqual(got.actions.map((a) => [a.action, a.label]), actions);
  }
});

test('each answer: what the host is told, what the document does, whether the question comes back', async () => {
  const cases = [
    // action, document, host calls after the answer, marked unsaved, reloads, question afterwards
    ['reload', {}, [['file_keep', 'p']], [], ['p'], null],
    ['reload', { reload: false }, [['file_keep', 'p']], [], ['p'], 'changed'],
    ['reload', { reload: 'fail' }, [['file_keep', 'p']], [], ['p'], 'changed'],
    ['keep', {}, [['file_keep', 'p']], ['p'], [], null],
    ['copy', { saveCopy: true, dirty: true }, [['saveCopy', 'p']], [], [], null],
    ['dismiss', {}, [], [], [], null],
  ];
  for (const [action, doc, calls, marked, reloads, after] of cases) {
    const w = world({ p: Object.assign({}, doc) });
    w.ctl.changed('p', 'changed');
    assert.equal(w.shown().id, 'p');
    await w.ctl.answer(action);
    await settle();
    assert.deepEqual(w.sent, calls, action);
    assert.deepEqual(w.marked, marked, action);
    assert.deepEqual(w.reloads, reloads, action);
    assert.equal(w.ctl.current && w.ctl.current.change, after, action);
    assert.equal(w.shown() && w.shown().change, after, action);
  }
});

test('a deleted file is unsaved at once, OK only closes the notice, and a later save writes it back without asking', async () => {
  const w = world({ p: {} });
  w.ctl.changed('p', 'removed');
  assert.deepEqual(w.marked, ['p']);
  assert.deepEqual(w.shown().actions, ['dismiss']);
  await w.ctl.answer('dismiss');
  assert.equal(w.shown(), null);
  assert.deepEqual(w.sent, []);
  w.ctl.changed('p', 'removed');
  assert.equal(await w.ctl.beforeSave('p'), true);
  assert.deepEqual(w.asked, []);
});

test('a second change to the file on screen updates the one question in place', () => {
  const w = world({ p: {}, q: {} });
  w.ctl.changed('p', 'changed');
  w.ctl.changed('q', 'changed');
  w.ctl.changed('p', 'changed');
  w.ctl.changed('p', 'removed');
  assert.deepEqual([...w.ctl.pending], [['p', 'removed'], ['q', 'changed']]);
  assert.deepEqual(w.drawn.map((s) => s && s.id + ' ' + s.change), ['p changed', 'p changed', 'p removed']);
});

test('changes to two documents are asked oldest first, and one closed before its turn is skipped', async () => {
  const w = world({ a: {}, b: {}, c: {} });
  for (const id of ['a', 'b', 'c']) w.ctl.changed(id, 'changed');
  assert.equal(w.shown().id, 'a');
  w.open.delete('b');
  await w.ctl.answer('dismiss');
  assert.equal(w.shown().id, 'c');
  assert.deepEqual([...w.ctl.pending.keys()], ['c']);
  await w.ctl.answer('keep');
  assert.equal(w.shown(), null);
  assert.equal(w.ctl.current, null);
});

test('what the controller ignores: other ids, other changes, payload fields of the wrong kind, answers with no question', async () => {
  const w = world({ p: {} });
  for (const [id, change] of [['other', 'changed'], ['p', 'renamed'], ['p', undefined], [undefined, 'changed'], [{}, 'removed']]) {
    w.ctl.changed(id, change);
  }
  await w.ctl.answer('keep');
  assert.deepEqual(w.drawn, []);
  assert.deepEqual(w.sent, []);
  assert.deepEqual(w.marked, []);
  assert.equal(w.ctl.pending.size, 0);
});

test('the save check: pending change, removal, no change, the answer No and Yes', async () => {
  const cases = [
    // what arrived, confirm answers, save goes ahead, asked, host calls, question left
    [null, undefined, true, [], [], null],
    ['removed', undefined, true, [], [], 'removed'],
    ['changed', false, false, ['Book.wbkq'], [], 'changed'],
    ['changed', undefined, false, ['Book.wbkq'], [], 'changed'],
    ['changed', true, true, ['Book.wbkq'], [['file_keep', 'p']], null],
  ];
  for (const [change, yes, go, asked, calls, left] of cases) {
    const w = world({ p: { name: 'Book.wbkq' } }, { yes });
    if (change) w.ctl.changed('p', change);
    assert.equal(await w.ctl.beforeSave('p'), go, String(change) + ' ' + yes);
    assert.deepEqual(w.asked, asked);
    assert.deepEqual(w.sent, calls);
    assert.equal(w.ctl.current && w.ctl.current.change, left);
    assert.equal(w.shown() && w.shown().change, left);
  }
});

test('a reload that reads nothing puts the question back, and the next save still asks', async () => {
  const w = world({ p: { name: 'x.xlsx', reload: false } }, { yes: false });
  w.ctl.changed('p', 'changed');
  await w.ctl.answer('reload');
  assert.equal(w.shown().id, 'p');
  assert.equal(await w.ctl.beforeSave('p'), false);
  assert.deepEqual(w.asked, ['x.xlsx']);
});

test('a change arriving during a reload is the newer question and stays', async () => {
  const drawn = [];
  let finish;
  const ctl = W.controller({
    invoke: () => Promise.resolve(),
    doc: (id) => (id === 'p' ? { name: 'p', dirty: () => false, markDirty() {}, reload: () => new Promise((r) => { finish = r; }) } : null),
    draw: (s) => drawn.push(s && s.change),
  });
  ctl.changed('p', 'changed');
  const answered = ctl.answer('reload');
  await settle();
  ctl.changed('p', 'removed');
  finish(false);
  await answered;
  assert.deepEqual([...ctl.pending], [['p', 'removed']]);
  assert.equal(ctl.current.change, 'removed');
  assert.deepEqual(drawn, ['changed', null, 'removed']);
});

test('track: the same id sends nothing, a new one moves the watch and forgets the old question, null watches nothing', () => {
  const w = world({ a: {}, b: {} });
  w.ctl.track('a');
  w.ctl.track('a');
  w.ctl.changed('a', 'changed');
  w.ctl.track('b');
  assert.equal(w.shown(), null);
  assert.equal(w.ctl.pending.size, 0);
  w.ctl.track(null);
  w.ctl.track(undefined);
  assert.deepEqual(w.sent, [['file_watch', 'a'], ['file_unwatch', 'a'], ['file_watch', 'b'], ['file_unwatch', 'b']]);
});

test('checkAll asks about the tracked file, or every id the window has open', () => {
  const one = world({ a: {} });
  one.ctl.checkAll();
  assert.deepEqual(one.sent, []);
  one.ctl.track('a');
  one.ctl.checkAll();
  assert.deepEqual(one.sent.slice(1), [['file_check', 'a']]);
  const many = world({ a: {}, b: {} }, { ids: () => ['a', 'b'] });
  many.ctl.checkAll();
  assert.deepEqual(many.sent, [['file_check', 'a'], ['file_check', 'b']]);
});

test('a failing host changes nothing the person sees', async () => {
  const w = world({ p: {} }, { failing: true, yes: true });
  w.ctl.track('p');
  w.ctl.checkAll();
  w.ctl.changed('p', 'changed');
  await w.ctl.answer('keep');
  assert.deepEqual(w.marked, ['p']);
  w.ctl.changed('p', 'changed');
  assert.equal(await w.ctl.beforeSave('p'), true);
  assert.equal(w.shown(), null);
  // A host function that throws outright is the same.
  const ctl = W.controller({ invoke: () => { throw new Error('gone'); }, doc: () => ({ name: 'p', markDirty() {} }) });
  ctl.track('p');
  ctl.checkAll();
  ctl.changed('p', 'changed');
  await ctl.answer('keep');
  assert.equal(ctl.current, null);
});
