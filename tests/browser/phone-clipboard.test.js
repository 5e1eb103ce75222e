'use strict';
// Copy and Paste through the stand-in phone host's clipboard at 390 x 844.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');
const { phoneHost, PHONE, PHONE_VIEW, real } = require('./phone-host.js');

async function open(t, host = {}) {
  const opened = await openPage({ viewport: PHONE_VIEW, context: PHONE, scripts: [phoneHost(host)] });
  t.after(opened.close);
  await opened.page.waitForFunction(() => !!window.SHEET_APP && document.body.classList.contains('is-ready'));
  return opened;
}

// Types entries into cells, copies a range with the page's own copy, and
// pastes with the Paste button elsewhere.
const PREPARE = () => {
  const g = SHEET_APP.grid();
  for (const [c, r, v] of [[1, 1, '2'], [2, 1, '=B2*10'], [1, 2, '3'], [2, 2, '=B3*10']]) {
    g.select(c, r); g.beginEdit(c, r); g.editor.value = v; g.commitEdit();
  }
  g.select(1, 1); g.extendTo(1, 1);
  document.getElementById('btn-bold').click();
  g.select(1, 1); g.extendTo(2, 2);
  g.focusHost();
  document.execCommand('copy');
};

const pasteAt = (page, c, r) => page.evaluate(([c, r]) => new Promise((resolve) => {
  const g = SHEET_APP.grid();
  g.select(c, r);
  document.getElementById('btn-paste').click();
  setTimeout(() => {
    resolve({
      src: [g.cells.src(c, r), g.cells.src(c + 1, r), g.cells.src(c, r + 1), g.cells.src(c + 1, r + 1)],
      bold: !!(g.look(c, r) || {}).b,
    });
  }, 300);
}), [c, r]);

test('a copy goes to the host; Paste brings back formulas and looks while the text is the page\'s own', async (t) => {
  const { page, errors } = await open(t);
  await page.evaluate(PREPARE);
  const host = await page.evaluate(() => ({ text: __phoneHost.clipboard, writes: __phoneHost.calls.filter((c) => c.cmd === 'clipboard_write').length }));
  assert.equal(host.writes, 1);
  assert.match(host.text, /^2\t20\r?\n3\t30/);
  const own = await pasteAt(page, 4, 5);
  assert.deepEqual([own.src, own.bold], [['2', '=E6*10', '3', '=E7*10'], true]);

  // The host gives the same text back with CR LF: still the page's own copy.
  await page.evaluate(() => { __phoneHost.clipboard = __phoneHost.clipboard.replace(/\r?\n/g, '\r\n'); });
  const crlf = await pasteAt(page, 4, 9);
  assert.deepEqual([crlf.src, crlf.bold], [['2', '=E10*10', '3', '=E11*10'], true]);

  // Another app's text pastes as plain text.
  await page.evaluate(() => { __phoneHost.clipboard = '7\t8'; });
  const plain = await pasteAt(page, 4, 13);
  assert.deepEqual([plain.src, plain.bold], [['7', '8', '', ''], false]);
  assert.deepEqual(real(errors), []);
});

test('an empty or failing host clipboard pastes nothing', async (t) => {
  const { page, errors } = await open(t);
  const cases = [
    ['empty', () => { __phoneHost.clipboard = ''; }],
    ['null', () => { __phoneHost.clipboard = null; }],
    ['refused', () => { __phoneHost.refuse.clipboard_read = 'no clipboard'; }],
  ];
  for (const [name, set] of cases) {
    await page.evaluate(set);
    const got = await page.evaluate(async () => [await QiroPhoneClipboard.paste(document), SHEET_APP.grid().cells.src(0, 0)]);
    assert.deepEqual(got, [false, ''], name);
  }
  // The Paste button says so.
  const noted = await page.evaluate(() => new Promise((resolve) => {
    document.getElementById('btn-paste').click();
    setTimeout(() => resolve(document.body.textContent.includes('There is nothing on the clipboard to paste')), 300);
  }));
  assert.equal(noted, true);
  assert.deepEqual(real(errors), []);
});

test('flavours, same and the selected text with its inline markup', async (t) => {
  const { page, errors } = await open(t);
  const got = await page.evaluate(() => {
    const P = QiroPhoneClipboard;
    const out = { same: [P.same('a\nb', 'a\r\nb'), P.same('a\rb', 'a\nb'), P.same('a', 'b'), P.same(null, null)] };
    const p = document.createElement('p');
    p.innerHTML = 'x <b>bold <i>word</i> run</b> y';
    document.body.appendChild(p);
    const range = document.createRange();
    range.selectNodeContents(p.querySelector('i'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    const fake = { clipboardData: { getData: () => '' } };
    P.onCopy(fake, document);
    out.flavours = P.flavours('word');
    out.other = P.flavours('other');
    out.watched = document.__qiroPhoneClipboard;
    p.remove();
    return out;
  });
  assert.deepEqual(got, {
    same: [true, true, false, false],
    flavours: { text: 'word', html: '<b><i>word</i></b>' },
    other: { text: 'other' },
    watched: true,
  });
  assert.deepEqual(real(errors), []);
});

test('a desktop page has no phone clipboard road', async (t) => {
  const { page, errors, close } = await openPage({ viewport: PHONE_VIEW });
  t.after(close);
  await page.waitForFunction(() => !!window.SHEET_APP);
  assert.deepEqual(await page.evaluate(() => [QiroPhoneClipboard.active(), !!document.__qiroPhoneClipboard]), [false, false]);
  assert.deepEqual(real(errors), []);
});
