'use strict';
// The start page in Chromium without the host: the wiring, the ribbon, the File
// page, the right-click menus and the one undo history across sheets.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

async function fresh(t, options) {
  const opened = await openPage(options);
  t.after(opened.close);
  await opened.page.waitForFunction(() => !!window.SHEET_APP);
  return opened;
}

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const activeTab = (page) => page.evaluate(() => {
  const t = document.querySelector('.ribbon-tab.active');
  return t ? t.dataset.tab : null;
});

// The centre of a cell of the grid on screen, zero-based.
async function cellPoint(page, c, r) {
  return page.evaluate(([cc, rr]) => {
    const port = SHEET_APP.grid().port.getBoundingClientRect();
    return { x: port.left + cc * 104 + 52, y: port.top + rr * 24 + 12 };
  }, [c, r]);
}

async function typeInBar(page, value) {
  await page.click('#formula');
  await page.fill('#formula', value);
  await page.press('#formula', 'Enter');
}

test('the page starts a blank workbook and says it has no host', async (t) => {
  const { page, errors } = await fresh(t);
  const facts = await page.evaluate(() => ({
    app: Object.keys(SHEET_APP).sort(),
    qiro: ['chooseFormat', 'newWorkbook', 'saveBeforeUpdate', 'toast', 'flushRecovery', 'objects'].filter((k) => !(k in QiroSheet)),
    tabs: Array.from(document.querySelectorAll('.sheet-tab')).map((b) => b.textContent),
    title: document.title,
    backstageHidden: document.getElementById('backstage').classList.contains('hidden'),
    chartTab: document.querySelector('.ribbon-tab[data-tab="chart"]').classList.contains('hidden'),
  }));
  assert.deepEqual(facts.app, ['adorn', 'doc', 'grid', 'importExcel', 'mount', 'note', 'offerRecovery',
    'openFilterMenu', 'openLaunchDocument', 'recoveryPending', 'setNoteAuthor']);
  assert.deepEqual(facts.qiro, []);
  assert.deepEqual(facts.tabs, ['Sheet1']);
  assert.equal(facts.title, 'QiroSheet — Untitled');
  assert.equal(facts.backstageHidden, true);
  assert.equal(facts.chartTab, true);
  assert.equal(await activeTab(page), 'home');
  assert.equal(await text(page, 's-sheet'), 'Sheet1');
  assert.equal(await text(page, 's-state'), 'Not saved yet');
  assert.equal(await text(page, 's-note'), 'no backend: opening and saving need the desktop app');
  assert.equal(await text(page, 'addr'), 'A1');
  assert.equal(await text(page, 'doc-path'), 'not saved yet');
  assert.equal(await page.evaluate(() => SHEET_APP.recoveryPending()), false);
  assert.deepEqual(errors, []);
});

test('every id stays once at every width, and every command finds its control', async (t) => {
  const { page, errors } = await fresh(t);
  for (const width of [1360, 1024, 720]) {
    await page.setViewportSize({ width, height: 860 });
    for (const tab of ['home', 'insert', 'formulas', 'data', 'view']) {
      await page.click(`.ribbon-tab[data-tab="${tab}"]`);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const report = await page.evaluate(() => {
        const seen = new Map();
        for (const el of document.querySelectorAll('[id]')) seen.set(el.id, (seen.get(el.id) || 0) + 1);
        const twice = [...seen].filter(([, n]) => n > 1).map(([id]) => id);
        const lost = SheetPhoneCommands.COMMANDS.filter((c) => !document.getElementById(c.control)).map((c) => c.id);
        const panel = document.querySelector('.ribbon-panel.active');
        const content = panel.parentElement;
        const zoomShed = !!document.getElementById('zoom-level').closest('[data-more-menu]') ||
          !!document.getElementById('ui-theme').closest('[data-more-menu]');
        return { twice, lost, overflow: panel.scrollWidth - content.clientWidth, zoomShed };
      });
      assert.deepEqual(report.twice, [], `${width} ${tab}`);
      assert.deepEqual(report.lost, [], `${width} ${tab}`);
      assert.equal(report.zoomShed, false, `${width} ${tab}`);
      assert.ok(report.overflow <= 1, `${tab} at ${width} px overflows by ${report.overflow} px`);
    }
  }
  assert.deepEqual(errors, []);
});

