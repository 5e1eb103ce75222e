'use strict';
// Sheet protection: flags, locked cells and the password check, against the
// values of tests/fixtures/sheet-ops/protect.json (made by make-protect.py:
// openpyxl's legacy hash, hashlib's salted hashes, the flags of a workbook
// of the corpus).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { loadPage } = require('./helpers/page.js');

loadPage('sheet-protect');
const P = globalThis.SheetProtect;
const REF = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'sheet-ops', 'protect.json'), 'utf8'));

const ACTIONS = Object.keys(P.LOCKED_BY_DEFAULT);

// A platform digest that answers at once, for the long runs of rounds.
const fastSubtle = {
  digest: async (name, data) => {
    const h = crypto.createHash(name.replace('-', '').toLowerCase()).update(Buffer.from(data)).digest();
    return h.buffer.slice(h.byteOffset, h.byteOffset + h.length);
  },
};

test('flags: missing ones take their defaults, "0" allows, "1" locks, anything else is missing', () => {
  const open = ['objects', 'scenarios', 'selectLockedCells', 'selectUnlockedCells'];
  assert.deepEqual(ACTIONS.filter((a) => P.allows({}, a)).sort(), open.sort());
  assert.equal(ACTIONS.filter((a) => !P.allows({}, a)).length, 11);
  const rows = [
    // [protect, action, allowed]
    [null, 'insertRows', true],
    [undefined, 'formatCells', true],
    [{ insertRows: '0' }, 'insertRows', true],
    [{ objects: '1' }, 'objects', false],
    [{ sort: 'true' }, 'sort', false],
    [{ sort: 0 }, 'sort', false],
    [{ objects: 'yes' }, 'objects', true],
    [{ deleteRows: '' }, 'deleteRows', false],
  ];
  for (const [protect, action, allowed] of rows) assert.equal(P.allows(protect, action), allowed, JSON.stringify([protect, action]));
});

test('the flags of a workbook protected in Excel', () => {
  const flags = REF.issue_174;
  const allowed = ACTIONS.filter((a) => P.allows(flags, a));
  assert.deepEqual(allowed.sort(), ['autoFilter', 'deleteColumns', 'deleteRows', 'formatCells', 'formatColumns',
    'formatRows', 'insertColumns', 'insertHyperlinks', 'insertRows', 'objects', 'pivotTables', 'scenarios', 'sort']);
  assert.equal(P.allows(flags, 'selectLockedCells'), false);
  assert.equal(P.hasPassword(flags), false);
});

test('passwords and locked cells', () => {
  const rows = [
    // [protect, hasPassword]
    [null, false], [{}, false], [{ password: '' }, false], [{ password: 'CE4B' }, true],
    [{ hashValue: 'abc=' }, true], [{ hashValue: '', password: '' }, false],
  ];
  for (const [protect, has] of rows) assert.equal(P.hasPassword(protect), has, JSON.stringify(protect));
  assert.equal(P.locked(null, null), false);
  assert.equal(P.locked({}, null), true);
  assert.equal(P.locked({}, { b: true }), true);
  assert.equal(P.locked({}, { unlocked: true }), false);
  assert.equal(P.locked(null, { unlocked: false }), false);
});

test('legacy hashes match openpyxl, whatever case the file writes', async () => {
  for (const [text, hash] of REF.legacy) {
    const want = hash.padStart(4, '0');
    assert.equal(P.legacyHash(text), want, text);
    assert.equal(await P.check({ password: hash.toLowerCase() }, text), true, text);
    assert.equal(await P.check({ password: hash }, text + 'x'), false, text);
  }
});

