'use strict';
// Protection, hidden sheets and notes in the real program, by real clicks
// and keys: Protect sheet from the tab's menu, typing refused, Unprotect;
// sheets with a salted SHA-512 verifier of 100,000 rounds and a SHA-256 one
// unprotected by the right password and kept by a wrong one (the SHA-256
// rounds go through WebKit's digest under qiro://); hiding and showing
// sheets; a note written and deleted. The unprotect box is saved as a
// picture to look at. The driver types lower-case ASCII only.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const path = require('node:path');
const { start } = require('./harness.js');
const { until, sleep, SHOTS } = require('./page-wait.js');
const { pointer, middle, click, clickMenuItem } = require('./clicks.js');

function salted(alg, name, spins, password) {
  const salt = crypto.randomBytes(16);
  let hash = crypto.createHash(alg).update(Buffer.concat([salt, Buffer.from(password, 'utf16le')])).digest();
  for (let i = 0; i < spins; i++) {
    const n = Buffer.alloc(4);
    n.writeUInt32LE(i);
    hash = crypto.createHash(alg).update(Buffer.concat([hash, n])).digest();
  }
  return { algorithmName: name, saltValue: salt.toString('base64'), spinCount: String(spins), hashValue: hash.toString('base64') };
}

const NOTE = 'return document.getElementById("s-note").textContent';

async function tabMenu(app, name, label) {
  const at = await middle(app, `.sheet-tab[data-id="${await app.evalInPage('return String(SHEET_APP.doc.book.sheets.find((s) => s.name === arguments[0]).id)', [name])}"]`);
  await pointer(app, at.x, at.y, 2);
  await clickMenuItem(app, label);
}

test('protecting, unprotecting with passwords, hiding sheets and notes in the real program', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  await until(app, 'return !!(window.SHEET_APP && SHEET_APP.grid() && window.ContextMenu)', 60000);

  // Protect sheet, then a typed entry is refused.
  await tabMenu(app, 'Sheet1', 'Protect');
  assert.equal(await until(app, NOTE), 'protected Sheet1 with no password; every cell is locked until it is unprotected');
  const b2 = await app.evalInPage(`const g = SHEET_APP.grid(), n = g.port.getBoundingClientRect();
    return { x: n.left + g.colSizes.start(1) + 20, y: n.top + g.rowSizes.start(1) + 10 };`);
  await pointer(app, b2.x, b2.y);
  await app.sendKeys('42\uE007');
  assert.equal(await until(app, `const t = document.getElementById("s-note").textContent; return t.startsWith("This cell") && t`),
    'This cell is locked and the sheet is protected. Right-click the sheet\'s tab and choose Unprotect sheet to change it.');
  assert.equal(await app.evalInPage('return SHEET_APP.grid().cells.src(1, 1)'), '');
  await tabMenu(app, 'Sheet1', 'Unprotect');
  assert.equal(await until(app, 'return !SHEET_APP.doc.book.active().keep.protect && document.getElementById("s-note").textContent'), 'unprotected Sheet1');

  // Two sheets protected in Excel's salted way.
  await app.evalInPage(`const [a, b] = arguments; const book = SHEET_APP.doc.book;
    const add = (name, p) => { const s = book.add(name); s.keep = { merges: [], page: null, protect: p }; };
    add('Strong', a); add('Plain', b); QiroSheet.app.tabs.render(); return 1`,
  [salted('sha512', 'SHA-512', 100000, 'gate shut'), salted('sha256', 'SHA-256', 100000, 'gate shut')]);
  for (const name of ['Strong', 'Plain']) {
    await tabMenu(app, name, 'Unprotect');
    await until(app, 'return !document.getElementById("unprotect-box").hidden && document.activeElement.id === "unprotect-pw"', 5000);
    await app.sendKeys('gate open\uE007');
    assert.equal(await until(app, 'const t = document.getElementById("unprotect-msg").textContent; return t !== "Checking\\u2026" && t', 60000), 'That is not the password.', name);
    if (name === 'Strong') {
      await sleep(200);
      await app.screenshot(path.join(SHOTS, 'editing-protect-unprotect-box.png'));
    }
    // The wrong password is selected, so typing replaces it.
    await app.sendKeys('gate shut\uE007');
    assert.equal(await until(app, 'return document.getElementById("unprotect-box").hidden && document.getElementById("s-note").textContent', 60000), 'unprotected ' + name);
    assert.equal(await app.evalInPage('return SHEET_APP.doc.book.sheets.find((s) => s.name === arguments[0]).keep.protect', [name]), null);
  }

  // Hide a sheet, then show it again.
  await tabMenu(app, 'Strong', 'Hide');
  assert.match(await until(app, NOTE), /^hid Strong\. It is still in the workbook/);
  assert.deepEqual(await app.evalInPage('return Array.from(document.querySelectorAll(".sheet-tab-name"), (n) => n.textContent)'), ['Sheet1', 'Plain']);
  await tabMenu(app, 'Plain', 'Unhide');
  assert.equal(await until(app, NOTE), 'showed Strong');

  // A note, written in its dialog and deleted.
  await app.evalInPage('const g = SHEET_APP.grid(); g.select(2, 3); g.focusHost(); return 1');
  await pointer(app, ...Object.values(await middle(app, '.ribbon-tab[data-tab="insert"]')));
  await click(app, 'btn-note');
  await until(app, 'return document.getElementById("note-dialog").open && document.activeElement.id === "note-text"', 5000);
  assert.equal(await app.evalInPage('return document.getElementById("note-title").textContent + " / " + document.getElementById("note-where").textContent'), 'New note / Cell C4');
  await app.sendKeys('check the totals');
  await click(app, 'note-save');
  // The note carries the computer's user as its author when the host names one.
  const look = await until(app, 'return SHEET_APP.grid().cells.style(2, 3)');
  assert.equal(look.note.text, 'check the totals');
  assert.ok(look.note.author === undefined || (typeof look.note.author === 'string' && look.note.author !== ''), JSON.stringify(look));
  assert.equal(await app.evalInPage('return document.getElementById("btn-note").textContent.trim()'), 'Edit note');
  await click(app, 'btn-note-delete');
  assert.equal(await until(app, 'return SHEET_APP.grid().cells.style(2, 3) === null'), true);
});