test('every ribbon control is a command, and running each raises no error', async (t) => {
  const { page, errors } = await fresh(t);
  const report = await page.evaluate(() => {
    const controls = new Set(SheetPhoneCommands.COMMANDS.map((c) => c.control));
    const not = new Set(SheetPhoneCommands.NOT_COMMANDS);
    const loose = Array.from(document.querySelectorAll('.ribbon button[id], .ribbon select[id]'))
      .map((el) => el.id).filter((id) => !controls.has(id) && !not.has(id));
    const notInRibbon = Array.from(document.querySelectorAll('.ribbon button[id], .ribbon select[id]'))
      .map((el) => el.id).filter((id) => not.has(id));
    return { loose, notInRibbon };
  });
  assert.deepEqual(report.loose, []);
  assert.deepEqual(report.notInRibbon, []);
  // Run every command the way menus and the phone do: by its control.
  const failed = await page.evaluate(async () => {
    const out = [];
    for (const cmd of SheetPhoneCommands.COMMANDS) {
      const el = document.getElementById(cmd.control);
      try {
        if (el.tagName === 'SELECT') el.dispatchEvent(new Event('change', { bubbles: true }));
        else el.click();
      } catch (e) { out.push(cmd.id + ': ' + e.message); }
      await new Promise((r) => setTimeout(r, 0));
      for (const d of document.querySelectorAll('dialog[open]')) d.close();
      if (!document.getElementById('backstage').classList.contains('hidden')) {
        document.getElementById('backstage-back').click();
      }
    }
    return out;
  });
  assert.deepEqual(failed, []);
  assert.deepEqual(errors, []);
});

test('right-click menus open where they are asked for', async (t) => {
  const { page, errors } = await fresh(t);
  const menuShape = () => page.evaluate(() => {
    const m = document.querySelector('[role="menu"]:not(#tab-menu):not([hidden])');
    if (!m) return null;
    const r = m.getBoundingClientRect();
    const items = Array.from(m.querySelectorAll(':scope > [role^="menuitem"]')).map((b) => b.querySelector('.context-menu-label').textContent);
    return { label: m.getAttribute('aria-label'), items, left: r.left, top: r.top };
  });

  const c5 = await cellPoint(page, 2, 4);
  await page.mouse.click(c5.x, c5.y, { button: 'right' });
  let menu = await menuShape();
  assert.ok(menu, 'a menu on a cell');
  assert.equal(await text(page, 'addr'), 'C5');
  assert.ok(Math.abs(menu.left - c5.x) < 4 && Math.abs(menu.top - c5.y) < 4, 'the menu opens at the pointer');
  assert.deepEqual(menu.items.slice(0, 4), ['Cut', 'Copy', 'Paste', 'Clear contents']);
  assert.ok(menu.items.includes('New note'));
  assert.ok(!menu.items.includes('Sort') && !menu.items.includes('Filter'));
  await page.keyboard.press('Escape');
  assert.equal(await menuShape(), null, 'Escape closes the menu');

  // A range adds the Sort group and Filter, and a right-click inside keeps it.
  const b2 = await cellPoint(page, 1, 1);
  const d4 = await cellPoint(page, 3, 3);
  await page.mouse.click(b2.x, b2.y);
  await page.keyboard.down('Shift');
  await page.mouse.click(d4.x, d4.y);
  await page.keyboard.up('Shift');
  assert.equal(await text(page, 'addr'), 'B2:D4');
  const c3 = await cellPoint(page, 2, 2);
  await page.mouse.click(c3.x, c3.y, { button: 'right' });
  menu = await menuShape();
  assert.equal(await text(page, 'addr'), 'B2:D4');
  assert.ok(menu.items.includes('Sort') && menu.items.includes('Filter'), JSON.stringify(menu.items));
  await page.keyboard.press('Escape');

  // The sheet tab's menu is named after the sheet; the only sheet cannot go.
  const tab = await page.locator('.sheet-tab').first().boundingBox();
  await page.mouse.click(tab.x + 10, tab.y + 10, { button: 'right' });
  menu = await menuShape();
  assert.equal(menu.label, 'Sheet Sheet1');
  assert.deepEqual(menu.items, ['New sheet', 'Rename', 'Protect']);
  await page.keyboard.press('Escape');

  // A header selects its line and offers only that line's commands.
  if (await page.evaluate(() => typeof SHEET_APP.grid().selectWhole === 'function')) {
    const head = await page.evaluate(() => {
      const r = document.querySelector('.sheet-colhead').getBoundingClientRect();
      const port = SHEET_APP.grid().port.getBoundingClientRect();
      return { x: port.left + 2 * 104 + 52, y: r.top + r.height / 2 };
    });
    await page.mouse.click(head.x, head.y, { button: 'right' });
    menu = await menuShape();
    assert.equal(await text(page, 'addr'), 'C:C');
    assert.deepEqual(menu.items, ['Cut', 'Copy', 'Paste', 'Clear contents', 'Insert', 'Delete columns', 'Hide columns', 'Unhide columns']);
    await page.keyboard.press('Escape');
  }

  // A text field gets the shared text menu, never the engine's.
  await page.click('#formula', { button: 'right' });
  assert.deepEqual((await menuShape()).items, ['Cut', 'Copy', 'Paste', 'Select All']);
  await page.keyboard.press('Escape');
  assert.deepEqual(errors, []);
});

