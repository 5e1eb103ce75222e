'use strict';
// The ribbon in the real program at 720 px wide: no panel scrolls sideways,
// and every control of every tab is on screen or in its group's More, where
// a real click on the More shows it.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { start } = require('./harness.js');
const { pointer, middle } = require('./clicks.js');
const { until, settle, SHOTS } = require('./page-wait.js');

test('at 720 px every panel fits and every control can be reached', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  await until(app, 'return !!window.SHEET_APP && !!window.RibbonFit');
  await app.command('POST', '/window/rect', { width: 720, height: 860 });
  await until(app, 'return innerWidth <= 720');
  for (const tab of ['home', 'insert', 'formulas', 'data', 'view']) {
    const at = await middle(app, `.ribbon-tab[data-tab="${tab}"]`);
    await pointer(app, at.x, at.y);
    await until(app, 'return document.querySelector(".ribbon-panel.active").dataset.tab === arguments[0]', 5000, [tab]);
    // The ribbon fits itself to the window in animation frames.
    const state = await settle(app, `const p = document.querySelector('.ribbon-panel.active');
      const shown = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.right <= innerWidth + 0.5 && r.left >= -0.5; };
      const controls = Array.from(p.querySelectorAll('button[id], select[id], input[id], details[id]'))
        .filter((el) => !el.closest('.insert-menu') && getComputedStyle(el).display !== 'none' && !el.closest('[hidden]:not(details.group-more)'));
      return {
        fits: p.scrollWidth <= p.clientWidth,
        overflowing: p.classList.contains('ribbon-overflowing'),
        away: controls.filter((el) => !shown(el) && !el.closest('details.group-more')).map((el) => el.id),
        inMores: controls.filter((el) => el.closest('details.group-more')).map((el) => el.id),
      };`, (st) => st.fits && !st.overflowing && !st.away.length);
    assert.equal(state.fits, true, tab + ' fits');
    assert.equal(state.overflowing, false, tab);
    assert.deepEqual(state.away, [], tab + ': controls off screen outside any More');
    // Each control in a More shows on screen once its More is opened by a click.
    for (const id of state.inMores) {
      const more = await app.evalInPage(`const m = document.getElementById(arguments[0]).closest('details.group-more');
        if (!m.id) m.id = 'more-of-' + arguments[0]; return m.open ? null : m.id;`, [id]);
      if (more) {
        const s = await middle(app, '#' + more + ' > summary');
        assert.ok(s, more + ' has a button on screen');
        await pointer(app, s.x, s.y);
        await until(app, 'return document.getElementById(arguments[0]).open', 5000, [more]);
      }
      const onScreen = await app.evalInPage(`const r = document.getElementById(arguments[0]).getBoundingClientRect();
        return r.width > 0 && r.left >= 0 && r.right <= innerWidth;`, [id]);
      assert.ok(onScreen, id + ' shows in its More');
    }
    if (tab === 'home') {
      const first = await app.evalInPage('const m = document.querySelector(".ribbon-panel.active details.group-more:not([hidden])"); if (!m.id) m.id = "more-first"; m.open = false; return m.id;');
      const s = await middle(app, '#' + first + ' > summary');
      await pointer(app, s.x, s.y);
      await until(app, 'return document.getElementById(arguments[0]).open', 5000, [first]);
      await app.screenshot(path.join(SHOTS, 'ribbon-720.png'));
      await app.evalInPage('for (const m of document.querySelectorAll("details.group-more[open]")) m.open = false; return 1;');
    }
  }
});
