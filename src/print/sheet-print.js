'use strict';
// How sheets look on paper: the paper table, each sheet's setup from its page
// record, the cut of rows and columns into pages, and the pages written as
// self-contained HTML documents, one per run of pages on the same paper.
// Pure: the grid's style functions come in through the options. The only
// state is the machine's paper.
(function (root) {
  const PX = 96;
  const MM = PX / 25.4;
  const SLACK = 1; // a page as tall as its paper spills a blank page in print
  const GRID = '#bfbfbf';
  const HEAD_W = 36, HEAD_H = 20;
  const GRID_RB = 'border-right:1px solid ' + GRID + ';border-bottom:1px solid ' + GRID + ';';
  const GRID_L = 'border-left:1px solid ' + GRID + ';', GRID_T = 'border-top:1px solid ' + GRID + ';';
  const MAX_PAGES = 10000;
  const MAX_MARKUP = 256 * 1024 * 1024;
  const HEX_COLOR = /^#[0-9a-fA-F]{3,8}$/;
  const FONT_NAME = /^[\p{L}\p{N} ._-]{1,64}$/u;
  const LINE_BREAK = /\r\n?|\n/g;

  const PAPER_LIST = Object.freeze([
    [1, 'Letter', 215.9, 279.4], [2, 'Letter Small', 215.9, 279.4], [3, 'Tabloid', 279.4, 431.8],
    [4, 'Ledger', 431.8, 279.4], [5, 'Legal', 215.9, 355.6], [6, 'Statement', 139.7, 215.9],
    [7, 'Executive', 184.15, 266.7], [8, 'A3', 297, 420], [9, 'A4', 210, 297], [10, 'A4 Small', 210, 297],
    [11, 'A5', 148, 210], [12, 'B4 (JIS)', 257, 364], [13, 'B5 (JIS)', 182, 257], [14, 'Revor', 215.9, 330.2],
    [15, 'Quarto', 215, 275], [16, '10 x 14 in', 254, 355.6], [17, '11 x 17 in', 279.4, 431.8],
    [18, 'Note', 215.9, 279.4], [27, 'Envelope DL', 110, 220], [28, 'Envelope C5', 162, 229],
    [29, 'Envelope C3', 324, 458], [30, 'Envelope C4', 229, 324], [31, 'Envelope C6', 114, 162],
    [32, 'Envelope C65', 114, 229], [33, 'B4 (ISO)', 250, 353], [34, 'B5 (ISO)', 176, 250],
    [35, 'B6 (ISO)', 125, 176], [40, 'German Std Fanfold', 215.9, 304.8],
    [41, 'German Legal Fanfold', 215.9, 330.2], [42, 'B4 (ISO)', 250, 353], [43, 'Japanese Postcard', 100, 148],
    [50, 'Letter Extra', 241.3, 304.8], [51, 'Legal Extra', 241.3, 381], [52, 'Tabloid Extra', 296.9, 457.2],
    [53, 'A4 Extra', 235.5, 322.3], [54, 'Letter Transverse', 209.55, 279.4], [55, 'A4 Transverse', 210, 297],
    [56, 'Letter Extra Transverse', 241.3, 304.8], [57, 'Super A', 227, 356], [58, 'Super B', 305, 487],
    [59, 'Letter Plus', 215.9, 322.3], [60, 'A4 Plus', 210, 330], [61, 'A5 Transverse', 148, 210],
    [62, 'B5 (JIS) Transverse', 182, 257], [63, 'A3 Extra', 322, 445], [64, 'A5 Extra', 174, 235],
    [65, 'B5 (ISO) Extra', 201, 276], [66, 'A2', 420, 594], [67, 'A3 Transverse', 297, 420],
    [68, 'A3 Extra Transverse', 322, 445], [70, 'A6', 105, 148],
  ].map((r) => Object.freeze(r)));
  const PAPERS = {}, PAPER_NAMES = {};
  for (const [code, name, w, h] of PAPER_LIST) { PAPERS[code] = Object.freeze([w, h]); PAPER_NAMES[code] = name; }
  Object.freeze(PAPERS); Object.freeze(PAPER_NAMES);
  const PAPER_CODES = Object.freeze({
    letter: 1, tabloid: 3, ledger: 4, legal: 5, statement: 6, executive: 7,
    a3: 8, a4: 9, a5: 11, b4: 12, b5: 13, revor: 14, a6: 70,
  });
  const LETTER_REGIONS = Object.freeze(new Set(['US', 'CA', 'MX', 'CL', 'CO', 'CR', 'DO', 'GT', 'HN',
    'NI', 'PA', 'PR', 'SV', 'VE', 'BZ', 'BO', 'CU', 'PH']));
  const USUAL_MARGINS = Object.freeze([0.7, 0.7, 0.75, 0.75, 0.3, 0.3]);

  let systemPaper = 9;

  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const isNum = (v) => typeof v === 'number' && isFinite(v);
  const isWhole = (v) => Number.isInteger(v);

  // The one escaping helper every text passes through.
  const SPECIAL = /[&<>"]/;
  function esc(v) {
    const s = String(v);
    if (!SPECIAL.test(s)) return s;
    return s.replace(/[&<>"]/g, (ch) => (ch === '&' ? '&amp;' : ch === '<' ? '&lt;' : ch === '>' ? '&gt;' : '&quot;'));
  }
  function num(n) {
    const v = Math.round(n * 100) / 100;
    return String(v === 0 ? 0 : v);
  }
  const px = (n) => num(n) + 'px';
  const place = (x, y, w, h) => 'left:' + px(x) + ';top:' + px(y) + ';width:' + px(w) + ';height:' + px(h) + ';';

  function paperForLocale(hint) {
    const h = typeof hint === 'string' ? hint.trim() : '';
    const low = h.toLowerCase();
    if (has(PAPER_CODES, low)) return PAPER_CODES[low];
    const m = /^[A-Za-z]{2,3}[_-]([A-Za-z]{2})(?![A-Za-z])/.exec(h);
    if (m && LETTER_REGIONS.has(m[1].toUpperCase())) return 1;
    return 9;
  }

  function setSystemPaper(hint) {
    systemPaper = paperForLocale(hint);
    return systemPaper;
  }

  // A code, or a paper name, as a code; null when it is neither.
  function codeOf(p) {
    if (typeof p === 'string') {
      const low = p.trim().toLowerCase();
      if (has(PAPER_CODES, low)) return PAPER_CODES[low];
      return null;
    }
    return isNum(p) ? p : null;
  }

  function paperMm(code, landscape) {
    let c = codeOf(code);
    if (c === null || !has(PAPERS, c)) c = has(PAPERS, systemPaper) ? systemPaper : 9;
    const [w, h] = PAPERS[c];
    return landscape ? [h, w] : [w, h];
  }

  function pair(v) { return Array.isArray(v) && v.length === 2 && v.every(isWhole) ? [v[0], v[1]] : null; }

  function setupOf(page, paper) {
    const p = page && typeof page === 'object' ? page : {};
    const m = Array.isArray(p.margins) && p.margins.length === 6 && p.margins.every((v) => isNum(v) && v >= 0)
      ? p.margins : USUAL_MARGINS;
    let code = null;
    for (const cand of [p.paper_size, paper, systemPaper]) {
      const c = cand === undefined || cand === null ? null : codeOf(cand);
      if (c !== null) { code = c; break; }
    }
    if (!has(PAPERS, code)) code = systemPaper;
    let scale = typeof p.scale === 'number' && isFinite(p.scale) && p.scale !== 0 ? Math.round(p.scale) : 100;
    scale = Math.min(400, Math.max(10, scale));
    const fit = p.fit_to_page === true;
    const fitOf = (v) => (v === undefined || v === null ? 1 : isNum(v) ? Math.max(0, Math.round(v)) : 1);
    const breaks = (v) => (Array.isArray(v) ? v.filter(isWhole) : []);
    return {
      paper: code,
      landscape: p.landscape === true,
      scale: scale,
      fit: fit,
      fitWidth: fit ? fitOf(p.fit_width) : 0,
      fitHeight: fit ? fitOf(p.fit_height) : 0,
      margins: { left: m[0], right: m[1], top: m[2], bottom: m[3], header: m[4], footer: m[5] },
      gridlines: p.print_gridlines === true,
      headings: p.print_headings === true,
      centerH: p.center_h === true,
      centerV: p.center_v === true,
      header: typeof p.header === 'string' ? p.header : '',
      footer: typeof p.footer === 'string' ? p.footer : '',
      area: Array.isArray(p.print_area) && p.print_area.length === 4 && p.print_area.every(isWhole) ? p.print_area.slice() : null,
      repeatRows: pair(p.repeat_rows),
      repeatCols: pair(p.repeat_cols),
      rowBreaks: breaks(p.row_breaks),
      colBreaks: breaks(p.col_breaks),
    };
  }

  function pageBox(setup) {
    const [wm, hm] = paperMm(setup.paper, setup.landscape);
    const w = wm * MM, h = hm * MM;
    const m = setup.margins;
    const left = m.left * PX, top = m.top * PX;
    const drawH = Math.max(1, h - SLACK);
    return {
      w: w, h: h, drawH: drawH, left: left, top: top,
      contentW: Math.max(1, w - left - m.right * PX),
      contentH: Math.max(1, drawH - top - m.bottom * PX),
    };
  }

  function regionOf(setup, usedCols, usedRows) {
    const a = setup && setup.area;
    if (a) return [Math.min(a[0], a[2]), Math.min(a[1], a[3]), Math.max(a[0], a[2]), Math.max(a[1], a[3])];
    if (usedCols > 0 && usedRows > 0) return [0, 0, usedCols - 1, usedRows - 1];
    return null;
  }

  function splitAxis(start, end, sizeOf, avail, repeat, breaks) {
    let repeated = 0;
    if (repeat) for (let t = repeat[0]; t <= repeat[1]; t++) repeated += sizeOf(t);
    const at = breaks && breaks.length ? new Set(breaks) : null;
    const out = [];
    let i = start;
    while (i <= end) {
      let used = repeat && i > repeat[1] ? repeated : 0;
      let j = i;
      while (j <= end) {
        const s = sizeOf(j);
        if (j > i && ((at && at.has(j)) || used + s > avail + 0.000001)) break;
        used += s;
        j++;
      }
      out.push([i, j - 1]);
      i = j;
    }
    return out;
  }

  function paginate(sheet, box) {
    const st = sheet.setup, reg = sheet.region;
    const hw = st.headings ? HEAD_W : 0, hh = st.headings ? HEAD_H : 0;
    const cut = (s, manual) => ({
      scale: s,
      cols: splitAxis(reg[0], reg[2], sheet.colPx, Math.max(1, box.contentW / s - hw), st.repeatCols, manual ? st.colBreaks : null),
      rows: splitAxis(reg[1], reg[3], sheet.rowPx, Math.max(1, box.contentH / s - hh), st.repeatRows, manual ? st.rowBreaks : null),
    });
    if (!st.fit || (st.fitWidth === 0 && st.fitHeight === 0)) return cut(st.scale / 100, true);
    const good = (pct) => {
      const c = cut(pct / 100, false);
      return (st.fitWidth === 0 || c.cols.length <= st.fitWidth) && (st.fitHeight === 0 || c.rows.length <= st.fitHeight);
    };
    if (good(100)) return cut(1, false);
    let lo = 10, hi = 100;
    while (hi - lo > 1) {
      const mid = Math.floor((lo + hi) / 2);
      if (good(mid)) lo = mid; else hi = mid;
    }
    return cut(lo / 100, false);
  }

  // Excel's header and footer codes into three lists of runs.
  function parseHeaderFooter(text) {
    const parts = { left: [], center: [], right: [] };
    const s = typeof text === 'string' ? text : '';
    let part = 'center';
    const look = {};
    let buf = '';
    const withLook = (run) => {
      for (const k of ['b', 'i', 'u', 's']) if (look[k]) run[k] = true;
      for (const k of ['size', 'font', 'color']) if (look[k] !== undefined) run[k] = look[k];
      return run;
    };
    const close = () => { if (buf) { parts[part].push(withLook({ text: buf })); buf = ''; } };
    const FIELDS = { P: 'page', N: 'pages', D: 'date', T: 'time', F: 'file', Z: 'path', A: 'sheet' };
    const PARTS = { L: 'left', C: 'center', R: 'right' };
    const TOGGLES = { B: 'b', I: 'i', U: 'u', S: 's' };
    let i = 0;
    while (i < s.length) {
      const ch = s[i];
      if (ch !== '&') { buf += ch; i++; continue; }
      if (i + 1 >= s.length) break; // a lone "&" at the end ends the text
      const nx = s[i + 1], up = nx.toUpperCase();
      if (nx === '&') { buf += '&'; i += 2; continue; }
      if (has(PARTS, up)) { close(); part = PARTS[up]; i += 2; continue; }
      if (has(FIELDS, up)) { close(); parts[part].push(withLook({ field: FIELDS[up] })); i += 2; continue; }
      if (has(TOGGLES, up)) { close(); look[TOGGLES[up]] = !look[TOGGLES[up]]; i += 2; continue; }
      if (nx === '"') {
        const end = s.indexOf('"', i + 2);
        if (end < 0) { close(); i = s.length; break; } // an unclosed name drops the rest
        close();
        const name = s.slice(i + 2, end).split(',')[0].trim();
        if (name) look.font = name;
        i = end + 1;
        continue;
      }
      if (up === 'K') {
        const hex = s.slice(i + 2, i + 8);
        if (/^[0-9a-fA-F]{6}$/.test(hex)) { close(); look.color = '#' + hex; i += 8; } else i += 2;
        continue;
      }
      if (nx >= '0' && nx <= '9') {
        close();
        let j = i + 1;
        while (j < s.length && j < i + 4 && s[j] >= '0' && s[j] <= '9') j++;
        look.size = Number(s.slice(i + 1, j));
        i = j;
        continue;
      }
      close();
      i += 2; // pictures and the codes not printed go with their letter
    }
    close();
    return parts;
  }

  function runsHtml(runs, values) {
    let out = '';
    for (const run of runs) {
      const text = esc(run.field ? (values[run.field] === undefined || values[run.field] === null ? '' : values[run.field]) : run.text);
      let st = '';
      if (run.b) st += 'font-weight:700;';
      if (run.i) st += 'font-style:italic;';
      if (run.u || run.s) st += 'text-decoration:' + (run.u ? 'underline ' : '') + (run.s ? 'line-through' : '') + ';';
      if (run.size !== undefined) st += 'font-size:' + esc(run.size) + 'pt;';
      if (typeof run.font === 'string' && FONT_NAME.test(run.font)) st += 'font-family:"' + esc(run.font) + '",sans-serif;';
      if (typeof run.color === 'string' && HEX_COLOR.test(run.color)) st += 'color:' + run.color + ';';
      out += st ? '<span style="' + esc(st) + '">' + text + '</span>' : text;
    }
    return out;
  }

  function columnName(c) {
    let n = Math.floor(c) + 1, s = '';
    while (n > 0) { const r = (n - 1) % 26; s = String.fromCharCode(65 + r) + s; n = Math.floor((n - 1) / 26); }
    return s;
  }

  function startsOf(size) {
    const sums = [0];
    return function start(i) {
      while (sums.length <= i) { const k = sums.length - 1; sums.push(sums[k] + size(k)); }
      return sums[i];
    };
  }

  function objectRect(anchor, colStart, rowStart, colPx, rowPx) {
    const corner = (p) => {
      const c = p[0], r = p[1];
      const cw = colPx(c), rh = rowPx(r);
      const dx = Math.min(Math.max(0, isNum(p[2]) ? p[2] : 0), cw), dy = Math.min(Math.max(0, isNum(p[3]) ? p[3] : 0), rh);
      return [colStart(c) + dx, rowStart(r) + dy];
    };
    const [x1, y1] = corner(anchor.from), [x2, y2] = corner(anchor.to);
    return { x: x1, y: y1, w: Math.max(0, x2 - x1), h: Math.max(0, y2 - y1) };
  }

  const PAGE_CSS = [
    'html,body{margin:0;padding:0;background:#fff}',
    "body{font-family:Calibri,Carlito,'Liberation Sans',Arial,sans-serif;font-size:14.67px;color:#000;-webkit-print-color-adjust:exact;print-color-adjust:exact}",
    '.pg{position:relative;overflow:hidden;break-after:page;page-break-after:always}',
    '.pg:last-child{break-after:auto;page-break-after:auto}',
    '.area{position:absolute;overflow:hidden}',
    '.sc{position:absolute;left:0;top:0;transform-origin:0 0}',
    '.b,.t,.hd,.ob,.ob-block{position:absolute;box-sizing:border-box}',
    '.ob-block{overflow:hidden}.ob>img,.ob>svg{display:block;width:100%;height:100%}',
    '.t{display:flex;padding:0 6px 2px;overflow:hidden;white-space:pre}',
    '.hd{background:#f0f0f0;border-right:1px solid #999;border-bottom:1px solid #999;display:flex;align-items:center;justify-content:center;font-size:12px}',
    '.hf{position:absolute;display:flex;justify-content:space-between;align-items:center;font-size:11pt;line-height:1.2}',
    '.hf>span{flex:1 1 0;white-space:pre}.hf>span:nth-child(1){text-align:left}.hf>span:nth-child(2){text-align:center}.hf>span:nth-child(3){text-align:right}',
  ].join('\n');

  const NO_CSS = { fontFamilyCss: () => '', borderCss: () => '', gradientCss: () => '', canSpill: () => false, spillRoom: null };

  function isEmptyCell(cell) { return !cell || typeof cell.text !== 'string' || cell.text === ''; }

  // The cells of one page: border and fill boxes first, then the texts.
  // The text look of a style for one alignment, kept per style object.
  function textLook(style, al, css, cache) {
    let byAl = cache.get(style);
    if (!byAl) { byAl = {}; cache.set(style, byAl); }
    let t = byAl[al];
    if (t !== undefined) return t;
    t = 'justify-content:' + (al === 'left' ? 'flex-start' : al === 'right' ? 'flex-end' : 'center') + ';text-align:' + al + ';';
    const va = style && style.valign;
    t += 'align-items:' + (va === 'top' ? 'flex-start' : va === 'middle' ? 'center' : 'flex-end') + ';';
    if (style && style.wrap) t += 'white-space:pre-wrap;overflow-wrap:anywhere;';
    if (style) {
      const ind = isWhole(style.indent) && style.indent > 0 ? Math.min(250, style.indent) : 0;
      if (ind) t += (al === 'right' ? 'padding-right:' : 'padding-left:') + px(6 + ind * 9) + ';';
      const fam = css.fontFamilyCss(style.font);
      if (fam) t += 'font-family:' + esc(fam) + ';';
      const size = typeof style.size === 'string' && style.size.trim() !== '' ? Number(style.size) : style.size;
      if (isNum(size) && size >= 1 && size <= 409) t += 'font-size:' + px(size * 96 / 72) + ';';
      if (style.b) t += 'font-weight:700;';
      if (style.i) t += 'font-style:italic;';
      if (style.u || style.s) t += 'text-decoration:' + (style.u ? 'underline ' : '') + (style.s ? 'line-through' : '') + ';';
      if (typeof style.color === 'string' && HEX_COLOR.test(style.color)) t += 'color:' + style.color + ';';
    }
    byAl[al] = t;
    return t;
  }

  // A text cell's rich runs, each with its own look, while they still spell
  // its text; else the empty text.
  function richHtml(style, cell, line, css) {
    const runs = style && style.rich;
    if (!Array.isArray(runs) || !runs.length || cell.kind !== 'text') return '';
    let joined = '';
    for (const run of runs) joined += run && typeof run.t === 'string' ? run.t : '';
    if (joined !== cell.text) return '';
    let out = '';
    for (const run of runs) {
      let st = '';
      if (run.b) st += 'font-weight:700;';
      if (run.i) st += 'font-style:italic;';
      if (run.u || run.s) st += 'text-decoration:' + (run.u ? 'underline ' : '') + (run.s ? 'line-through' : '') + ';';
      if (isNum(run.size) && run.size >= 1 && run.size <= 409) st += 'font-size:' + px(run.size * 96 / 72) + ';';
      const fam = css.fontFamilyCss(run.font);
      if (fam) st += 'font-family:' + fam + ';';
      if (typeof run.color === 'string' && HEX_COLOR.test(run.color)) st += 'color:' + run.color + ';';
      if (run.script === 'sub' || run.script === 'super') st += 'vertical-align:' + run.script + ';font-size:0.75em;';
      const text = esc(line(String(run.t || '')));
      out += st ? '<span style="' + esc(st) + '">' + text + '</span>' : text;
    }
    return out;
  }

  function cellsHtml(sheet, dc, dr, css, fills, looks) {
    const st = sheet.setup;
    const ws = dc.map((c) => sheet.colPx(c)), hs = dr.map((r) => sheet.rowPx(r));
    const xs = [], ys = [];
    let x = 0, y = 0;
    for (const w of ws) { xs.push(x); x += w; }
    for (const h of hs) { ys.push(y); y += h; }
    // Each track's place and size written once for the page.
    const xw = xs.map((v, k) => 'left:' + px(v) + ';top:'), yh = ys.map((v, l) => px(v) + ';width:');
    const wS = ws.map((v) => px(v) + ';height:'), hS = hs.map((v) => px(v) + ';');
    const at4 = (k, l, w, h) => (w === ws[k] && h === hs[l] ? xw[k] + yh[l] + wS[k] + hS[l] : place(xs[k], ys[l], w, h));
    // Merges that reach this page: covered cells and anchor boxes.
    const covered = new Set(), anchors = new Map();
    const key = (k, l) => k * dr.length + l;
    for (const m of sheet.merges || []) {
      if (!Array.isArray(m) || m.length !== 4) continue;
      // Most merges lie off the page: the drawn tracks are in order, so their ends bound them.
      if (m[2] < dc[0] || m[0] > dc[dc.length - 1] || m[3] < dr[0] || m[1] > dr[dr.length - 1]) continue;
      const mc = [], mr = [];
      for (let k = 0; k < dc.length; k++) if (dc[k] >= m[0] && dc[k] <= m[2]) mc.push(k);
      for (let l = 0; l < dr.length; l++) if (dr[l] >= m[1] && dr[l] <= m[3]) mr.push(l);
      if (!mc.length || !mr.length) continue;
      for (const k of mc) for (const l of mr) {
        if (dc[k] === m[0] && dr[l] === m[1]) {
          let w = 0, h = 0;
          for (const k2 of mc) w += ws[k2];
          for (const l2 of mr) h += hs[l2];
          anchors.set(key(k, l), [w, h]);
        } else covered.add(key(k, l));
      }
    }
    const inMerge = (k, l) => covered.has(key(k, l)) || anchors.has(key(k, l));
    const boxes = [], texts = [];
    const sideCss = new Map(), boxLooks = new Map();
    const side = (name, line) => {
      if (line === undefined || line === null || line === '') return '';
      const k = name + '\u0000' + line;
      let out = sideCss.get(k);
      if (out === undefined) {
        const v = css.borderCss(line);
        out = v ? 'border-' + name + ':' + String(v).split('var(--qo-ui-text)').join('#000') + ';' : '';
        sideCss.set(k, out);
      }
      return out;
    };
    const row = new Array(dc.length); // the row's cells, each asked for once
    let rowAt = -1;
    const cellAt = (k, l) => {
      if (rowAt !== l) { row.fill(undefined); rowAt = l; }
      let v = row[k];
      if (v === undefined) { v = sheet.cell(dc[k], dr[l]) || null; row[k] = v; }
      return v;
    };
    for (let l = 0; l < dr.length; l++) {
      if (!(hs[l] > 0)) continue;
      for (let k = 0; k < dc.length; k++) {
        if (!(ws[k] > 0)) continue;
        const at = key(k, l);
        if (covered.has(at)) continue;
        const anchor = anchors.get(at);
        const bw = anchor ? anchor[0] : ws[k], bh = anchor ? anchor[1] : hs[l];
        if (!(bw > 0) || !(bh > 0)) continue;
        const cell = cellAt(k, l);
        const style = (cell && cell.style) || null;
        let border = '';
        if (st.gridlines) {
          border = GRID_RB;
          if (k === 0) border += GRID_L;
          if (l === 0) border += GRID_T;
        }
        let own = boxLooks.get(style);
        if (own === undefined) {
          own = '';
          const bd = style && style.borders;
          if (bd && typeof bd === 'object') own += side('top', bd.t) + side('right', bd.r) + side('bottom', bd.b) + side('left', bd.l);
          if (fills && style) {
            if (typeof style.fill === 'string' && HEX_COLOR.test(style.fill)) own += 'background-color:' + style.fill + ';';
            const g = css.gradientCss(style);
            if (g) own += 'background-image:' + g + ';';
          }
          own = esc(own);
          boxLooks.set(style, own);
        }
        if (border || own) boxes.push('<div class="b" style="' + at4(k, l, bw, bh) + border + own + '"></div>');
        if (isEmptyCell(cell)) continue;
        const kind = cell.kind;
        const al = style && (style.align === 'left' || style.align === 'right' || style.align === 'center') ? style.align
          : kind === 'num' ? 'right' : kind === 'bool' || kind === 'error' ? 'center' : 'left';
        let roomL = 0, roomR = 0;
        // The page's text runs over its empty neighbours by the grid's rule.
        if (!anchor && css.spillRoom && css.canSpill(kind, style)) {
          const side = (dir, n) => {
            const k2 = k + dir * n;
            if (k2 < 0 || k2 >= dc.length || inMerge(k2, l) || !isEmptyCell(cellAt(k2, l))) return -1;
            return ws[k2];
          };
          [roomL, roomR] = css.spillRoom(al, side, Infinity);
        }
        const t = (roomL || roomR ? place(xs[k] - roomL, ys[l], bw + roomL + roomR, bh) : at4(k, l, bw, bh)) + textLook(style, al, css, looks);
        // Off a wrapped cell a line break shows as a space, as the grid shows it.
        const line = (x) => (style && style.wrap ? x : x.replace(LINE_BREAK, ' '));
        texts.push('<div class="t" style="' + t + '">' + (richHtml(style, cell, line, css) || esc(line(cell.text))) + '</div>');
      }
    }
    return { html: boxes.join('') + texts.join(''), w: x, h: y, xs: xs, ys: ys };
  }

  // Runs of consecutive track numbers among the drawn tracks.
  function trackRuns(tracks) {
    const out = [];
    for (let k = 0; k < tracks.length; k++) {
      if (k > 0 && tracks[k] === tracks[k - 1] + 1) out[out.length - 1].n++;
      else out.push({ at: k, n: 1 });
    }
    return out;
  }

  function objectsHtml(sheet, dc, dr, cells, colStart, rowStart) {
    const objs = Array.isArray(sheet.objects) ? sheet.objects : [];
    if (!objs.length) return '';
    const rects = objs.map((o) => (o && o.anchor && Array.isArray(o.anchor.from) && Array.isArray(o.anchor.to)
      ? objectRect(o.anchor, colStart, rowStart, sheet.colPx, sheet.rowPx) : null));
    let out = '';
    for (const cr of trackRuns(dc)) {
      const bx = colStart(dc[cr.at]);
      let bw = 0;
      for (let k = cr.at; k < cr.at + cr.n; k++) bw += sheet.colPx(dc[k]);
      for (const rr of trackRuns(dr)) {
        const by = rowStart(dr[rr.at]);
        let bh = 0;
        for (let l = rr.at; l < rr.at + rr.n; l++) bh += sheet.rowPx(dr[l]);
        let inner = '';
        rects.forEach((r, n) => {
          if (!r || !(r.w > 0) || !(r.h > 0)) return;
          if (r.x >= bx + bw || r.x + r.w <= bx || r.y >= by + bh || r.y + r.h <= by) return;
          inner += '<div class="ob" style="' + place(r.x - bx, r.y - by, r.w, r.h) + '">' + String(objs[n].html || '') + '</div>';
        });
        if (inner) out += '<div class="ob-block" style="' + place(cells.xs[cr.at], cells.ys[rr.at], bw, bh) + '">' + inner + '</div>';
      }
    }
    return out;
  }

  function range(a, b) { const out = []; for (let t = a; t <= b; t++) out.push(t); return out; }

  // The pages of a sheet's cut that are printed, by their place down then
  // across. A page with nothing on it (no value, no bordered or filled cell,
  // no object) is left out, as Excel and LibreOffice leave it out; a sheet
  // that cannot tell prints every page. Found from the content, so a cut of
  // many empty pages costs nothing.
  function pagesDrawn(sheet, cut) {
    const down = cut.rows.length, all = cut.cols.length * down;
    const every = () => { const out = []; for (let at = 0; at < all; at++) out.push(at); return out; };
    if (typeof sheet.filled !== 'function' || !all) return every();
    const runOf = (runs, t) => {
      let lo = 0, hi = runs.length - 1;
      while (lo < hi) { const m = (lo + hi + 1) >> 1; if (runs[m][0] <= t) lo = m; else hi = m - 1; }
      return t >= runs[lo][0] && t <= runs[lo][1] ? lo : -1;
    };
    const seen = new Set();
    const reg = sheet.region;
    const told = sheet.filled(reg[0], reg[1], reg[2], reg[3], (c, r) => {
      const i = runOf(cut.cols, c), j = runOf(cut.rows, r);
      if (i >= 0 && j >= 0) seen.add(i * down + j);
    });
    if (!told) return every();
    const objs = Array.isArray(sheet.objects) ? sheet.objects : [];
    if (objs.length && seen.size < all) {
      const colStart = startsOf(sheet.colPx), rowStart = startsOf(sheet.rowPx);
      const edges = (runs, start) => runs.map((run) => [start(run[0]), start(run[1] + 1)]);
      const xs = edges(cut.cols, colStart), ys = edges(cut.rows, rowStart);
      for (const o of objs) {
        if (!o || !o.anchor || !Array.isArray(o.anchor.from) || !Array.isArray(o.anchor.to)) continue;
        const rect = objectRect(o.anchor, colStart, rowStart, sheet.colPx, sheet.rowPx);
        if (!(rect.w > 0 && rect.h > 0)) continue;
        for (let i = 0; i < xs.length; i++) {
          if (!(rect.x < xs[i][1] && rect.x + rect.w > xs[i][0])) continue;
          for (let j = 0; j < ys.length; j++) if (rect.y < ys[j][1] && rect.y + rect.h > ys[j][0]) seen.add(i * down + j);
        }
      }
    }
    return Array.from(seen).sort((a, b) => a - b);
  }

  function refusedPages(n) {
    return 'this print has ' + n.toLocaleString('en-US') + ' pages, more than the 10,000 QiroSheet prints at once; set a print area or fit the sheet to fewer pages';
  }
  const REFUSED_SIZE = 'this print is too large to make at once; set a print area or print fewer sheets';

  function layout(sheets, opts) {
    const o = opts || {};
    const css = Object.assign({}, NO_CSS, o.css || {});
    const fills = o.fills !== false;
    const only = isWhole(o.only) && o.only > 0 ? o.only : 0;
    const title = typeof o.title === 'string' ? o.title : 'Workbook';
    const text = (v) => (typeof v === 'string' ? v : '');
    const plan = [];
    let total = 0;
    for (const sheet of sheets || []) {
      if (!sheet || !sheet.region) continue;
      const box = pageBox(sheet.setup);
      const cut = paginate(sheet, box);
      const at = pagesDrawn(sheet, cut);
      if (!at.length) continue;
      plan.push({ sheet: sheet, box: box, cut: cut, at: at, first: total + 1 });
      total += at.length;
    }
    const info = plan.map((p) => ({
      name: p.sheet.name, first: p.first, last: p.first + p.at.length - 1,
      scale: p.cut.scale, across: p.cut.cols.length, down: p.cut.rows.length,
    }));
    const refuse = (why) => ({ html: '', runs: [], pages: total, sheets: info, shown: null, refused: why });
    if (!only && total > MAX_PAGES) return refuse(refusedPages(total));
    const docs = []; // {key, w, h, body}
    let size = 0, shown = null;
    for (const p of plan) {
      const { sheet, box, cut } = p;
      const st = sheet.setup;
      const key = box.w.toFixed(1) + 'x' + box.h.toFixed(1);
      const hw = st.headings ? HEAD_W : 0, hh = st.headings ? HEAD_H : 0;
      const pages = p.at.length;
      if (only && (only < p.first || only >= p.first + pages)) continue;
      const colStart = startsOf(sheet.colPx), rowStart = startsOf(sheet.rowPx);
      const hf = { header: parseHeaderFooter(st.header), footer: parseHeaderFooter(st.footer) };
      const looks = new Map();
      // Down the rows of each run of columns; a preview goes straight to its page.
      const from = only ? only - p.first : 0, to = only ? from + 1 : pages;
      for (let i = from; i < to; i++) {
        const at = p.at[i];
        const cols = cut.cols[Math.floor(at / cut.rows.length)], rows = cut.rows[at % cut.rows.length];
        const n = p.first + i;
        const rc = st.repeatCols, rr = st.repeatRows;
        const dc = (rc && cols[0] > rc[1] ? range(rc[0], rc[1]) : []).concat(range(cols[0], cols[1]));
        const dr = (rr && rows[0] > rr[1] ? range(rr[0], rr[1]) : []).concat(range(rows[0], rows[1]));
        const cells = cellsHtml(sheet, dc, dr, css, fills, looks);
        let heads = '';
        if (st.headings) {
          dc.forEach((c, k) => { const w = sheet.colPx(c); if (w > 0) heads += '<div class="hd" style="' + place(HEAD_W + cells.xs[k], 0, w, HEAD_H) + '">' + esc(columnName(c)) + '</div>'; });
          dr.forEach((r, l) => { const h = sheet.rowPx(r); if (h > 0) heads += '<div class="hd" style="' + place(0, HEAD_H + cells.ys[l], HEAD_W, h) + '">' + (r + 1) + '</div>'; });
        }
        const block = '<div style="position:absolute;' + place(hw, hh, cells.w, cells.h) + '">' + cells.html +
          objectsHtml(sheet, dc, dr, cells, colStart, rowStart) + '</div>';
        const s = cut.scale;
        const offX = st.centerH ? Math.max(0, (box.contentW - (cells.w + hw) * s) / 2) : 0;
        const offY = st.centerV ? Math.max(0, (box.contentH - (cells.h + hh) * s) / 2) : 0;
        const values = { page: n, pages: total, date: text(o.date), time: text(o.time), file: text(o.file), path: text(o.path), sheet: text(sheet.name) };
        const m = st.margins;
        const band = (parts, edge, at) => '<div class="hf" style="' + edge + ':' + px(at * PX) + ';left:' + px(m.left * PX) + ';right:' + px(m.right * PX) + '">' +
          '<span>' + runsHtml(parts.left, values) + '</span><span>' + runsHtml(parts.center, values) + '</span><span>' + runsHtml(parts.right, values) + '</span></div>';
        let sec = '<section class="pg" style="width:' + px(box.w) + ';height:' + px(box.drawH) + '">';
        if (st.header) sec += band(hf.header, 'top', m.header);
        if (st.footer) sec += band(hf.footer, 'bottom', m.footer);
        sec += '<div class="area" style="' + place(box.left, box.top, box.contentW, box.contentH) + '">' +
          '<div class="sc" style="' + place(offX, offY, cells.w + hw, cells.h + hh) + 'transform:scale(' + num(s) + ')">' +
          heads + block + '</div></div></section>';
        sec.charCodeAt(0); // flat now: a page's many small pieces are not kept alive until the join
        size += sec.length;
        if (size > MAX_MARKUP) return refuse(REFUSED_SIZE);
        const last = docs[docs.length - 1];
        if (last && last.key === key) last.body.push(sec);
        else docs.push({ key: key, w: box.w, h: box.h, body: [sec] });
        shown = { w: box.w, h: box.h };
      }
    }
    // One join per document, its head and tail included, gives one flat text.
    const runs = docs.map((d) => ['<!DOCTYPE html><html><head><meta charset="utf-8"><title>' + esc(title) + '</title><style>' +
      '@page{size:' + px(d.w) + ' ' + px(d.h) + ';margin:0}\n' + PAGE_CSS + '</style></head><body>'].concat(d.body, '</body></html>').join(''));
    return { html: runs.length ? runs[0] : '', runs: runs, pages: total, sheets: info, shown: shown };
  }

  const SheetPrint = {
    PX: PX,
    SLACK: SLACK,
    PAPER_LIST: PAPER_LIST,
    PAPERS: PAPERS,
    PAPER_NAMES: PAPER_NAMES,
    PAPER_CODES: PAPER_CODES,
    LETTER_REGIONS: LETTER_REGIONS,
    USUAL_MARGINS: USUAL_MARGINS,
    MAX_PAGES: MAX_PAGES,
    MAX_MARKUP: MAX_MARKUP,
    PAGE_CSS: PAGE_CSS,
    escapeHtml: esc,
    paperForLocale: paperForLocale,
    setSystemPaper: setSystemPaper,
    paperMm: paperMm,
    setupOf: setupOf,
    pageBox: pageBox,
    regionOf: regionOf,
    splitAxis: splitAxis,
    paginate: paginate,
    parseHeaderFooter: parseHeaderFooter,
    headerFooterHtml: runsHtml,
    layout: layout,
    columnName: columnName,
    startsOf: startsOf,
    objectRect: objectRect,
  };

  root.SheetPrint = SheetPrint;
  if (typeof module === 'object' && module.exports) module.exports = SheetPrint;
})(typeof globalThis !== 'undefined' ? globalThis : this);