test('a menu item clicks its control, and a control out of reach shows disabled', async (t) => {
  const { page, errors } = await fresh(t);
  await page.evaluate(() => {
    window.__clicked = [];
    for (const id of ['btn-clear-contents', 'btn-cut']) {
      document.getElementById(id).addEventListener('click', () => window.__clicked.push(id));
    }
    document.getElementById('btn-bold').disabled = true;
  });
  const a1 = await cellPoint(page, 0, 0);
  await page.mouse.click(a1.x, a1.y, { button: 'right' });
  await page.click('.context-menu-item:has-text("Clear contents")');
  await page.mouse.click(a1.x, a1.y, { button: 'right' });
  await page.click('.context-menu-item:has-text("Cut")');
  assert.deepEqual(await page.evaluate(() => window.__clicked), ['btn-clear-contents', 'btn-cut']);
  await page.mouse.click(a1.x, a1.y, { button: 'right' });
  await page.hover('.context-menu-item:has-text("Format")');
  const bold = await page.evaluate(() => {
    const b = Array.from(document.querySelectorAll('.context-menu[data-depth="1"] .context-menu-item'))
      .find((x) => x.querySelector('.context-menu-label').textContent === 'Bold');
    return b && [b.getAttribute('aria-disabled'), b.title];
  });
  assert.deepEqual(bold, ['true', 'This is not available here.']);
  assert.deepEqual(errors, []);
});

test('one undo history across sheets', async (t) => {
  const { page, errors } = await fresh(t);
  const state = () => page.evaluate(() => ({
    sheet: document.getElementById('s-sheet').textContent,
    tabs: Array.from(document.querySelectorAll('.sheet-tab')).map((b) => b.textContent),
    a1: SHEET_APP.doc.book.sheets.map((s) => s.cells.src(0, 0)),
    ids: SHEET_APP.doc.book.sheets.map((s) => s.id),
  }));
  const press = (id) => page.evaluate((i) => document.getElementById(i).click(), id);

  await page.click('.sheet-tab-add');
  let s = await state();
  assert.equal(s.sheet, 'Sheet2', 'adding a sheet moves the strip and the grid to it');
  const [id1, id2] = s.ids;
  await page.click('.sheet-tab:has-text("Sheet1")');
  await typeInBar(page, '12');
  await page.click('.sheet-tab:has-text("Sheet2")');
  assert.equal((await state()).sheet, 'Sheet2');

  await press('btn-undo');
  s = await state();
  assert.equal(s.sheet, 'Sheet1', 'the undo is applied where it can be seen');
  assert.deepEqual(s.a1, ['', '']);
  await press('btn-undo');
  s = await state();
  assert.deepEqual(s.tabs, ['Sheet1'], 'then the added sheet goes');
  await press('btn-undo');
  assert.equal(await text(page, 's-note'), 'nothing to undo');

  await press('btn-redo');
  s = await state();
  assert.deepEqual(s.ids, [id1, id2], 'redo brings back the same sheet');
  await press('btn-redo');
  s = await state();
  assert.equal(s.sheet, 'Sheet1');
  assert.deepEqual(s.a1, ['12', '']);
  await press('btn-redo');
  assert.equal(await text(page, 's-note'), 'nothing to redo');
  assert.equal(await text(page, 's-state'), 'Unsaved changes');
  assert.deepEqual(errors, []);
});

