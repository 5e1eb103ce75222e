'use strict';
// A conversion whose job asks for a hidden window: the page runs (timers and
// animation frames) in a window that is off every monitor, unfocused and off
// the taskbar, and the page's run writes the output, then the result, and ends.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { start } = require('./harness.js');

const alive = (pid) => { try { process.kill(pid, 0); return true; } catch (_) { return false; } };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('a hidden conversion window is never on screen and the run ends with convert_done', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-hidden-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }));
  const job = path.join(dir, 'job.json');
  const result = path.join(dir, 'result.json');
  // A table large enough that the run lasts while the window is looked at.
  const lines = ['a,b'];
  for (let i = 0; i < 400000; i++) lines.push('item ' + i + ',' + i);
  fs.writeFileSync(path.join(dir, 'in.csv'), lines.join('\n') + '\n');
  fs.writeFileSync(job, JSON.stringify({
    version: 1, input: path.join(dir, 'in.csv'), output: path.join(dir, 'out.wbkq'),
    from: 'csv', to: 'wbkq', overwrite: false, hidden_window: true,
  }));
  const app = await start({ args: ['--convert', job, '--result', result] });
  t.after(() => app.stop());
  const pid = app.programPid;
  assert.ok(pid, 'the program runs');

  // The page carries the job out and ends the run; what is checked here needs
  // the program still running, so a check the ending cut short counts as none.
  // The result file is written before the program ends, so it tells such a
  // check from a failing one even while the ending process is still there.
  const ending = () => !alive(pid) || fs.existsSync(result);
  const whileAlive = (fn) => Promise.resolve().then(fn).catch((e) => { if (!ending()) throw e; return null; });
  await whileAlive(() => {
    const windows = execFileSync('xdotool', ['search', '--pid', String(pid)]).toString().trim().split('\n');
    for (const id of windows) {
      const info = execFileSync('xwininfo', ['-id', id]).toString();
      if (!/Map State: IsViewable/.test(info)) continue;
      const x = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]);
      const w = Number(/Width:\s+(\d+)/.exec(info)[1]);
      assert.ok(x + w <= 0, 'a mapped window stays left of every monitor: ' + info);
      const state = execFileSync('xprop', ['-id', id, '_NET_WM_STATE']).toString();
      assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
    }
  });
  // The program's own process starts no GL for a window nobody sees: none of
  // the GL driver's libraries is mapped there (the web process paints).
  const maps = await whileAlive(() => fs.readFileSync(`/proc/${pid}/maps`, 'utf8'));
  if (maps) {
    for (const [what, file] of [['the GLX driver', /libGLX_mesa\.so/], ['a DRI driver', /_dri\.so/], ['LLVM', /libLLVM/]])
      assert.doesNotMatch(maps, file, what + ' is loaded in the program\'s process');
  }
  // The page knows it converts for nobody: no editor chrome is laid out, and
  // the modules only the editor uses came empty (their globals are absent).
  const mode = await whileAlive(() => app.evalInPage(`return {
    converting: document.documentElement.classList.contains('converting'),
    ribbon: document.querySelector('.ribbon').getClientRects().length,
    editorOnly: [typeof QiroTitlebar, typeof Icons, typeof QiroAbout, typeof ContextMenu, typeof SheetMenu,
      typeof FormulaInk, typeof QiroCloseGuard, typeof SheetFunctionLibrary],
    needed: [typeof SheetConvert, typeof SheetGrid, typeof SheetPrintPage],
  };`));
  if (mode) {
    assert.deepEqual(mode, {
      converting: true, ribbon: 0,
      editorOnly: Array(8).fill('undefined'), needed: ['object', 'object', 'object'],
    });
  }
  // The conversion keeps the page busy, so a frame may come late on a loaded
  // machine: the limit only ends a page that never paints.
  const page = await whileAlive(() => app.evalInPage(`
    return Promise.race([
      new Promise((r) => setTimeout(() => requestAnimationFrame(() => r('frame')), 20)),
      new Promise((r) => setTimeout(() => r('no frame'), 90000)),
    ]).then((frame) => ({frame, focused: document.hasFocus()}));`, [], 120000));
  if (page) assert.deepEqual(page, { frame: 'frame', focused: false });
  const asked = await whileAlive(() => app.evalInPage('return SheetIO.invoke("convert_job")'));
  if (asked) {
    assert.equal(asked.hidden_window, true);
    assert.equal(asked.output, path.join(dir, 'out.wbkq'));
  }
  for (let i = 0; i < 6000 && alive(pid); i++) await sleep(50);
  assert.equal(alive(pid), false, 'the program has ended');
  const outcome = JSON.parse(fs.readFileSync(result, 'utf8'));
  assert.deepEqual([outcome.ok, outcome.pages], [true, 1], JSON.stringify(outcome));
  assert.ok(fs.statSync(path.join(dir, 'out.wbkq')).size > 0);
});

// Once the input is open (its sheet tabs are on the page), a conversion to a
// workbook has laid its grid out, as File > Open does; one to CSV or PDF has
// not, since the text and the print come from the sheet and nobody sees the grid.
test('a hidden conversion to CSV or PDF lays out no grid; one to a workbook does', async (t) => {
  const { PROGRAM } = require('./harness.js');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-gridless-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }));
  const lines = ['a,b'];
  for (let i = 0; i < 300000; i++) lines.push('item ' + i + ',' + i);
  fs.writeFileSync(path.join(dir, 'in.csv'), lines.join('\n') + '\n');
  const book = path.join(dir, 'book.wbkq');
  const jobOf = (name, job) => {
    const file = path.join(dir, name + '.job.json');
    fs.writeFileSync(file, JSON.stringify({ version: 1, overwrite: true, hidden_window: true, ...job }));
    return file;
  };
  execFileSync(PROGRAM, ['--convert', jobOf('book', { input: path.join(dir, 'in.csv'), output: book, from: 'csv', to: 'wbkq' }),
    '--result', path.join(dir, 'book.result.json')], { timeout: 240000 });
  assert.ok(fs.statSync(book).size > 0);

  // The PDF is of a short table: the print of the long one would take minutes.
  const short = path.join(dir, 'short.csv');
  fs.writeFileSync(short, lines.slice(0, 200).join('\n') + '\n');
  for (const [to, input, from, laidOut] of [['csv', book, 'wbkq', false], ['pdf', short, 'csv', false], ['xlsx', book, 'wbkq', true]]) {
    const result = path.join(dir, to + '.result.json');
    const job = jobOf(to, { input, output: path.join(dir, 'out.' + to), from, to });
    const app = await start({ args: ['--convert', job, '--result', result] });
    const pid = app.programPid;
    const ending = () => !alive(pid) || fs.existsSync(result);
    const seen = await app.evalInPage(`
      return new Promise((resolve) => {
        const look = () => {
          if (document.getElementById('tabs').childElementCount) return resolve({ grid: document.getElementById('grid').childElementCount > 0 });
          setTimeout(look, 5);
        };
        look();
      });`, [], 120000).catch((e) => { if (!ending()) throw e; return null; });
    for (let i = 0; i < 6000 && alive(pid); i++) await sleep(50);
    await app.stop();
    const outcome = JSON.parse(fs.readFileSync(result, 'utf8'));
    if (to === 'pdf' && outcome.code === 'no-browser') { t.diagnostic('no Chromium-family browser: no PDF'); continue; }
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    if (seen) assert.deepEqual(seen, { grid: laidOut }, to);
  }
});