test('SHA-384 and SHA-512 match Node across block boundaries', () => {
  for (const n of [0, 1, 55, 111, 112, 127, 128, 129, 239, 240, 256, 1000]) {
    const bytes = crypto.randomBytes(n);
    assert.equal(Buffer.from(P.sha512(bytes)).toString('hex'), crypto.createHash('sha512').update(bytes).digest('hex'), 'sha512 ' + n);
    assert.equal(Buffer.from(P.sha512(bytes, 48)).toString('hex'), crypto.createHash('sha384').update(bytes).digest('hex'), 'sha384 ' + n);
  }
  assert.equal(Buffer.from(P.sha512([0x61, 0x62, 0x63])).toString('hex').slice(0, 16), 'ddaf35a193617aba');
});

test('salted hashes match hashlib for the four algorithms', async () => {
  for (const row of REF.salted) {
    const protect = { algorithmName: row.algorithmName, saltValue: row.saltValue, spinCount: row.spinCount, hashValue: row.hashValue };
    const long = row.spinCount === '100000' && (row.algorithmName === 'SHA-1' || row.algorithmName === 'SHA-256');
    // the platform's own digest for the short runs, an instant one for 100,000 rounds
    const opts = long ? { subtle: fastSubtle } : undefined;
    const what = row.algorithmName + ' ' + row.spinCount + ' ' + row.password;
    assert.equal(await P.check(protect, row.password, opts), true, what);
    assert.equal(await P.check(protect, row.password + '!', opts), false, what);
  }
});

test('what cannot be checked answers "unknown", and a missing spin count means no rounds', async () => {
  const salt = Buffer.from('salt').toString('base64');
  const hashOf = (alg, text) => crypto.createHash(alg).update(Buffer.concat([Buffer.from('salt'), Buffer.from(text, 'utf16le')])).digest('base64');
  const base = { algorithmName: 'SHA-512', saltValue: salt, hashValue: hashOf('sha512', 'pw') };
  const rows = [
    // [protect, typed, opts, answer]
    [{}, 'anything', undefined, true],
    [base, 'pw', undefined, true],
    [Object.assign({}, base, { spinCount: '0' }), 'pw', undefined, true],
    [Object.assign({}, base, { algorithmName: 'MD5' }), 'pw', undefined, 'unknown'],
    [Object.assign({}, base, { algorithmName: 'sha-512' }), 'pw', undefined, 'unknown'],
    [Object.assign({}, base, { saltValue: 'not base64!' }), 'pw', undefined, 'unknown'],
    [Object.assign({}, base, { saltValue: 'abc' }), 'pw', undefined, 'unknown'],
    [Object.assign({}, base, { spinCount: '4294967295' }), 'pw', undefined, 'unknown'],
    [Object.assign({}, base, { spinCount: '10000001' }), 'pw', undefined, 'unknown'],
    [Object.assign({}, base, { spinCount: '1.5' }), 'pw', undefined, 'unknown'],
    [Object.assign({}, base, { spinCount: '-1' }), 'pw', undefined, 'unknown'],
    [{ algorithmName: 'SHA-256', saltValue: salt, hashValue: hashOf('sha256', 'pw') }, 'pw', undefined, true],
    [{ algorithmName: 'SHA-256', saltValue: salt, hashValue: hashOf('sha256', 'pw') }, 'pw', { subtle: null }, 'unknown'],
    [{ algorithmName: 'SHA-1', hashValue: crypto.createHash('sha1').update(Buffer.from('pw', 'utf16le')).digest('base64') }, 'pw', undefined, true],
  ];
  for (const [protect, typed, opts, answer] of rows) assert.equal(await P.check(protect, typed, opts), answer, JSON.stringify(protect));
});

test('a long check gives the event loop turns and stops when asked', async () => {
  const protect = { algorithmName: 'SHA-512', saltValue: 'AAAA', spinCount: '10000000', hashValue: 'x' };
  const ctl = new AbortController();
  let ticks = 0;
  const timer = setInterval(() => { ticks++; if (ticks === 3) ctl.abort(); }, 1);
  const answer = await P.check(protect, 'pw', { signal: ctl.signal });
  clearInterval(timer);
  assert.equal(answer, null);
  assert.ok(ticks >= 3);
});
