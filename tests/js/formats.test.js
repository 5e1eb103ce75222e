'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page.js');
const dom = require('../fixtures/xlsx-page/dom.js');

loadPage('shell/close-guard', 'shell/formats', 'formats-sheet');
const F = globalThis.QiroFormats;
const tick = () => new Promise((r) => setImmediate(r));

// A word-processing app with its own format, a usable one with a table and one still to come.
function registerWord(known) {
  F.register('vadoredo', {
    formats: [
      { id: 'vdoc', label: 'VadoRedo document', ext: 'vdoc', own: true },
      {
        id: 'docx', label: 'Word document', ext: 'docx', capabilities: {
          features: [
            { id: 'bold', label: 'Bold', state: 'carried' },
            { id: 'marks', label: 'Highlights', state: 'writer-gap', reason: 'Highlights are not written into Word files yet.', detect: 'span.mark' },
            { id: 'columns', label: 'Columns', state: 'format-limit', reason: 'Word has no such columns.', detect: '[style*="column-count:"]', spec: 'ISO 29500 17.6.4', negativeControl: 'word-refuses-columns' },
            { id: 'fields', label: 'Fields', state: 'unverified', note: 'whether Word updates them', detect: '[data-field]' },
            { id: 'count', label: 'Counted thing', state: 'format-limit', reason: 'Not there.', detect: 'fact:things', spec: 's', negativeControl: 'n' },
          ],
        },
      },
      { id: 'odt', label: 'OpenDocument text', ext: 'odt', status: 'coming' },
    ],
    known: known,
  });
}

function setup(known) {
  F._reset();
  globalThis.SheetFormatsEntry.register(F);
  registerWord(known);
}

test('registration refuses faults and stores nothing of a failed one', () => {
  F._reset();
  const own = { id: 'o', label: 'Own', ext: 'own', own: true };
  const cases = [
    [{ formats: [] }, 'register(app, { formats: [...] }) needs at least the suite\'s own format'],
    [{ formats: [{ id: 'x', label: 'X', ext: 'x' }] }, 'the first format of app must be the suite\'s own'],
    [{ formats: [own, { id: 'x', label: 'X' }] }, 'a format needs id, label and ext'],
    [{ formats: [own, own] }, 'format o is registered twice for app'],
    [{ formats: [own, { id: 'x', label: 'X', ext: 'x', capabilities: {} }] }, 'capabilities of app/x: no features list'],
  ];
  for (const [spec, message] of cases) assert.throws(() => F.register('app', spec), { message });
  assert.deepEqual(F.formatsFor('app'), []);
});

test('validateTable names each problem of a row', () => {
  // [row, problems]
  const rows = [
    [{ id: 'a', label: '' }, ['a feature has no id or label']],
    [{ id: 'a', label: 'A', state: 'maybe' }, ['a has state "maybe"']],
    [{ id: 'a', label: 'A', state: 'unverified' }, [
      'a is unverified and says what is not known (note)',
      'a is unverified and says neither how a document using it is found (detect) nor why it cannot be (undetectable)']],
    [{ id: 'a', label: 'A', state: 'writer-gap', detect: 'p' }, ['a is not carried and gives no reason']],
    [{ id: 'a', label: 'A', state: 'writer-gap', detect: 'p', reason: 'Word cannot hold it.' }, ['a is a writer gap and its reason says the format cannot hold it']],
    [{ id: 'a', label: 'A', state: 'writer-gap', detect: 'p', reason: 'It is not written yet.' }, []],
    [{ id: 'a', label: 'A', state: 'format-limit', detect: 'p', reason: 'No.' }, ['a is a format limit with no spec citation', 'a is a format limit with no negative control']],
    [{ id: 'a', label: 'A', state: 'format-limit', reason: 'No.', spec: 's', negativeControl: 'n' }, ['a is not carried and says neither how a document using it is found (detect) nor why it cannot be (undetectable)']],
  ];
  for (const [row, problems] of rows) assert.deepEqual(F.validateTable({ features: [row] }), problems, JSON.stringify(row));
  assert.deepEqual(F.validateTable({ features: [{ id: 'a', label: 'A', state: 'carried' }, { id: 'a', label: 'B', state: 'carried' }] }), ['a appears twice']);
});

