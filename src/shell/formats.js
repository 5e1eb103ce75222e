'use strict';
// The document formats of the suite's applications: which formats an
// application offers, what each can carry (data in a capability table, never
// code here), the controls put out of reach while a format is in force, the
// search of a document for what a format would drop, the notice shown before
// anything is lost, where Save goes, and the format picker and label.
// Reads the globals QiroCloseGuard.
(function (root) {
  const STATES = Object.freeze(['carried', 'writer-gap', 'format-limit', 'unverified']);
  const COMING_REASON = 'Working in this format comes after Word.';
  const NATIVE = { BUTTON: 1, INPUT: 1, SELECT: 1, TEXTAREA: 1, OPTION: 1, FIELDSET: 1 };
  // Words that describe a limit of the format, which a writer gap must not claim.
  const LIMIT_WORDS = /(^|[^A-Za-z0-9_'])(cannot|can't|does not support|unsupported|not supported)(?![A-Za-z0-9_'])/i;
  const ATTRS = ['data-format-blocked', 'data-format-reason', 'data-format-title', 'data-format-had-title',
    'data-format-described', 'data-format-had-described', 'data-format-was-disabled'];

  let registry = new Map();
  let blockedHandler = null;
  let replacementPrompt = null;
  let directChange = false;
  let guards = new WeakMap(); // scope -> { options, reasons: Map(sentence -> id) }

  const isText = (v) => typeof v === 'string';
  const blank = (v) => !isText(v) || v.trim() === '';
  const fill = (tpl, ...args) => { let i = 0; return tpl.replace(/\{\}/g, () => String(args[i++])); };
  const lowerSet = (list) => new Set((Array.isArray(list) ? list : []).filter(isText).map((s) => s.toLowerCase()));
  const plainSet = (list) => new Set((Array.isArray(list) ? list : []).filter(isText));

  // ---- Registration ------------------------------------------------------

  function validateTable(table) {
    if (!table || typeof table !== 'object' || !Array.isArray(table.features)) return ['no features list'];
    const problems = [];
    const seen = new Set();
    for (const row of table.features) {
      if (!row || typeof row !== 'object' || blank(row.id) || blank(row.label)) {
        problems.push('a feature has no id or label');
        continue;
      }
      const id = row.id;
      if (seen.has(id)) problems.push(fill('{} appears twice', id));
      seen.add(id);
      if (STATES.indexOf(row.state) < 0) {
        problems.push(fill('{} has state ', id) + JSON.stringify(row.state === undefined ? null : row.state));
        continue;
      }
      if (row.state === 'carried') continue;
      const findable = !!row.detect || !blank(row.undetectable);
      if (row.state === 'unverified') {
        if (blank(row.note)) problems.push(fill('{} is unverified and says what is not known (note)', id));
        if (!findable) problems.push(fill('{} is unverified and says neither how a document using it is found (detect) nor why it cannot be (undetectable)', id));
        continue;
      }
      if (blank(row.reason)) problems.push(fill('{} is not carried and gives no reason', id));
      if (!findable) problems.push(fill('{} is not carried and says neither how a document using it is found (detect) nor why it cannot be (undetectable)', id));
      if (row.state === 'writer-gap' && isText(row.reason) && LIMIT_WORDS.test(row.reason)) {
        problems.push(fill('{} is a writer gap and its reason says the format cannot hold it', id));
      }
      if (row.state === 'format-limit') {
        if (blank(row.spec)) problems.push(fill('{} is a format limit with no spec citation', id));
        if (blank(row.negativeControl)) problems.push(fill('{} is a format limit with no negative control', id));
      }
    }
    return problems;
  }

  function copyRecord(f) {
    const out = Object.assign({}, f);
    out.short = isText(f.short) && f.short ? f.short : f.label;
    out.description = isText(f.description) ? f.description : '';
    if (f.capabilities && typeof f.capabilities === 'object') {
      out.capabilities = Object.assign({}, f.capabilities, {
        features: f.capabilities.features.map((row) => Object.assign({}, row)),
      });
    }
    return out;
  }

  function register(app, spec) {
    const formats = spec && spec.formats;
    if (!app || !Array.isArray(formats) || !formats.length) {
      throw new Error('register(app, { formats: [...] }) needs at least the suite\'s own format');
    }
    if (!formats[0] || !formats[0].own) throw new Error(fill('the first format of {} must be the suite\'s own', app));
    const seen = new Set();
    for (const f of formats) {
      if (!f || blank(f.id) || blank(f.label) || blank(f.ext)) throw new Error('a format needs id, label and ext');
      if (seen.has(f.id)) throw new Error(fill('format {} is registered twice for {}', f.id, app));
      seen.add(f.id);
      if (f.capabilities !== undefined && f.capabilities !== null) {
        const problems = validateTable(f.capabilities);
        if (problems.length) throw new Error(fill('capabilities of {}/{}: ', app, f.id) + problems.join('; '));
      }
    }
    const k = spec.known && typeof spec.known === 'object' ? spec.known : null;
    const known = k ? {
      tags: lowerSet(k.tags),
      classes: plainSet(k.classes),
      attrs: lowerSet(k.attrs),
      attrPrefixes: lowerSet(k.attrPrefixes),
      styleProps: plainSet(k.styleProps),
      ignoreInside: (Array.isArray(k.ignoreInside) ? k.ignoreInside.filter(isText) : []).join(', '),
    } : null;
    registry.set(app, { formats: formats.map(copyRecord), known: known, vocab: undefined });
  }

  function entryOf(app) { return registry.get(app) || null; }

  function formatsFor(app) {
    const e = entryOf(app);
    return e ? e.formats.map((f) => Object.assign({}, f)) : [];
  }

  function info(app, id) {
    const e = entryOf(app);
    if (!e) return null;
    for (const f of e.formats) if (f.id === id) return f;
    return null;
  }

  function formatInfo(app, id) { const f = info(app, id); return f ? Object.assign({}, f) : null; }
  function ownFormat(app) { const e = entryOf(app); return e ? Object.assign({}, e.formats[0]) : null; }
  const usable = (f) => f.status === undefined || f.status === null || f.status === 'ready';

  function fromPath(app, path) {
    const m = /\.([A-Za-z0-9]+)$/.exec(String(path == null ? '' : path));
    const e = entryOf(app);
    if (!m || !e) return null;
    const ext = m[1].toLowerCase();
    for (const f of e.formats) if (String(f.ext).toLowerCase() === ext) return f.id;
    return null;
  }

  function label(app, id) {
    const f = info(app, id);
    if (f) return f.label + ' (.' + f.ext + ')';
    return id == null ? '' : String(id);
  }

  // ---- State and reason --------------------------------------------------

  function rowOf(f, feature) {
    for (const row of f.capabilities.features) if (row.id === feature) return row;
    return null;
  }

  function state(app, id, feature) {
    const f = info(app, id);
    if (!f || f.own || !f.capabilities) return 'carried';
    const row = rowOf(f, feature);
    return row ? row.state : 'unknown';
  }

  function blockedReason(app, id, feature) {
    const s = state(app, id, feature);
    if (s === 'carried' || s === 'unverified') return false;
    if (s === 'unknown') return fill('This control is not in the {} feature list yet.', label(app, id));
    const row = rowOf(info(app, id), feature);
    return row && isText(row.reason) ? row.reason : false;
  }

  function unknownFeatures(app, id, list) {
    return (Array.isArray(list) ? list : []).filter((feature) => state(app, id, feature) === 'unknown');
  }

  function callHandler(handler, reason, feature) {
    const h = typeof handler === 'function' ? handler : blockedHandler;
    if (typeof h === 'function') h(reason, feature);
  }

  function allow(app, id, feature, handler) {
    const reason = blockedReason(app, id, feature);
    if (!reason) return true;
    callHandler(handler, reason, feature);
    return false;
  }

  function onBlocked(handler) { blockedHandler = typeof handler === 'function' ? handler : null; }

  // ---- Putting controls out of reach -------------------------------------

  const canSearch = (scope) => !!scope && typeof scope.querySelectorAll === 'function';
  const docOf = (scope) => (scope && scope.nodeType === 9 ? scope : scope && scope.ownerDocument) || null;

  function reasonId(scope, sentence) {
    const g = guards.get(scope);
    const d = docOf(scope);
    if (!g || !d || typeof d.createElement !== 'function') return null;
    let id = g.reasons.get(sentence);
    if (id) return id;
    id = 'qo-format-reason-' + g.reasons.size;
    const span = d.createElement('span');
    span.id = id;
    span.className = 'qo-visually-hidden';
    span.textContent = sentence;
    const host = scope.nodeType === 9 ? scope.body : scope;
    if (host && typeof host.appendChild === 'function') host.appendChild(span);
    g.reasons.set(sentence, id);
    return id;
  }

  function restore(el) {
    if (el.getAttribute('data-format-blocked') !== '1') return;
    if (el.getAttribute('data-format-had-title') === '1') el.setAttribute('title', el.getAttribute('data-format-title') || '');
    else el.removeAttribute('title');
    el.removeAttribute('aria-disabled');
    if (el.hasAttribute('data-format-described')) {
      if (el.getAttribute('data-format-had-described') === '1') el.setAttribute('aria-describedby', el.getAttribute('data-format-described') || '');
      else el.removeAttribute('aria-describedby');
    }
    if (el.classList) el.classList.remove('qo-format-blocked');
    if (NATIVE[el.tagName]) el.disabled = el.getAttribute('data-format-was-disabled') === '1';
    for (const a of ATTRS) el.removeAttribute(a);
  }

  function block(scope, el, sentence) {
    el.setAttribute('data-format-blocked', '1');
    el.setAttribute('data-format-reason', sentence);
    const hadTitle = el.hasAttribute('title');
    el.setAttribute('data-format-title', hadTitle ? el.getAttribute('title') || '' : '');
    el.setAttribute('data-format-had-title', hadTitle ? '1' : '');
    el.setAttribute('title', sentence);
    el.setAttribute('aria-disabled', 'true');
    const id = reasonId(scope, sentence);
    if (id) {
      const had = el.hasAttribute('aria-describedby');
      el.setAttribute('data-format-described', had ? el.getAttribute('aria-describedby') || '' : '');
      el.setAttribute('data-format-had-described', had ? '1' : '');
      el.setAttribute('aria-describedby', id);
    }
    if (el.classList) el.classList.add('qo-format-blocked');
    if (NATIVE[el.tagName]) {
      el.setAttribute('data-format-was-disabled', el.disabled ? '1' : '');
      el.disabled = true;
    }
  }

  // Restores one element, then blocks it when the format does not carry its feature.
  function test(scope, el, app, id, unknown) {
    restore(el);
    const feature = el.getAttribute('data-feature');
    if (state(app, id, feature) === 'unknown' && unknown.indexOf(feature) < 0) unknown.push(feature);
    const sentence = blockedReason(app, id, feature);
    if (!sentence) return 0;
    block(scope, el, sentence);
    return 1;
  }

  function swallow(ev) {
    ev.preventDefault();
    ev.stopPropagation();
    if (typeof ev.stopImmediatePropagation === 'function') ev.stopImmediatePropagation();
  }

  function blockedAncestor(scope, target) {
    for (let el = target; el && el !== scope; el = el.parentNode) {
      if (typeof el.getAttribute === 'function' && el.getAttribute('data-format-blocked') === '1') return el;
    }
    return null;
  }

  function guard(scope, options) {
    if (guards.has(scope)) return guards.get(scope);
    const g = { options: options || {}, reasons: new Map() };
    guards.set(scope, g);
    const MO = root.MutationObserver;
    if (typeof MO === 'function') {
      new MO((records) => {
        for (const rec of records) {
          const el = rec.target;
          if (rec.type !== 'attributes' || !el || !NATIVE[el.tagName]) continue;
          if (el.getAttribute('data-format-blocked') === '1' && !el.disabled) {
            el.setAttribute('data-format-was-disabled', '');
            el.disabled = true;
          }
        }
      }).observe(scope, { attributes: true, attributeFilter: ['disabled'], subtree: true });
    }
    if (typeof scope.addEventListener === 'function') {
      scope.addEventListener('click', (ev) => {
        const el = blockedAncestor(scope, ev.target);
        if (!el) return;
        swallow(ev);
        callHandler(g.options.onBlocked, el.getAttribute('data-format-reason'), el.getAttribute('data-feature'));
      }, true);
      scope.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Enter' && ev.key !== ' ' && ev.key !== 'Spacebar') return;
        if (blockedAncestor(scope, ev.target)) swallow(ev);
      }, true);
    }
    return g;
  }

  function apply(scope, app, id, options) {
    const unknown = [];
    if (!canSearch(scope)) return { blocked: 0, unknown: unknown };
    guard(scope, options);
    let blocked = 0;
    for (const el of Array.from(scope.querySelectorAll('[data-feature]'))) blocked += test(scope, el, app, id, unknown);
    return { blocked: blocked, unknown: unknown };
  }

  function watch(scope, app, formatNow, options) {
    const MO = root.MutationObserver;
    if (!canSearch(scope) || typeof MO !== 'function') return () => {};
    guard(scope, options);
    const obs = new MO((records) => {
      const id = typeof formatNow === 'function' ? formatNow() : formatNow;
      for (const rec of records) {
        for (const node of Array.from(rec.addedNodes || [])) {
          if (!node || node.nodeType !== 1) continue;
          const list = node.hasAttribute('data-feature') ? [node] : [];
          if (typeof node.querySelectorAll === 'function') list.push(...Array.from(node.querySelectorAll('[data-feature]')));
          for (const el of list) test(scope, el, app, id, []);
        }
      }
    });
    obs.observe(scope, { childList: true, subtree: true });
    return () => obs.disconnect();
  }

  // ---- Searching a document ----------------------------------------------

  const rootsOf = (scope) => (Array.isArray(scope) ? scope : [scope]).filter(canSearch);

  function countSelector(roots, sel) {
    let n = 0;
    for (const r of roots) {
      try { n += r.querySelectorAll(sel).length; } catch (e) { /* a selector this engine cannot read finds nothing */ }
    }
    return n;
  }

  function search(scope, app, id, facts, wanted) {
    const f = info(app, id);
    if (!f || f.own || !f.capabilities) return [];
    const roots = rootsOf(scope);
    const out = [];
    for (const row of f.capabilities.features) {
      if (wanted.indexOf(row.state) < 0 || !row.detect) continue;
      let count;
      if (isText(row.detect) && row.detect.indexOf('fact:') === 0) {
        const v = facts ? facts[row.detect.slice(5)] : undefined;
        count = typeof v === 'number' && isFinite(v) ? v : 0;
      } else {
        count = countSelector(roots, row.detect);
      }
      if (count) out.push({ id: row.id, label: row.label, state: row.state, reason: row.reason, count: count });
    }
    return out;
  }

  function findInDocument(scope, app, id, facts) { return search(scope, app, id, facts, ['writer-gap', 'format-limit']); }
  function notChecked(scope, app, id, facts) { return search(scope, app, id, facts, ['unverified']); }

  function vocabulary(app) {
    const e = entryOf(app);
    if (!e || !e.known) return null;
    if (e.vocab) return e.vocab;
    const k = e.known;
    const v = {
      tags: new Set(k.tags), classes: new Set(k.classes), attrs: new Set(k.attrs),
      attrPrefixes: new Set(k.attrPrefixes), styleProps: new Set(k.styleProps), stylePrefixes: new Set(),
      ignoreInside: k.ignoreInside,
    };
    for (const f of e.formats) {
      if (!f.capabilities) continue;
      for (const row of f.capabilities.features) {
        if (row.state === 'carried' || !isText(row.detect) || row.detect.indexOf('fact:') === 0) continue;
        const sel = row.detect;
        for (const m of sel.matchAll(/\[\s*style\s*\*=\s*(["']?)([^"'\]]*)\1\s*\]/gi)) {
          const text = m[2];
          if (text.endsWith(':')) v.styleProps.add(text.slice(0, -1).trim().toLowerCase());
          else v.stylePrefixes.add(text.trim().toLowerCase());
        }
        const outside = sel.replace(/\[[^\]]*\]/g, ' ');
        for (const m of outside.matchAll(/\.(-?[A-Za-z_][\w-]*)/g)) v.classes.add(m[1]);
        for (const m of sel.matchAll(/\[\s*(data-[\w-]+)/gi)) v.attrs.add(m[1].toLowerCase());
      }
    }
    e.vocab = v;
    return v;
  }

  function otherContent(scope, app) {
    const v = vocabulary(app);
    if (!v) return [];
    const counts = new Map();
    const note = (item) => counts.set(item, (counts.get(item) || 0) + 1);
    const ignored = (el) => {
      if (!v.ignoreInside || typeof el.closest !== 'function') return false;
      try { return !!el.closest(v.ignoreInside); } catch (e) { return false; }
    };
    const knownProp = (prop, tag) => v.styleProps.has(prop) || v.styleProps.has(prop + '@' + tag) ||
      [...v.stylePrefixes].some((p) => prop.indexOf(p) === 0);
    for (const r of rootsOf(scope)) {
      for (const el of Array.from(r.querySelectorAll('*'))) {
        if (ignored(el)) continue;
        const tag = String(el.tagName).toLowerCase();
        if (!v.tags.has(tag)) { note('<' + tag + '>'); continue; }
        const cls = el.getAttribute('class');
        if (cls) for (const c of cls.split(/\s+/)) if (c && !v.classes.has(c)) note('<' + tag + '> class ' + c);
        const style = el.getAttribute('style');
        if (style) {
          for (const decl of style.split(';')) {
            const at = decl.indexOf(':');
            const prop = (at < 0 ? decl : decl.slice(0, at)).trim().toLowerCase();
            if (!prop || prop.indexOf('--') === 0 || knownProp(prop, tag)) continue;
            note('style ' + prop);
          }
        }
        for (const a of Array.from(el.attributes || [])) {
          const name = a.name, low = name.toLowerCase();
          if (low === 'class' || low === 'style' || v.attrs.has(low)) continue;
          if ([...v.attrPrefixes].some((p) => low.indexOf(p) === 0)) continue;
          note('attribute ' + name);
        }
      }
    }
    return [...counts].map(([item, count]) => ({ item: item, count: count }))
      .sort((a, b) => b.count - a.count || (a.item < b.item ? -1 : a.item > b.item ? 1 : 0));
  }

  // ---- Sentences ---------------------------------------------------------

  const counted = (text, n) => text + (n > 1 ? ' (' + n + ')' : '');
  const noStop = (s) => String(s || '').replace(/\.$/, '');

  function lossSentences(losses) {
    return (Array.isArray(losses) ? losses : []).map((l) =>
      counted(l.label, l.count) + ': ' + noStop(l.reason) + ', so it would be left out.');
  }

  function otherSentence(list) {
    if (!Array.isArray(list) || !list.length) return '';
    let s = 'This document has formatting VadoRedo does not make, from a paste, an import or a template: ' +
      list.slice(0, 8).map((x) => counted(x.item, x.count)).join(', ');
    if (list.length > 8) s += ', and ' + (list.length - 8) + ' more';
    return s + '. Word may show those parts differently, so look them over in Word after saving.';
  }

  function notCheckedSentence(list) {
    if (!Array.isArray(list) || !list.length) return '';
    return 'VadoRedo has not checked what Word keeps of: ' +
      list.map((x) => counted(String(x.label).toLowerCase(), x.count)).join(', ') + '.';
  }

  function leftOutSentences(list) {
    const all = Array.isArray(list) ? list : [];
    const out = all.slice(0, 5).map((p) => 'Picture ' + p.n + (p.alt ? ' (' + p.alt + ')' : '') +
      ' will not be in the Word file: ' + p.left + (p.detail ? ' (' + p.detail + ')' : '') + '. It is ' + p.where + '.');
    if (all.length > 5) out.push((all.length - 5) + ' more pictures will not be in the Word file either.');
    return out;
  }

  // ---- The notice before a loss ------------------------------------------

  function complete(req) {
    const r = Object.assign({}, req || {});
    r.intent = r.intent === 'save' ? 'save' : 'change';
    r.losses = Array.isArray(r.losses) ? r.losses : [];
    r.offerCopy = !!r.offerCopy;
    return r;
  }

  function lossTitle(req) {
    const r = complete(req);
    return r.intent === 'save' ? 'Before this replaces the ' + (r.fileLabel || 'file') : 'Before the format changes';
  }

  function confirmLoss(req) {
    const r = complete(req);
    if (!r.losses.length) return Promise.resolve('go');
    if (typeof replacementPrompt === 'function') {
      try { return Promise.resolve(replacementPrompt(r)); } catch (e) { return Promise.reject(e); }
    }
    const d = root.document;
    if (!d || !d.body) return Promise.resolve('cancel');
    // The page's shared question; without it nothing is written unasked.
    const Q = root.QiroCloseGuard;
    if (!Q || typeof Q.question !== 'function') return Promise.resolve('cancel');
    const p = d.createElement('p');
    p.textContent = r.intent === 'save'
      ? 'Saving writes this document over the file, and the file as it is now is replaced. About what goes in:'
      : 'Saved as ' + (r.targetLabel || 'the new format') + ', about what goes in:';
    const ul = d.createElement('ul');
    const lines = Array.isArray(r.sentences) && r.sentences.length ? r.sentences : lossSentences(r.losses);
    for (const line of lines) { const li = d.createElement('li'); li.textContent = line; ul.appendChild(li); }
    const buttons = [];
    if (r.offerCopy) buttons.push(['Save as another file', 'qo-close-guard-save', 'copy']);
    buttons.push([r.intent === 'save' ? 'Save over it' : 'Continue', 'qo-close-guard-discard', 'go']);
    buttons.push(['Cancel', 'qo-close-guard-cancel', 'cancel']);
    return Q.question(d, {
      className: 'qo-close-guard qo-format-loss', titleId: 'qo-format-loss-title', title: lossTitle(r),
      body: [p, ul], buttons,
    });
  }

  function setPrompt(fn) { replacementPrompt = typeof fn === 'function' ? fn : null; }

  // ---- The format a document carries -------------------------------------

  function mustKnow(app, id) {
    if (!info(app, id)) throw new Error(fill('unknown format {} for {}', id, app));
  }

  function track(app, id, options) {
    mustKnow(app, id);
    let current = id;
    let edited = false;
    const listeners = [];
    const tell = (next, prev, via) => { for (const fn of listeners.slice()) fn(next, prev, via); };
    const subscribe = (fn) => {
      if (typeof fn !== 'function') return () => {};
      listeners.push(fn);
      return () => { const i = listeners.indexOf(fn); if (i >= 0) listeners.splice(i, 1); };
    };
    if (options && typeof options.onChange === 'function') subscribe(options.onChange);
    return {
      get: () => current,
      edited: () => edited,
      markEdited: () => { edited = true; },
      subscribe: subscribe,
      reset: (next) => {
        mustKnow(app, next);
        const prev = current;
        current = next;
        edited = false;
        if (next !== prev) tell(next, prev, 'reset');
      },
      set: (next) => {
        if (edited) throw new Error('the format is set before the first edit; use convert() after it');
        mustKnow(app, next);
        if (next === current) return;
        const prev = current;
        current = next;
        tell(next, prev, 'set');
      },
      convert: (next, via) => {
        mustKnow(app, next);
        if (via !== 'save-as' && !directChange) throw new Error('a format change on a document with content goes through Save as');
        if (next === current) return;
        const prev = current;
        current = next;
        tell(next, prev, via || 'direct');
      },
    };
  }

  function allowDirectChange(flag) { directChange = !!flag; }

  function routeSave(req) {
    const r = req || {};
    const f = info(r.app, r.format);
    if (!f) throw new Error(fill('unknown format {} for {}', r.format, r.app));
    const extensions = [f.ext];
    for (const o of entryOf(r.app).formats) if (o !== f && usable(o) && extensions.indexOf(o.ext) < 0) extensions.push(o.ext);
    if (r.saveAs || !r.path) return { action: 'pick', format: f.id, extensions: extensions };
    return { action: 'write', path: r.path, format: f.id };
  }

  // ---- The picker and the label ------------------------------------------

  function mountPicker(container, options) {
    const o = options || {};
    const d = container.ownerDocument || root.document;
    const list = formatsFor(o.app);
    let selected = o.selected != null && list.some((f) => f.id === o.selected) ? o.selected
      : (list[0] ? list[0].id : null);
    const cards = [];
    const paint = () => {
      for (const c of cards) {
        const on = c.getAttribute('data-format') === selected;
        c.setAttribute('aria-checked', on ? 'true' : 'false');
        c.classList.toggle('selected', on);
      }
    };
    while (container.firstChild) container.removeChild(container.firstChild);
    container.classList.add('qo-format-picker');
    container.setAttribute('role', 'radiogroup');
    container.setAttribute('aria-label', 'Document format');
    for (const f of list) {
      const b = d.createElement('button');
      b.type = 'button';
      b.className = 'qo-format-card';
      b.setAttribute('data-format', f.id);
      b.setAttribute('role', 'radio');
      const strong = d.createElement('strong');
      strong.textContent = f.label;
      const ext = d.createElement('small');
      ext.textContent = '.' + f.ext;
      const line = d.createElement('span');
      const ok = usable(f);
      const reason = isText(f.reason) && f.reason ? f.reason : COMING_REASON;
      line.textContent = ok ? f.description : reason;
      b.append(strong, ext, line);
      if (!ok) {
        b.disabled = true;
        b.setAttribute('aria-disabled', 'true');
        b.title = reason;
      }
      b.addEventListener('click', () => {
        if (!ok) return;
        selected = f.id;
        paint();
        if (typeof o.onChoose === 'function') o.onChoose(f.id);
      });
      cards.push(b);
      container.appendChild(b);
    }
    paint();
    return {
      select: (id) => { if (list.some((f) => f.id === id)) selected = id; paint(); },
      get selected() { return selected; },
    };
  }

  function bindLabel(el, app, tracker) {
    const show = () => { el.textContent = label(app, tracker.get()); };
    show();
    return tracker.subscribe(show);
  }

  function _reset() {
    registry = new Map();
    blockedHandler = null;
    replacementPrompt = null;
    directChange = false;
    guards = new WeakMap();
  }

  const QiroFormats = {
    STATES: STATES,
    COMING_REASON: COMING_REASON,
    register: register,
    formatsFor: formatsFor,
    formatInfo: formatInfo,
    ownFormat: ownFormat,
    fromPath: fromPath,
    label: label,
    validateTable: validateTable,
    state: state,
    blockedReason: blockedReason,
    unknownFeatures: unknownFeatures,
    allow: allow,
    onBlocked: onBlocked,
    apply: apply,
    watch: watch,
    vocabulary: vocabulary,
    findInDocument: findInDocument,
    notChecked: notChecked,
    notCheckedSentence: notCheckedSentence,
    otherContent: otherContent,
    otherSentence: otherSentence,
    leftOutSentences: leftOutSentences,
    lossSentences: lossSentences,
    confirmLoss: confirmLoss,
    lossTitle: lossTitle,
    setPrompt: setPrompt,
    track: track,
    allowDirectChange: allowDirectChange,
    routeSave: routeSave,
    mountPicker: mountPicker,
    bindLabel: bindLabel,
    _reset: _reset,
  };

  root.QiroFormats = QiroFormats;
  if (typeof module === 'object' && module.exports) module.exports = QiroFormats;
})(typeof globalThis !== 'undefined' ? globalThis : this);
