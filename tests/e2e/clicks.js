'use strict';
// Real pointer clicks and key chords in the program under test, through the
// driver's input actions, on page controls found by id (opening the ribbon's
// More and drop-down menus on the way) or on menu items found by label.
const assert = require('node:assert/strict');
const { until, sleep } = require('./page-wait.js');

async function pointer(app, x, y, button = 0) {
  await app.command('POST', '/actions', {
    actions: [{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0 },
        { type: 'pointerDown', button }, { type: 'pointerUp', button },
      ],
    }],
  });
  await app.command('DELETE', '/actions');
}

// Where an element's middle is once the ribbon has stopped moving (it fits
// itself to the window in animation frames).
async function middle(app, sel) {
  let last = null;
  for (let i = 0; i < 20; i++) {
    const r = await app.evalInPage(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
      return r.width ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;`, [sel]);
    if (r && last && r.x === last.x && r.y === last.y) return r;
    last = r;
    await sleep(150);
  }
  return last;
}

// A real click on a control, opening its drop-down menu first when it sits in one.
async function click(app, id) {
  // A control the ribbon shed for room sits in its group's More menu.
  const more = await app.evalInPage(`const m = document.getElementById(arguments[0]).closest('details.group-more');
    if (!m) return null; if (!m.id) m.id = 'more-' + arguments[0]; return m.open ? null : m.id;`, [id]);
  if (more) {
    const at = await middle(app, '#' + more + ' > summary');
    await pointer(app, at.x, at.y);
    await until(app, 'return document.getElementById(arguments[0]).open', 5000, [more]);
  }
  const inMenu = await app.evalInPage('const m = document.getElementById(arguments[0]).closest("details.insert-dropdown"); return m ? m.id : null', [id]);
  if (inMenu) {
    // Each click toggles the menu, so the next one waits until this one has
    // had every chance to open it.
    for (let i = 0; i < 3; i++) {
      if (await app.evalInPage('return document.getElementById(arguments[0]).open', [inMenu])) break;
      const at = await middle(app, '#' + inMenu + ' > summary');
      await pointer(app, at.x, at.y);
      try { await until(app, 'return document.getElementById(arguments[0]).open', 10000, [inMenu]); } catch (_) { /* click again */ }
    }
    assert.ok(await app.evalInPage('return document.getElementById(arguments[0]).open', [inMenu]), inMenu + ' opened');
  }
  const at = await middle(app, '#' + id);
  assert.ok(at, id + ' is on screen');
  await pointer(app, at.x, at.y);
}

// Ctrl held down over a key.
async function chord(app, key) {
  const ctrl = '\uE009';
  await app.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value: ctrl }, { type: 'keyDown', value: key },
      { type: 'keyUp', value: key }, { type: 'keyUp', value: ctrl }] }],
  });
  await app.command('DELETE', '/actions');
}

// A real click on the item of the open right-click menu whose label is `label`.
async function clickMenuItem(app, label) {
  await until(app, `const m = document.querySelector('.context-menu');
    return m && Array.from(m.querySelectorAll('.context-menu-label')).some((b) => b.textContent.trim() === arguments[0]);`, 5000, [label]);
  const at = await app.evalInPage(`const b = Array.from(document.querySelectorAll('.context-menu .context-menu-label'))
    .find((x) => x.textContent.trim() === arguments[0]).closest('.context-menu-item'); const r = b.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`, [label]);
  await pointer(app, at.x, at.y);
}

module.exports = { pointer, middle, click, chord, clickMenuItem };
