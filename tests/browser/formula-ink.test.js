'use strict';
// Formula colouring in Chromium: the mirror lies exactly over the cell
// editor, scrolls with its text, and the inked editor looks like the plain
// one but for the colours of the text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGridPage, decodePng } = require('./grid-page.js');
const { openPage } = require('./harness.js');

let opened;
test.before(async () => {
  opened = await openGridPage({ width: 1280, height: 800 });
  await opened.page.addScriptTag({ url: '/calc/formula-ink.js' });
});
test.after(async () => { if (opened) await opened.close(); });

const run = (fn, arg) => opened.page.evaluate(fn, arg);

// Pixels that are not the editor's background, as a mask.
function inkMask(png) {
  const bg = [png.data[0], png.data[1], png.data[2]];
  const out = new Uint8Array(png.width * png.height);
  for (let i = 0; i < out.length; i++) {
    let d = 0;
    for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(png.data[i * 4 + k] - bg[k]));
    out[i] = d > 90 ? 1 : 0;
  }
  return out;
}

test('the mirror lies over the editor and differs only in colour', async () => {
  const text = "=A1+B2*3-'x'!C4&\"s\"+#N/A";
  await run((text) => {
    const box = document.getElementById('box');
    box.style.cssText = 'position:absolute;left:0;top:0;width:952px;height:624px';
    const g = gridPage.mountGrid({ layout: { cols: { 1: 400 } } });
    window.ink = FormulaInk.attach(g.editor, () => null);
    g.select(1, 2);
    g.beginEdit(1, 2);
    g.editor.value = text;
    g.editor.dispatchEvent(new Event('input'));
  }, text);
  const geo = await run(() => {
    const e = gridPage.grid.editor, m = window.ink.mirror;
    const a = e.getBoundingClientRect(), b = m.getBoundingClientRect();
    const spans = Array.from(m.querySelectorAll('.fx-mirror-inner > span'), (s) => s.className);
    return {
      same: [a.left, a.top, a.width, a.height].map(Math.round).join() === [b.left, b.top, b.width, b.height].map(Math.round).join(),
      inked: e.classList.contains('fx-inked'), hidden: m.hidden, aria: m.getAttribute('aria-hidden'), spans,
      ref: getComputedStyle(m.querySelector('.fx-ref')).color, str: getComputedStyle(m.querySelector('.fx-str')).color,
      input: getComputedStyle(e).color,
    };
  });
  assert.deepEqual([geo.same, geo.inked, geo.hidden, geo.aria], [true, true, false, 'true']);
  assert.deepEqual(geo.spans.slice(0, 4), ['fx-op', 'fx-ref', 'fx-op', 'fx-ref']);
  assert.equal(geo.str, 'rgb(47, 111, 62)');
  assert.equal(geo.input, 'rgba(0, 0, 0, 0)');
  const clip = await run(() => { const r = gridPage.grid.editor.getBoundingClientRect(); return { x: r.left + 3, y: r.top + 3, width: r.width - 6, height: r.height - 6 }; });
  await run(() => { gridPage.grid.editor.style.caretColor = 'transparent'; });
  const inked = decodePng(await opened.page.screenshot({ clip }));
  // The plain look: the input's own text in the mirror's normal colour, the mirror unseen.
  await run(() => {
    const m = window.ink.mirror;
    gridPage.grid.editor.style.setProperty('color', getComputedStyle(m).color, 'important');
    m.style.visibility = 'hidden';
  });
  const plain = decodePng(await opened.page.screenshot({ clip }));
  await run(() => { window.ink.mirror.style.visibility = ''; gridPage.grid.editor.style.removeProperty('color'); });
  const a = inkMask(inked), b = inkMask(plain);
  let ink = 0, differ = 0;
  for (let i = 0; i < a.length; i++) { ink += b[i]; if (a[i] !== b[i]) differ++; }
  assert.ok(ink > 100, 'the plain editor shows its text');
  assert.ok(differ / ink < 0.15, 'the text lies where the plain text lies: ' + differ + ' of ' + ink);
  let coloured = 0;
  for (let i = 0; i < a.length; i++) {
    const p = i * 4;
    if (Math.abs(inked.data[p] - plain.data[p]) + Math.abs(inked.data[p + 1] - plain.data[p + 1]) + Math.abs(inked.data[p + 2] - plain.data[p + 2]) > 60) coloured++;
  }
  assert.ok(coloured > 20, 'and its colours differ');
});

test('a long formula scrolls its mirror with the input; plain text is not inked', async () => {
  const state = await run(() => {
    const g = gridPage.grid;
    g.editor.value = '=' + 'A1+'.repeat(200) + 'B2';
    g.editor.focus();
    g.editor.setSelectionRange(g.editor.value.length, g.editor.value.length);
    g.editor.scrollLeft = 10000;
    g.editor.dispatchEvent(new Event('scroll'));
    const shift = window.ink.mirror.firstChild.style.transform;
    const left = g.editor.scrollLeft;
    g.editor.value = 'plain words';
    g.editor.dispatchEvent(new Event('input'));
    return { shift, left, inked: g.editor.classList.contains('fx-inked'), hidden: window.ink.mirror.hidden };
  });
  assert.ok(state.left > 0);
  assert.equal(state.shift, 'translateX(' + -state.left + 'px)');
  assert.deepEqual([state.inked, state.hidden], [false, true]);
  await run(() => { gridPage.grid.editor.value = '=1+'; gridPage.grid.cancelEdit(); });
  const hid = await opened.page.waitForFunction(() => window.ink.mirror.hidden).then(() => true, () => false);
  assert.equal(hid, true, 'a hidden editor hides its mirror');
  assert.deepEqual(opened.errors, []);
});

test('in the program page, clicked cells go into the formula being typed', async () => {
  const full = await openPage({ viewport: { width: 1360, height: 860 } });
  try {
    const { page } = full;
    await page.waitForFunction(() => window.SHEET_APP && SHEET_APP.grid());
    const cell = (c, r) => page.evaluate(([c, r]) => {
      const n = Array.from(document.querySelectorAll('.sheet-canvas .sheet-cell')).find((n) => n._c === c && n._r === r);
      const b = n.getBoundingClientRect();
      return [b.left + b.width / 2, b.top + b.height / 2];
    }, [c, r]);
    const click = async (c, r) => { const p = await cell(c, r); await page.mouse.click(p[0], p[1]); };
    await click(3, 5);
    await page.keyboard.type('=SUM(');
    await click(1, 1);
    await click(2, 2);
    const editor = await page.evaluate(() => { const e = SHEET_APP.grid().editor; return [e.value, e.classList.contains('fx-inked'), e.nextSibling.className, e.nextSibling.textContent]; });
    assert.deepEqual(editor, ['=SUM(C3', true, 'fx-mirror', '=SUM(C3']);
    await page.keyboard.press('Escape');
    // The formula bar: a click after an operator goes in, a click after a reference ends the entry.
    await page.click('#formula');
    await page.keyboard.type('=1+');
    await click(4, 4);
    assert.equal(await page.evaluate(() => document.getElementById('formula').value), '=1+E5');
    assert.equal(await page.evaluate(() => document.querySelector('#formula + .fx-mirror').hidden), false);
    assert.deepEqual(full.errors, []);
  } finally {
    await full.close();
  }
});