test('the File page opens over the window and gives the ribbon back', async (t) => {
  const { page, errors } = await fresh(t);
  const open = () => page.evaluate(() => !document.getElementById('backstage').classList.contains('hidden'));
  await page.click('.ribbon-tab[data-tab="insert"]');
  await page.click('.ribbon-tab[data-tab="file"]');
  assert.equal(await open(), true);
  assert.equal(await activeTab(page), null);
  await page.click('#backstage-back');
  assert.equal(await open(), false);
  assert.equal(await activeTab(page), 'insert', 'back returns to the tab it left');

  await page.click('.ribbon-tab[data-tab="file"]');
  await page.click('.backstage-item[data-page="export"]');
  assert.equal(await page.evaluate(() => document.querySelector('.backstage-page.active').dataset.page), 'export');
  await page.evaluate(() => document.querySelector('.ribbon-tab[data-tab="data"]').click());
  assert.equal(await open(), false);
  assert.equal(await activeTab(page), 'data', 'another tab closes the File page and opens itself');

  await page.click('.ribbon-tab[data-tab="file"]');
  await page.click('.backstage-item[data-page="info"]');
  assert.equal(await page.inputValue('#doc-title'), '');
  assert.equal(await page.getAttribute('#doc-title', 'placeholder'), 'Untitled');
  await page.fill('#doc-title', '  Budget ');
  assert.equal(await page.evaluate(() => SHEET_APP.doc.manifest.title), 'Budget');
  assert.equal(await page.evaluate(() => document.title), 'QiroSheet — Budget *');
  await page.fill('#doc-title', '');
  assert.equal(await page.evaluate(() => SHEET_APP.doc.manifest.title), 'Untitled');
  assert.equal(await text(page, 's-state'), 'Unsaved changes');
  // An untitled workbook offers the name it will get: its file's stem.
  await page.click('#backstage-back');
  await page.evaluate(() => { SHEET_APP.doc.path = '/home/a/Budget 2024.wbkq'; QiroSheet.app.status(); });
  assert.equal(await page.inputValue('#doc-title'), '');
  assert.equal(await page.getAttribute('#doc-title', 'placeholder'), 'Budget 2024');
  assert.equal(await text(page, 'doc-path'), '/home/a/Budget 2024.wbkq');
  assert.deepEqual(errors, []);
});

test('a protected sheet hides a hidden formula from the bar', async (t) => {
  const { page, errors } = await fresh(t);
  const bar = await page.evaluate(() => {
    const entry = SHEET_APP.doc.book.sheets[0];
    if (typeof entry.cells.setStyle !== 'function') return 'no styles';
    entry.cells.set(1, 0, '=1+2');
    entry.cells.setStyle(1, 0, { hideformula: true });
    entry.keep = { merges: [], page: null, protect: {} };
    QiroSheet.app.showCell(1, 0);
    const hidden = document.getElementById('formula').value;
    entry.keep.protect = null;
    QiroSheet.app.showCell(1, 0);
    return [hidden, document.getElementById('formula').value];
  });
  if (bar === 'no styles') { t.skip('the cell store has no styles here'); return; }
  assert.deepEqual(bar, ['', '=1+2']);
  assert.deepEqual(errors, []);
});

test('the status note is news: replaced by the next, gone after 8 s', async (t) => {
  const { page, errors } = await fresh(t);
  // The clock goes in before the page's own timers are set.
  await page.clock.install();
  await page.reload();
  await page.waitForFunction(() => !!window.SHEET_APP);
  await page.evaluate(() => SHEET_APP.note('first'));
  await page.clock.runFor(5000);
  await page.evaluate(() => SHEET_APP.note('second'));
  await page.clock.runFor(7000);
  assert.equal(await text(page, 's-note'), 'second');
  await page.clock.runFor(1100);
  assert.equal(await text(page, 's-note'), '');
  // The fake clock's own script is refused by the sandboxed print frame, as it should be.
  assert.deepEqual(errors.filter((e) => !/frame is sandboxed and the 'allow-scripts' permission is not set/.test(e)), []);
});

