'use strict';
// Which commands of a registry a phone's five slots show, the recent list the
// slots learn from, and the checks a registry must pass. Pure: the page and
// Node load it alike.
// Reads no other module's global.
(function (root) {
  const SLOTS = 5;
  const PINNED = 2;
  const RECENT = 6;
  const TABLET_DP = 600;
  const CONTEXTS = Object.freeze(['text', 'list', 'table', 'image', 'cell', 'range', 'any']);
  // The most specific first: a list in a table is a table.
  const SPECIFIC = Object.freeze(['image', 'table', 'list']);

  const isText = (v) => typeof v === 'string' && v.length > 0;
  const list = (v) => (Array.isArray(v) ? v : []);
  const serves = (cmd, context) => {
    const c = list(cmd.contexts);
    return c.includes(context) || c.includes('any');
  };
  const offered = (cmd) => cmd && cmd.phone === true && !cmd.bar;

  function describe(cmd) {
    if (cmd && cmd.id !== undefined && cmd.id !== null && cmd.id !== '') return String(cmd.id);
    try { return JSON.stringify(cmd); } catch (_) { return String(cmd); }
  }

  function validate(registry, options) {
    const o = options || {};
    const known = (name) => (Array.isArray(o[name]) ? new Set(o[name]) : null);
    const controls = known('controls');
    const actions = known('actions');
    const tabs = known('tabs');
    const icons = known('icons');
    const contexts = new Set(CONTEXTS.concat(list(o.contexts)));
    const problems = [];
    const seen = new Set();
    for (const cmd of list(registry)) {
      const id = cmd && cmd.id;
      if (!isText(id)) { problems.push('a command has no id: ' + describe(cmd)); continue; }
      if (seen.has(id)) problems.push(id + ' is listed twice');
      seen.add(id);
      if (!isText(cmd.label)) problems.push(id + ' has no label');
      if (isText(cmd.control) === isText(cmd.run)) problems.push(id + ' needs a control or a run (one of them)');
      if (typeof cmd.phone !== 'boolean') problems.push(id + ' does not say whether a phone gets it');
      if (cmd.phone !== true) continue;
      if (!cmd.bar && !isText(cmd.tab)) problems.push(id + ' has no tab');
      if (isText(cmd.tab) && tabs && !tabs.has(cmd.tab)) problems.push(id + ' is under the tab ' + cmd.tab + ', which does not exist');
      const own = list(cmd.contexts);
      if (!own.length) problems.push(id + ' has no contexts');
      for (const x of own) if (!contexts.has(x)) problems.push(id + ' names the context ' + x + ', which does not exist');
      if (cmd.pin && typeof cmd.pin === 'object') {
        for (const x of Object.keys(cmd.pin)) {
          if (!own.includes(x) && !own.includes('any')) problems.push(id + ' is pinned in ' + x + ' but does not serve it');
        }
      }
      if (isText(cmd.control) && controls && !controls.has(cmd.control)) {
        problems.push(id + ' points at the control ' + cmd.control + ', which the desktop ribbon does not have');
      }
      if (isText(cmd.icon) && icons && !icons.has(cmd.icon)) problems.push(id + ' names the icon ' + cmd.icon + ', which shell/icons does not have');
      if (isText(cmd.run) && actions && !actions.has(cmd.run)) problems.push(id + ' runs ' + cmd.run + ', which is not a phone action');
    }
    return problems;
  }

  function contextOf(facts) {
    const f = facts && typeof facts === 'object' ? facts : {};
    if (isText(f.context)) return f.context;
    for (const c of SPECIFIC) if (f[c] === true) return c;
    return 'text';
  }

  function chooseSlots(registry, options) {
    const o = options || {};
    const context = isText(o.context) ? o.context : 'text';
    const slots = Number.isInteger(o.slots) && o.slots >= 0 ? o.slots : SLOTS;
    const pinned = Number.isInteger(o.pinned) && o.pinned >= 0 ? o.pinned : PINNED;
    const pool = list(registry).filter((c) => offered(c) && isText(c.id) && serves(c, context));
    const inPool = new Map(pool.map((c) => [c.id, c]));
    const out = [];
    const take = (id) => { if (out.length < slots && inPool.has(id) && !out.includes(id)) out.push(id); };
    const rank = (c) => (c.pin && typeof c.pin === 'object' && typeof c.pin[context] === 'number' ? c.pin[context] : null);
    const pins = pool.filter((c) => rank(c) !== null).sort((a, b) => rank(a) - rank(b))
      .slice(0, Math.min(pinned, slots));
    for (const c of pins) take(c.id);
    for (const id of list(o.recents)) take(id);
    for (const c of pool) take(c.id);
    return out;
  }

  function recordUse(recents, id, max) {
    const limit = Number.isInteger(max) && max >= 0 ? max : RECENT;
    return [id].concat(list(recents).filter((x) => x !== id)).slice(0, limit);
  }

  function layoutFor(widthDp) {
    return widthDp >= TABLET_DP ? 'tablet' : 'phone';
  }

  function sheetTabs(registry, tabOrder) {
    const groups = new Map();
    for (const c of list(registry)) {
      if (!offered(c) || !isText(c.tab)) continue;
      if (!groups.has(c.tab)) groups.set(c.tab, []);
      groups.get(c.tab).push(c.id);
    }
    const order = Array.isArray(tabOrder) ? tabOrder.map((t) => (t && typeof t === 'object' ? t.id : t)) : [...groups.keys()];
    const out = [];
    // A tab the order does not name still shows, after the named ones.
    for (const tab of order.concat([...groups.keys()])) {
      if (groups.has(tab)) { out.push({ tab, commands: groups.get(tab) }); groups.delete(tab); }
    }
    return out;
  }

  const RibbonSlots = {
    SLOTS, PINNED, RECENT, TABLET_DP, CONTEXTS, SPECIFIC,
    validate, contextOf, chooseSlots, recordUse, layoutFor, sheetTabs,
  };
  root.RibbonSlots = RibbonSlots;
  if (typeof module === 'object' && module.exports) module.exports = RibbonSlots;
})(typeof globalThis !== 'undefined' ? globalThis : this);