test('queries: labels, paths, states and reasons', () => {
  setup();
  assert.equal(F.label('qirosheet', 'xlsx'), 'Excel workbook (.xlsx)');
  assert.equal(F.label('qirosheet', 'nope'), 'nope');
  assert.equal(F.label('qirosheet', null), '');
  assert.equal(F.ownFormat('qirosheet').id, 'wbkq');
  assert.equal(F.formatInfo('vadoredo', 'vdoc').short, 'VadoRedo document');
  // [path, format]
  for (const [p, id] of [['a/b.DOCX', 'docx'], ['x.xlsx', 'xlsx'], ['noext', null], ['a.pdf', null], ['a.odt', 'odt'], ['a.docx.', null]]) {
    assert.equal(F.fromPath(p.endsWith('xlsx') ? 'qirosheet' : 'vadoredo', p), id, p);
  }
  assert.equal(F.state('vadoredo', 'vdoc', 'anything'), 'carried');
  assert.equal(F.state('vadoredo', 'docx', 'nope'), 'unknown');
  assert.equal(F.blockedReason('vadoredo', 'docx', 'nope'), 'This control is not in the Word document (.docx) feature list yet.');
  assert.equal(F.blockedReason('vadoredo', 'docx', 'fields'), false);
  assert.equal(F.blockedReason('vadoredo', 'docx', 'marks'), 'Highlights are not written into Word files yet.');
  assert.deepEqual(F.unknownFeatures('vadoredo', 'docx', ['bold', 'nope']), ['nope']);
  const calls = [];
  assert.equal(F.allow('vadoredo', 'docx', 'bold', () => calls.push('x')), true);
  assert.equal(F.allow('vadoredo', 'docx', 'marks', (r, id) => calls.push(id)), false);
  F.onBlocked((r, id) => calls.push('default ' + id));
  assert.equal(F.allow('vadoredo', 'docx', 'columns'), false);
  assert.deepEqual(calls, ['marks', 'default columns']);
});

test('apply blocks and restores controls exactly as they were', () => {
  setup();
  globalThis.MutationObserver = dom.MutationObserver;
  const doc = new dom.Document();
  const scope = dom.make(doc, ['div', {},
    ['button', { 'data-feature': 'marks', title: 'Mark text', 'aria-describedby': 'own-help' }],
    ['button', { 'data-feature': 'columns', disabled: '' }],
    ['div', { 'data-feature': 'marks', role: 'menuitem' }],
    ['button', { 'data-feature': 'misspelt' }],
    ['button', { 'data-feature': 'bold' }]]);
  doc.body.appendChild(scope);
  const [own, disabled, item, misspelt, bold] = scope.children;
  let res = F.apply(scope, 'vadoredo', 'docx');
  res = F.apply(scope, 'vadoredo', 'docx');
  assert.deepEqual(res, { blocked: 4, unknown: ['misspelt'] });
  assert.equal(own.title, 'Highlights are not written into Word files yet.');
  assert.equal(own.getAttribute('aria-disabled'), 'true');
  assert.equal(own.disabled, true);
  assert.ok(own.classList.contains('qo-format-blocked'));
  const reason = doc.body.querySelector('#' + own.getAttribute('aria-describedby'));
  assert.equal(reason.textContent, 'Highlights are not written into Word files yet.');
  assert.ok(reason.classList.contains('qo-visually-hidden'));
  assert.equal(item.disabled, false);
  assert.equal(bold.hasAttribute('data-format-blocked'), false);
  assert.equal(misspelt.title, 'This control is not in the Word document (.docx) feature list yet.');

  F.apply(scope, 'vadoredo', 'vdoc');
  assert.equal(own.title, 'Mark text');
  assert.equal(own.getAttribute('aria-describedby'), 'own-help');
  assert.equal(own.disabled, false);
  assert.equal(own.hasAttribute('aria-disabled'), false);
  assert.equal(disabled.disabled, true, 'a control the application disabled stays disabled');
  assert.equal(misspelt.hasAttribute('title'), false);
  assert.equal(item.hasAttribute('aria-describedby'), false);
  assert.deepEqual(own.attributes.map((a) => a.name).filter((n) => n.startsWith('data-format')), []);
});

test('the guard swallows presses on blocked controls and keeps them disabled', async () => {
  setup();
  globalThis.MutationObserver = dom.MutationObserver;
  const doc = new dom.Document();
  const scope = dom.make(doc, ['div', {}, ['div', { 'data-feature': 'marks' }, ['span', {}, 'Mark']], ['button', { 'data-feature': 'columns' }]]);
  doc.body.appendChild(scope);
  const [item, button] = scope.children;
  const heard = [];
  F.apply(scope, 'vadoredo', 'docx', { onBlocked: (reason, id) => heard.push([reason, id]) });
  let own = 0;
  item.addEventListener('click', () => { own++; });
  item.children[0].click();
  const key = dom.makeEvent('keydown', { key: 'Enter' });
  item.dispatchEvent(key);
  assert.equal(own, 0);
  assert.equal(key.defaultPrevented, true);
  assert.deepEqual(heard, [['Highlights are not written into Word files yet.', 'marks']]);
  button.disabled = false;
  await tick();
  assert.equal(button.disabled, true, 'the application cannot clear a blocked control\'s disabled');
  F.apply(scope, 'vadoredo', 'vdoc');
  assert.equal(button.disabled, false);
});

