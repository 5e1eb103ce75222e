'use strict';
// The inline style of a cell's look and the pieces it is made of: fonts,
// borders, gradients and text rotation, shared by the grid and printing.
// Reads: SheetValues.
(function (root) {
  const HEX_COLOR = /^#[0-9a-fA-F]{3,8}$/;
  const HEX6 = /^#[0-9a-fA-F]{6}$/;
  const FONT_NAME = /^[\p{L}\p{N} ._-]{1,64}$/u;
  const BORDER_LOOK = Object.freeze({
    thin: '1px solid',
    medium: '2px solid',
    thick: '3px solid',
    dashed: '1px dashed',
    dotted: '1px dotted',
    double: '3px double', // a double line needs three pixels to show as two
  });

  function values() { return root.SheetValues; }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function formatValue(v) { return values().format(v); }

  // Faces drawn to the same widths as the fonts workbooks use most, so a
  // column sized in Excel holds the same text where the font itself is absent.
  // Aptos Narrow, Excel's font for new workbooks since Calibri, keeps
  // Calibri's widths (an untouched column still holds 8.43 digits).
  const SAME_METRICS = new Map([
    ['calibri', 'Carlito'],
    ['aptos narrow', 'Carlito'],
    ['arial narrow', 'Liberation Sans Narrow'],
    ['cambria', 'Caladea'],
    ['arial', 'Liberation Sans'],
    ['helvetica', 'Liberation Sans'],
    ['times new roman', 'Liberation Serif'],
    ['courier new', 'Liberation Mono'],
  ]);

  function fontFamilyCss(name) {
    if (typeof name !== 'string' || !FONT_NAME.test(name)) return '';
    const same = SAME_METRICS.get(name.trim().toLowerCase());
    return '"' + name + '", ' + (same ? '"' + same + '", ' : '') + 'system-ui, sans-serif';
  }

  function fontSizeCss(size) {
    const n = typeof size === 'string' && size.trim() !== '' ? Number(size) : size;
    if (!isNum(n) || n < 1 || n > 409) return '';
    return Math.round((n / 11) * 1000) / 1000 + 'em';
  }

  function borderCss(side) {
    if (typeof side !== 'string' || !side) return '';
    const at = side.indexOf(':');
    const name = at < 0 ? side : side.slice(0, at);
    const colour = at < 0 ? '' : side.slice(at + 1);
    if (!Object.prototype.hasOwnProperty.call(BORDER_LOOK, name)) return '';
    return BORDER_LOOK[name] + ' ' + (HEX6.test(colour) ? colour : 'var(--qo-ui-text)');
  }

  function gradientCss(style) {
    const g = style && style.grad;
    if (!g || typeof g !== 'object' || typeof style.fill !== 'string' || typeof g.base !== 'string') return '';
    if (style.fill.toLowerCase() !== g.base.toLowerCase()) return '';
    const stops = Array.isArray(g.stops) ? g.stops.filter((s) => Array.isArray(s) && isNum(s[0]) &&
      s[0] >= 0 && s[0] <= 1 && typeof s[1] === 'string' && HEX6.test(s[1])) : [];
    if (stops.length < 2) return '';
    const list = stops.map((s) => s[1] + ' ' + Math.round(s[0] * 100) + '%').join(', ');
    if (g.kind === 'path') {
      const b = Array.isArray(g.box) && g.box.length === 4 && g.box.every(isNum) ? g.box : [0.5, 0.5, 0.5, 0.5];
      return 'radial-gradient(circle at ' + Math.round((b[0] + b[1]) * 50) + '% ' +
        Math.round((b[2] + b[3]) * 50) + '%, ' + list + ')';
    }
    // Excel's angle runs clockwise from left to right, the page's from bottom to top.
    const deg = Math.round(((isNum(g.degree) ? g.degree : 0) + 90) % 360);
    return 'linear-gradient(' + deg + 'deg, ' + list + ')';
  }

  // A file's text rotation: 255 stacked, 90 up, 180 down, 1..180 an angle.
  function rotation(rot) {
    if (rot === 255) return { mode: 'stacked' };
    if (rot === 90) return { mode: 'up' };
    if (rot === 180) return { mode: 'down' };
    if (Number.isInteger(rot) && rot >= 1 && rot <= 180) return { mode: 'angle', deg: rot <= 90 ? rot : -(rot - 90) };
    return null;
  }

  // The inline style of a look, in a fixed order so equal looks give equal
  // texts; the text doubles as the key that tells whether anything changed.
  function styleCss(look, cls) {
    if (!look) return '';
    let s = '';
    if (look.wrap) s += 'white-space:pre-wrap;overflow-wrap:anywhere;';
    if (look.valign === 'top') s += 'align-items:flex-start;';
    else if (look.valign === 'middle') s += 'align-items:center;';
    const b = look.borders;
    if (b && typeof b === 'object') {
      const t = borderCss(b.t), r = borderCss(b.r), bb = borderCss(b.b), l = borderCss(b.l);
      if (t) s += 'border-top:' + t + ';';
      if (r) s += 'border-right:' + r + ';';
      if (bb) s += 'border-bottom:' + bb + ';';
      if (l) s += 'border-left:' + l + ';';
    }
    const fam = fontFamilyCss(look.font);
    if (fam) s += 'font-family:' + fam + ';';
    const size = fontSizeCss(look.size);
    if (size) s += 'font-size:' + size + ';';
    if (look.b) s += 'font-weight:700;';
    if (look.i) s += 'font-style:italic;';
    if (look.u || look.s) s += 'text-decoration:' + (look.u ? 'underline' : '') + (look.u && look.s ? ' ' : '') + (look.s ? 'line-through' : '') + ';';
    if (typeof look.color === 'string' && HEX_COLOR.test(look.color)) s += 'color:' + look.color + ';';
    if (typeof look.fill === 'string' && HEX_COLOR.test(look.fill)) s += 'background-color:' + look.fill + ';';
    const grad = gradientCss(look);
    if (grad) s += 'background-image:' + grad + ';';
    if (Number.isInteger(look.indent) && look.indent >= 1 && look.indent <= 250) {
      const right = look.align === 'right' ||
        (look.align !== 'left' && look.align !== 'center' && / is-num/.test(cls || ''));
      s += (right ? 'padding-right:' : 'padding-left:') + (6 + 9 * look.indent) + 'px;';
    }
    const rot = rotation(look.rot);
    if (rot && rot.mode !== 'angle') s += 'writing-mode:vertical-rl;' + (rot.mode === 'stacked' ? 'text-orientation:upright;' : '');
    if (look.align === 'left') s += 'justify-content:flex-start;text-align:left;';
    else if (look.align === 'right') s += 'justify-content:flex-end;text-align:right;';
    else if (look.align === 'center') s += 'justify-content:center;text-align:center;';
    return s;
  }

  // Whether a cell's text may run over its empty neighbours: text on one line
  // that is not a number, not wrapped, turned or shrunk to fit, and not a
  // filled or justified alignment.
  function canSpill(kind, look) {
    if (kind === 'num') return false;
    if (!look) return true;
    if (look.wrap || look.shrink || rotation(look.rot)) return false;
    return look.halign !== 'fill' && look.halign !== 'justify' && look.halign !== 'distributed';
  }

  // The px a text may take beside its cell, [left, right]: into the empty
  // cells to its right when it starts at the left, to its left when it ends
  // at the right, and as far both ways when centred, so that it stays centred.
  // side(dir, n) is the width of the n-th cell in direction dir (-1 left,
  // 1 right), or -1 where the text stops (a cell that is not empty, a merge,
  // the sheet's edge); a side is walked only until it holds `want` px.
  function spillRoom(align, side, want) {
    const reach = (dir, need) => {
      let got = 0;
      for (let n = 1; got < need; n++) {
        const w = side(dir, n);
        if (!(w >= 0)) break;
        got += w;
      }
      return got;
    };
    const need = want >= 0 ? want : Infinity;
    if (align === 'right') return [reach(-1, need), 0];
    if (align === 'center') {
      const half = need / 2, a = reach(-1, half);
      const m = a > 0 ? Math.min(a, reach(1, half)) : 0;
      return [m, m];
    }
    return [0, reach(1, need)];
  }

  function isTextNf(look) { return !!look && (look.nf === '@' || look.nf === 'builtin:49'); }

  const SheetGridStyle = {
    BORDER_LOOK: BORDER_LOOK,
    SAME_METRICS: SAME_METRICS,
    formatValue: formatValue,
    fontFamilyCss: fontFamilyCss,
    fontSizeCss: fontSizeCss,
    borderCss: borderCss,
    gradientCss: gradientCss,
    styleCss: styleCss,
    rotation: rotation,
    canSpill: canSpill,
    spillRoom: spillRoom,
    isTextNf: isTextNf,
  };

  root.SheetGridStyle = SheetGridStyle;
  if (typeof module === 'object' && module.exports) module.exports = SheetGridStyle;
})(typeof globalThis !== 'undefined' ? globalThis : this);
