'use strict';
// Context-menu items made from a command registry: the application names
// which commands go in which section for a context, and each command's label,
// icon and contexts come from the registry, so a menu never offers a command
// where the registry says it does not apply.
// Reads no globals.
(function (root) {
  function serves(command, context) {
    const cs = command && Array.isArray(command.contexts) ? command.contexts : [];
    return cs.includes(context) || cs.includes('any');
  }

  // build({registry, context, spec, act, all}), or the same positionally.
  function build(a, context, spec, act, all) {
    const o = Array.isArray(a) || arguments.length > 1 ? { registry: a, context, spec, act, all } : a || {};
    const byId = new Map();
    for (const c of o.registry || []) if (c && c.id != null) byId.set(c.id, c);
    const acts = o.act || {};
    const usable = (cmd) => !!cmd && (o.all === true || cmd.phone !== false) && serves(cmd, o.context);

    const commandItem = (id, fields) => {
      const cmd = byId.get(id);
      if (!usable(cmd)) return null;
      const blocked = typeof acts.blocked === 'function' ? acts.blocked(id) : false;
      const item = {
        label: cmd.label,
        icon: cmd.icon,
        disabled: blocked || false,
        action: () => { if (typeof acts.run === 'function') acts.run(id); },
      };
      if (typeof acts.active === 'function' && acts.active(id)) item.checked = true;
      if (fields) {
        for (const k of Object.keys(fields)) if (k !== 'command') item[k] = fields[k];
      }
      return item;
    };

    const entry = (e) => {
      if (e == null) return null;
      if (typeof e === 'string') return commandItem(e, null);
      if (typeof e !== 'object') return null;
      if ('item' in e) return e.item || null;
      if ('group' in e) {
        const sub = (e.commands || []).map((id) => commandItem(id, null)).filter(Boolean);
        return sub.length ? { label: e.group, icon: e.icon, submenu: sub } : null;
      }
      if ('command' in e) return commandItem(e.command, e);
      return null;
    };

    const out = [];
    for (const section of o.spec || []) {
      const items = (section || []).map(entry).filter(Boolean);
      if (!items.length) continue;
      if (out.length) out.push({ separator: true });
      out.push(...items);
    }
    return out;
  }

  const RegistryMenu = { build, serves };
  root.RegistryMenu = RegistryMenu;
  if (typeof module === 'object' && module.exports) module.exports = RegistryMenu;
})(typeof globalThis !== 'undefined' ? globalThis : this);