test('watch blocks controls drawn later by the format then in force', async () => {
  setup();
  globalThis.MutationObserver = dom.MutationObserver;
  const doc = new dom.Document();
  const scope = doc.createElement('div');
  doc.body.appendChild(scope);
  let format = 'docx';
  const stop = F.watch(scope, 'vadoredo', () => format);
  const group = dom.make(doc, ['div', {}, ['button', { 'data-feature': 'marks' }], ['button', { 'data-feature': 'bold' }]]);
  scope.appendChild(group);
  await tick();
  assert.equal(group.children[0].getAttribute('data-format-blocked'), '1');
  assert.equal(group.children[1].hasAttribute('data-format-blocked'), false);
  format = 'vdoc';
  const later = dom.make(doc, ['button', { 'data-feature': 'marks' }]);
  scope.appendChild(later);
  await tick();
  assert.equal(later.hasAttribute('data-format-blocked'), false);
  stop();
  assert.equal(typeof F.watch(null, 'vadoredo', () => 'docx'), 'function');
});

test('the search of a document, other content and the sentences', () => {
  setup({ tags: ['div', 'p', 'span', 'b'], classes: ['note'], attrs: ['id'], attrPrefixes: ['aria-'], styleProps: ['color', 'width@div'], ignoreInside: ['.raw'] });
  const doc = new dom.Document();
  const page = dom.make(doc, ['div', {},
    ['p', { style: 'column-count: 2; color: red; width: 3px; --x: 1' }, ['span', { class: 'mark note odd' }, 'x'], ['span', { class: 'mark' }]],
    ['p', { 'data-field': 'page', 'aria-label': 'x', onclick: 'y' }, ['font', {}, ['i', {}]]],
    ['div', { class: 'raw' }, ['blink', {}]]]);
  assert.deepEqual(F.findInDocument(page, 'vadoredo', 'docx', { things: 3 }).map((x) => [x.id, x.count]), [['marks', 2], ['columns', 1], ['count', 3]]);
  assert.deepEqual(F.notChecked([page], 'vadoredo', 'docx').map((x) => [x.id, x.count]), [['fields', 1]]);
  assert.deepEqual(F.findInDocument(page, 'vadoredo', 'vdoc'), []);
  assert.deepEqual(F.otherContent(page, 'vadoredo'), [
    { item: '<font>', count: 1 }, { item: '<i>', count: 1 }, { item: '<span> class odd', count: 1 }, { item: 'attribute onclick', count: 1 }, { item: 'style width', count: 1 },
  ]);
  assert.equal(F.otherContent(page, 'qirosheet').length, 0);

  const items = Array.from({ length: 11 }, (_, i) => ({ item: 'i' + i, count: i === 0 ? 2 : 1 }));
  assert.equal(F.otherSentence(items), 'This document has formatting VadoRedo does not make, from a paste, an import or a template: ' +
    'i0 (2), i1, i2, i3, i4, i5, i6, i7, and 3 more. Word may show those parts differently, so look them over in Word after saving.');
  assert.equal(F.notCheckedSentence([{ label: 'Fields', count: 2 }]), 'VadoRedo has not checked what Word keeps of: fields (2).');
  assert.deepEqual(F.lossSentences([{ label: 'Macro project', count: 1, reason: 'A macro project is written only to a macro-enabled .xlsm file.' }]),
    ['Macro project: A macro project is written only to a macro-enabled .xlsm file, so it would be left out.']);
  const pics = Array.from({ length: 6 }, (_, i) => ({ n: i + 1, alt: i ? '' : 'Logo', left: 'it is an SVG', detail: i ? 'x' : '', where: 'on page 1' }));
  assert.deepEqual(F.leftOutSentences(pics).slice(0, 2), [
    'Picture 1 (Logo) will not be in the Word file: it is an SVG. It is on page 1.',
    'Picture 2 will not be in the Word file: it is an SVG (x). It is on page 1.']);
  assert.equal(F.leftOutSentences(pics)[5], '1 more pictures will not be in the Word file either.');
});