test('ribbon drop-downs: one open at a time, on screen, closed by a choice', async (t) => {
  const { page, errors } = await fresh(t);
  const openOnes = () => page.evaluate(() => Array.from(document.querySelectorAll('.insert-dropdown[open]')).map((d) => d.id));
  await page.click('#cell-borders > summary');
  assert.deepEqual(await openOnes(), ['cell-borders']);
  await page.click('#edit-fill > summary');
  assert.deepEqual(await openOnes(), ['edit-fill']);
  // The menu is placed by the toggle event, which comes as a task of its own after the click.
  await page.waitForFunction(() => document.getElementById('edit-fill-menu').style.top !== '');
  const box = await page.evaluate(() => {
    const r = document.getElementById('edit-fill-menu').getBoundingClientRect();
    const s = document.querySelector('#edit-fill > summary').getBoundingClientRect();
    return { right: r.right, bottom: r.bottom, top: r.top, summary: s.bottom, width: innerWidth };
  });
  assert.ok(box.right <= box.width - 8, 'the menu stays on screen');
  assert.ok(Math.abs(box.top - (box.summary + 4)) < 1.5, 'the menu opens under its summary');
  await page.click('#btn-fill-m-down');
  assert.deepEqual(await openOnes(), []);
  await page.click('#cells-insert > summary');
  await page.keyboard.press('Escape');
  assert.deepEqual(await openOnes(), []);
  assert.deepEqual(errors, []);
});

test('the formula bar: Escape puts the cell back; Tab enters and moves right', async (t) => {
  const { page, errors } = await fresh(t);
  await typeInBar(page, 'one');
  assert.equal(await text(page, 'addr'), 'A2');
  await page.click('#formula');
  await page.fill('#formula', 'two');
  await page.press('#formula', 'Tab');
  assert.equal(await text(page, 'addr'), 'B2');
  const a1 = await cellPoint(page, 0, 0);
  await page.mouse.click(a1.x, a1.y);
  assert.equal(await page.inputValue('#formula'), 'one');
  await page.click('#formula');
  await page.fill('#formula', 'changed');
  await page.press('#formula', 'Escape');
  assert.equal(await page.inputValue('#formula'), 'one');
  assert.deepEqual(await page.evaluate(() => [SHEET_APP.doc.book.sheets[0].cells.src(0, 1), SHEET_APP.doc.book.sheets[0].cells.src(0, 0)]), ['two', 'one']);
  assert.deepEqual(errors, []);
});

test('a text with line breaks keeps them through the bar and the cell editor; Alt+Enter types one', async (t) => {
  const { page, errors } = await fresh(t);
  const src = (c, r) => page.evaluate(([cc, rr]) => SHEET_APP.doc.book.sheets[0].cells.src(cc, rr), [c, r]);
  await page.evaluate(() => { SHEET_APP.grid().write(0, 0, 'Split\nLine'); SHEET_APP.grid().select(0, 0); });
  assert.equal(await page.inputValue('#formula'), 'Split\nLine');
  // Entered again unchanged, from the bar and from the cell editor.
  await page.click('#formula');
  await page.press('#formula', 'Enter');
  assert.equal(await src(0, 0), 'Split\nLine');
  await page.evaluate(() => { SHEET_APP.grid().select(0, 0); SHEET_APP.grid().host.focus(); });
  await page.keyboard.press('F2');
  await page.keyboard.press('Enter');
  assert.equal(await src(0, 0), 'Split\nLine');
  // Typed with Alt+Enter in both; Enter alone still enters.
  await page.evaluate(() => { SHEET_APP.grid().select(1, 0); SHEET_APP.grid().host.focus(); });
  await page.keyboard.type('one');
  await page.keyboard.press('Alt+Enter');
  await page.keyboard.type('two');
  await page.keyboard.press('Enter');
  await page.click('#formula');
  await page.fill('#formula', 'three');
  await page.press('#formula', 'Alt+Enter');
  await page.keyboard.type('four');
  await page.press('#formula', 'Enter');
  assert.deepEqual([await src(1, 0), await src(1, 1)], ['one\ntwo', 'three\nfour']);
  assert.equal(await text(page, 'addr'), 'B3');
  assert.deepEqual(errors, []);
});

