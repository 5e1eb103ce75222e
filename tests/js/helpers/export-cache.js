'use strict';
// Work the corpus export tests share, kept under build/test-cache so that a
// second file of the run does not pay for it again:
//   - the file build/xlsx_write makes of a book text, keyed by the text and
//     the writer binary (its size and time), so a new writer or a new export
//     of the page writes afresh;
//   - LibreOffice's CSV of every sheet of a file, keyed by the file's bytes
//     and the LibreOffice binary.
// Entries are made in a scratch folder and renamed into place, so two test
// files running at once never read half an entry.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { execFile, execFileSync } = require('node:child_process');

const ROOT = path.join(__dirname, '..', '..', '..');
const CACHE = path.join(ROOT, 'build', 'test-cache');
const WRITE = path.join(ROOT, 'build', 'xlsx_write');
const SOFFICE = '/usr/bin/soffice';
const LO_CSV = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1';

const sha = (...parts) => {
  const h = crypto.createHash('sha1');
  for (const p of parts) h.update(p).update('\0');
  return h.digest('hex');
};

function stamp(file) {
  const s = fs.statSync(file);
  return s.size + ':' + s.mtimeMs;
}

function place(tmp, final) {
  try {
    fs.renameSync(tmp, final);
  } catch (e) {
    // another test file made the same entry first; theirs is as good
    fs.rmSync(tmp, { recursive: true, force: true });
    if (!fs.existsSync(final)) throw e;
  }
}

// The file the writer makes of `text` (ext '.xlsx' or '.xlsm'): its path in
// the cache. Throws as the writer does, with its stderr.
function written(text, ext) {
  const dir = path.join(CACHE, 'written');
  fs.mkdirSync(dir, { recursive: true });
  const out = path.join(dir, sha(text, stamp(WRITE), ext) + ext);
  if (fs.existsSync(out)) return out;
  const tmp = fs.mkdtempSync(path.join(dir, 'tmp-'));
  try {
    const book = path.join(tmp, 'book.json');
    fs.writeFileSync(book, text);
    execFileSync(WRITE, [book, path.join(tmp, 'out' + ext)], { stdio: ['ignore', 'ignore', 'pipe'] });
    place(path.join(tmp, 'out' + ext), out);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  return out;
}

// LibreOffice's CSV of each file, every sheet: for each file, the folder
// holding f-SHEET.csv per sheet it converted (none when it could not open the
// file). The files not in the cache go through one LibreOffice run.
async function libreOfficeCsv(files, scratch) {
  const dir = path.join(CACHE, 'lo-csv');
  fs.mkdirSync(dir, { recursive: true });
  // a new LibreOffice may convert otherwise
  const office = stamp(fs.realpathSync(SOFFICE)) + LO_CSV;
  const folders = files.map((f) => path.join(dir, sha(fs.readFileSync(f), office)));
  let todo = [];
  files.forEach((f, i) => { if (!fs.existsSync(folders[i]) && !todo.some((t) => t.folder === folders[i])) todo.push({ file: f, folder: folders[i] }); });
  // LibreOffice can end partway through a long list (it has stopped after a
  // hundred files and more of one run): the files it left go through a new
  // run, and only a file that a run which got through left without a CSV
  // is taken as one it cannot open.
  for (let round = 0; todo.length && round < 4; round++) {
    const work = fs.mkdtempSync(path.join(scratch, 'lo-'));
    const inputs = todo.map((t, i) => {
      const name = i + path.extname(t.file);
      fs.copyFileSync(t.file, path.join(work, name));
      return name;
    });
    const out = path.join(work, 'out');
    const failed = await new Promise((resolve) => execFile(SOFFICE, ['--headless', '--norestore', '-env:UserInstallation=file://' + path.join(work, 'profile'),
      '--convert-to', LO_CSV, '--outdir', out, ...inputs], { cwd: work, timeout: 900000, maxBuffer: 1 << 26 }, (e) => resolve(!!e)));
    const made = fs.existsSync(out) ? fs.readdirSync(out) : [];
    const left = [];
    todo.forEach((t, i) => {
      const mine = made.filter((f) => f.startsWith(i + '-') && f.endsWith('.csv'));
      if (!mine.length && (failed || round === 0)) { left.push(t); return; }
      const tmp = fs.mkdtempSync(path.join(dir, 'tmp-'));
      for (const f of mine) fs.renameSync(path.join(out, f), path.join(tmp, 'f' + f.slice(String(i).length)));
      place(tmp, t.folder);
    });
    fs.rmSync(work, { recursive: true, force: true });
    todo = left;
  }
  // still none after every round: answered empty, not kept
  for (const t of todo) {
    const none = fs.mkdtempSync(path.join(scratch, 'none-'));
    folders.forEach((f, i) => { if (f === t.folder) folders[i] = none; });
  }
  return folders;
}

// The xlsx and xlsm files under the given folders of the corpus, in order:
// the list both corpus export tests walk.
function corpusFiles(corpus, folders) {
  const out = [];
  const walk = (dir) => {
    if (!fs.existsSync(dir)) return;
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full);
      else if (/\.xls[xm]$/i.test(e.name)) out.push(full);
    }
  };
  for (const f of folders) walk(path.join(corpus, f));
  return out.sort();
}

module.exports = { written, libreOfficeCsv, corpusFiles, SOFFICE, WRITE };