test('the loss notice asks first and answers by its buttons', async () => {
  setup();
  const doc = new dom.Document();
  globalThis.document = doc;
  try {
    assert.equal(await F.confirmLoss({ losses: [] }), 'go');
    assert.equal(doc.body.children.length, 0);
    const losses = [{ id: 'x', label: 'Pictures', count: 2, reason: 'No place.', state: 'format-limit' }];
    const answer = F.confirmLoss({ intent: 'save', losses, fileLabel: 'Excel file', offerCopy: true });
    const dlg = doc.body.querySelector('dialog');
    assert.ok(dlg.open);
    assert.equal(dlg.querySelector('#qo-format-loss-title').textContent, 'Before this replaces the Excel file');
    assert.equal(dlg.querySelector('li').textContent, 'Pictures (2): No place, so it would be left out.');
    assert.deepEqual(dlg.querySelectorAll('button').map((b) => b.textContent), ['Save as another file', 'Save over it', 'Cancel']);
    assert.equal(doc.activeElement, dlg.querySelector('button'));
    dlg.querySelector('.qo-close-guard-save').click();
    assert.equal(await answer, 'copy');
    assert.equal(doc.body.querySelector('dialog'), null);
    const change = F.confirmLoss({ losses, targetLabel: 'an Excel workbook', sentences: ['One.'] });
    const d2 = doc.body.querySelector('dialog');
    assert.equal(d2.querySelector('p').textContent, 'Saved as an Excel workbook, about what goes in:');
    assert.deepEqual(d2.querySelectorAll('button').map((b) => b.textContent), ['Continue', 'Cancel']);
    d2.dispatchEvent(dom.makeEvent('cancel'));
    assert.equal(await change, 'cancel');
    F.setPrompt((req) => (req.intent === 'change' ? 'go' : 'cancel'));
    assert.equal(await F.confirmLoss({ losses }), 'go');
    assert.equal(F.lossTitle({}), 'Before the format changes');
  } finally {
    delete globalThis.document;
  }
});

test('the tracker, the direct-change switch and Save', () => {
  setup();
  assert.throws(() => F.track('qirosheet', 'pdf'), { message: 'unknown format pdf for qirosheet' });
  const heard = [];
  const t = F.track('qirosheet', 'wbkq', { onChange: (n, p, via) => heard.push([n, p, via]) });
  t.set('xlsx');
  t.set('xlsx');
  t.markEdited();
  assert.throws(() => t.set('wbkq'), { message: 'the format is set before the first edit; use convert() after it' });
  assert.throws(() => t.convert('wbkq'), { message: 'a format change on a document with content goes through Save as' });
  assert.throws(() => t.convert('wbkq', 'menu'));
  t.convert('wbkq', 'save-as');
  F.allowDirectChange(true);
  t.convert('xlsx');
  F.allowDirectChange(false);
  t.reset('wbkq');
  assert.equal(t.edited(), false);
  t.set('xlsx');
  assert.deepEqual(heard, [['xlsx', 'wbkq', 'set'], ['wbkq', 'xlsx', 'save-as'], ['xlsx', 'wbkq', 'direct'], ['wbkq', 'xlsx', 'reset'], ['xlsx', 'wbkq', 'set']]);

  const doc = new dom.Document();
  const el = doc.createElement('span');
  const unbind = F.bindLabel(el, 'qirosheet', t);
  assert.equal(el.textContent, 'Excel workbook (.xlsx)');
  t.reset('wbkq');
  assert.equal(el.textContent, 'QiroSheet workbook (.wbkq)');
  unbind();

  assert.deepEqual(F.routeSave({ app: 'vadoredo', format: 'docx' }), { action: 'pick', format: 'docx', extensions: ['docx', 'vdoc'] });
  assert.deepEqual(F.routeSave({ app: 'qirosheet', format: 'xlsx', path: '/a.xlsx' }), { action: 'write', path: '/a.xlsx', format: 'xlsx' });
  assert.equal(F.routeSave({ app: 'qirosheet', format: 'xlsx', path: '/a.xlsx', saveAs: true }).action, 'pick');
  assert.throws(() => F.routeSave({ app: 'qirosheet', format: 'odt' }), { message: 'unknown format odt for qirosheet' });
});

test('the picker', () => {
  setup();
  const doc = new dom.Document();
  const box = dom.make(doc, ['div', {}, ['p', {}, 'old']]);
  const chosen = [];
  const picker = F.mountPicker(box, { app: 'vadoredo', onChoose: (id) => chosen.push(id) });
  assert.equal(box.getAttribute('role'), 'radiogroup');
  assert.equal(box.getAttribute('aria-label'), 'Document format');
  const cards = box.children;
  assert.deepEqual(cards.map((c) => [c.getAttribute('data-format'), c.getAttribute('aria-checked')]), [['vdoc', 'true'], ['docx', 'false'], ['odt', 'false']]);
  assert.equal(cards[2].disabled, true);
  assert.equal(cards[2].title, F.COMING_REASON);
  assert.ok(cards[2].textContent.includes(F.COMING_REASON));
  cards[1].click();
  assert.equal(picker.selected, 'docx');
  assert.ok(cards[1].classList.contains('selected'));
  assert.deepEqual(chosen, ['docx']);
  picker.select('vdoc');
  assert.equal(cards[0].getAttribute('aria-checked'), 'true');
});