test('View toggles change what is shown, not the workbook; a dialog closes by its button', async (t) => {
  const { page, errors } = await fresh(t);
  await page.click('.ribbon-tab[data-tab="view"]');
  await page.uncheck('#chk-gridlines');
  await page.uncheck('#chk-headings');
  await page.uncheck('#chk-formula-bar');
  const shown = await page.evaluate(() => ({
    grid: ['no-gridlines', 'no-headings'].filter((c) => document.getElementById('grid').classList.contains(c) ||
      document.querySelector('#grid.sheet, #grid .sheet')?.classList.contains(c)),
    bar: getComputedStyle(document.querySelector('.formulabar')).display,
    dirty: SHEET_APP.doc.dirty,
  }));
  assert.deepEqual(shown, { grid: ['no-gridlines', 'no-headings'], bar: 'none', dirty: false });
  await page.check('#chk-formula-bar');
  assert.notEqual(await page.evaluate(() => getComputedStyle(document.querySelector('.formulabar')).display), 'none');

  await page.evaluate(() => document.getElementById('function-dialog').showModal());
  await page.click('#function-dialog button[value="cancel"]');
  assert.equal(await page.evaluate(() => document.getElementById('function-dialog').open), false);
  assert.deepEqual(errors, []);
});

test('undo past a deleted sheet, and an added sheet that is the last one stays', async (t) => {
  const { page, errors } = await fresh(t);
  const state = () => page.evaluate(() => ({
    sheet: document.getElementById('s-sheet').textContent,
    a1: SHEET_APP.doc.book.sheets.map((s) => s.name + '=' + s.cells.src(0, 0)),
    note: document.getElementById('s-note').textContent,
  }));
  const press = (id) => page.evaluate((i) => document.getElementById(i).click(), id);
  // Deleting records nothing; the page is told as the tab strip would tell it.
  const remove = (name) => page.evaluate((n) => {
    const book = SHEET_APP.doc.book;
    book.remove(book.idFor(n));
    QiroSheet.app.tabs.render();
    SHEET_APP.mount();
  }, name);

  await page.click('.sheet-tab-add');
  await typeInBar(page, 'two');
  await page.click('.sheet-tab:has-text("Sheet1")');
  await typeInBar(page, 'one');
  await page.click('.sheet-tab:has-text("Sheet2")');
  await typeInBar(page, 'again');
  await remove('Sheet2');
  await press('btn-undo');
  let s = await state();
  assert.deepEqual(s.a1, ['Sheet1='], 'the deleted sheet\'s steps are dropped, the one before them undone');
  await press('btn-undo');
  s = await state();
  assert.equal(s.note, 'nothing to undo', 'the add of a deleted sheet does not block the history');

  // A sheet added and left as the only one is not taken away by Undo.
  await page.click('.sheet-tab-add');
  await remove('Sheet1');
  await press('btn-undo');
  s = await state();
  assert.equal(s.a1.length, 1);
  assert.equal(s.note, 'nothing to undo');
  assert.equal(await page.evaluate(() => !!(QiroSheet.app.history.peekUndo() || {}).book), true, 'the step is kept');
  assert.deepEqual(errors, []);
});

test('the cell menu works from the keyboard', async (t) => {
  const { page, errors } = await fresh(t);
  await page.evaluate(() => {
    window.__bold = 0;
    document.getElementById('btn-bold').addEventListener('click', () => { window.__bold += 1; });
    SHEET_APP.grid().host.focus();
  });
  await page.keyboard.press('Shift+F10');
  const focused = () => page.evaluate(() => document.activeElement.textContent);
  assert.match(await focused(), /^Cut/);
  // Down to Format, into its submenu, and Bold.
  for (let i = 0; i < 7; i++) await page.keyboard.press('ArrowDown');
  assert.match(await focused(), /^Format/);
  await page.keyboard.press('ArrowRight');
  assert.match(await focused(), /^Bold/);
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.__bold), 1);
  assert.equal(await page.evaluate(() => !!document.querySelector('[role="menu"]:not(#tab-menu):not([hidden])')), false, 'a choice closes the menu');
  assert.deepEqual(errors, []);
});
