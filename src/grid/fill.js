'use strict';
// What a fill puts into the cells it fills: the continuation of source
// cells (the fill handle, the Fill menu, AutoFill) and the stepped series of
// the Series dialog. The grid reads the sources and writes the entries; a
// copied formula is moved there. Dates are Excel's 1900 serials.
// Reads the globals SheetNumFmt, SheetValues.
(function (root) {
  const NEAR = 1e-9; // steps this close are one step
  const EXACT_DIGITS = 15; // longer digit runs count as big integers

  // What comes before a text's last run of ASCII digits, and that run. The
  // dot matches no line break, so a text with one before its digits fails.
  const TRAILING = /^(.*?)([0-9]+)$/;

  const NAME_LISTS = [
    ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'],
    ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'],
    ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'],
    ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'],
  ];
  const QUARTER = /^(q|qtr|quarter)(\.?)( ?)([1-4])$/i;
  const ORDINAL = /^(-?)([0-9]+)(st|nd|rd|th)$/i;

  // ---- calendar ----

  function isLeap(y) { return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0; }
  function monthDays(y, m) { return m === 2 ? (isLeap(y) ? 29 : 28) : [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]; }

  // The serial of a date, and the calendar date of a whole serial.
  const dayOf = (y, m, d) => root.SheetValues.dayOf(y, m, d);
  const civil = (day) => root.SheetValues.civilOf(day);

  function monthIndex(day) { const c = civil(Math.floor(day)); return c.y * 12 + c.m - 1; }
  function isMonthEnd(day) { const c = civil(Math.floor(day)); return c.d === monthDays(c.y, c.m); }

  // `day` moved by whole months, on the same day of the month (or the last
  // day of a shorter month), or on the month's last day when `toEnd`; the
  // time of day is kept.
  function addMonths(day, months, toEnd) {
    const whole = Math.floor(day);
    const c = civil(whole);
    const i = c.y * 12 + c.m - 1 + months;
    const y = Math.floor(i / 12), m = i - y * 12 + 1;
    const last = monthDays(y, m);
    return dayOf(y, m, toEnd ? last : Math.min(c.d, last)) + (day - whole);
  }

  // `day` moved by `n` weekdays, counted arithmetically from the Monday
  // before serial 0 (serial 1 is a Sunday). A weekend day counts as the
  // Friday before it going forward and the Monday after it going back.
  function addWeekdays(day, n) {
    if (!isFinite(day) || !isFinite(n)) return NaN;
    n = Math.trunc(n);
    if (n === 0) return day;
    const whole = Math.floor(day);
    const e = whole + 5;
    const week = Math.floor(e / 7), wd = e - week * 7;
    let at = week * 5 + Math.min(wd, 4);
    if (wd > 4 && n < 0) at += 1;
    const t = at + n;
    const tw = Math.floor(t / 5);
    return tw * 7 + (t - tw * 5) - 5 + (day - whole);
  }

  function pad(n, w) { let s = String(n); while (s.length < w) s = '0' + s; return s; }

  function isoDate(day) {
    const c = civil(Math.floor(day));
    return pad(c.y, 4) + '-' + pad(c.m, 2) + '-' + pad(c.d, 2);
  }

  // A serial Excel shows a date for; an ISO date text from 1900-01-01 on.
  function writable(day, iso) { const d = Math.floor(day); return d >= (iso ? 1 : 0) && root.SheetValues.inCalendar(d); }

  // ---- numbers ----

  // Rounded to 9 places, in the shortest text that reads back as that value.
  function numberText(n) {
    const r = Math.abs(n) < 1e21 ? Number(n.toFixed(9)) : n;
    return String(r === 0 ? 0 : r);
  }

  function stepOf(numbers) {
    if (!numbers || numbers.length < 2) return null;
    const step = numbers[1] - numbers[0];
    if (!isFinite(step)) return null;
    for (let i = 2; i < numbers.length; i++) {
      const d = numbers[i] - numbers[i - 1];
      if (!(Math.abs(d - step) <= NEAR)) return null;
    }
    return step;
  }

  // The least squares line through (0, n0), (1, n1) ...; its values after
  // the last point. Equal steps continue from the last point by the mean
  // step, so 1, 2, 3 gives exactly 4, 5, 6.
  function trend(numbers, count) {
    const n = numbers.length, out = [];
    if (!n) return out;
    if (n > 1 && stepOf(numbers) != null) {
      const step = (numbers[n - 1] - numbers[0]) / (n - 1);
      for (let k = 1; k <= count; k++) out.push(numbers[n - 1] + step * k);
      return out;
    }
    const mx = (n - 1) / 2;
    let my = 0;
    for (const v of numbers) my += v;
    my /= n;
    let sxy = 0, sxx = 0;
    for (let i = 0; i < n; i++) { sxy += (i - mx) * (numbers[i] - my); sxx += (i - mx) * (i - mx); }
    const slope = sxx > 0 ? sxy / sxx : 0;
    for (let k = 0; k < count; k++) out.push(my + slope * (n + k - mx));
    return out;
  }

  // ---- looks ----

  // The first section of a format code with quoted text, bracketed parts,
  // escaped characters and the word General taken out, in lower case.
  function firstSection(code) {
    let out = '';
    for (let i = 0; i < code.length; i++) {
      const ch = code[i];
      if (ch === ';') break;
      if (ch === '"') { const j = code.indexOf('"', i + 1); if (j < 0) break; i = j; continue; }
      if (ch === '[') { const j = code.indexOf(']', i + 1); if (j < 0) break; i = j; continue; }
      if (ch === '\\') { i++; continue; }
      out += ch;
    }
    return out.replace(/general/gi, '').toLowerCase();
  }

  function kindOfStyle(style) {
    if (!style || typeof style !== 'object') return null;
    if (style.fmt === 'date') return 'date';
    if (typeof style.nf !== 'string') return null;
    const nf = root.SheetNumFmt;
    const code = nf && typeof nf.codeOf === 'function' ? nf.codeOf(style.nf) : /^builtin:/.test(style.nf) ? null : style.nf;
    if (typeof code !== 'string') return null;
    const s = firstSection(code);
    const time = /[hs]/.test(s) || s.indexOf('am/pm') >= 0 || s.indexOf('a/p') >= 0;
    const date = /[yd]/.test(s) || (!time && s.indexOf('m') >= 0);
    if (time && date) return 'datetime';
    if (time) return 'time';
    if (date) return 'date';
    return null;
  }

  // ---- source items ----

  function valueOf(item) {
    if (item.value) return item.value;
    const V = root.SheetValues;
    return V && typeof V.literal === 'function' ? V.literal(item.src == null ? '' : String(item.src)) : null;
  }

  function numberOf(item) {
    const v = valueOf(item);
    return v && v.type === 'number' && isFinite(v.n) ? v.n : null;
  }

  // The cell's look decides; a typed date (a number carrying a date format)
  // with no number format of its own is a date as well.
  function kindOf(item) {
    if (item.kind) return item.kind;
    if (item.styled) return null;
    const v = valueOf(item);
    const k = v && v.format && v.format.kind;
    return k === 'date' || k === 'datetime' || k === 'time' ? k : null;
  }

  function isFormula(item) { return typeof item.src === 'string' && item.src.charAt(0) === '='; }

  function textOf(item) {
    const v = valueOf(item);
    return v && v.type === 'string' ? v.s : null;
  }

  // A written text that would read as something else (a number, a date)
  // keeps its apostrophe, so "'007" continues as the text "'008".
  function asText(s) {
    const V = root.SheetValues;
    if (!V || typeof V.literal !== 'function') return s;
    const v = V.literal(s);
    return v && v.type === 'string' && s.charAt(0) !== "'" ? s : "'" + s;
  }

  function copies(n, count) {
    const out = [];
    for (let k = 0; k < count; k++) out.push({ copy: k % n, from: k % n });
    return out;
  }

  // Entries from texts, ending at the first null.
  function entries(texts, n) {
    const out = [];
    for (let k = 0; k < texts.length; k++) {
      if (texts[k] == null) break;
      out.push({ text: texts[k], from: k % n });
    }
    return out;
  }

  // ---- text series ----

  function caseLike(word, model) {
    if (model === model.toUpperCase() && model !== model.toLowerCase()) return word.toUpperCase();
    if (model === model.toLowerCase() && model !== model.toUpperCase()) return word.toLowerCase();
    return word;
  }

  // The common step round a cycle of `size`, or null (no step, or 0).
  function roundStep(places, size) {
    if (places.length === 1) return 1;
    let step = null;
    for (let i = 1; i < places.length; i++) {
      const d = (((places[i] - places[i - 1]) % size) + size) % size;
      if (step == null) step = d;
      else if (d !== step) return null;
    }
    return step === 0 ? null : step;
  }

  function nameSeries(texts, count) {
    for (const list of NAME_LISTS) {
      const lower = list.map((w) => w.toLowerCase());
      const places = texts.map((t) => lower.indexOf(t.toLowerCase()));
      if (places.some((p) => p < 0)) continue;
      const step = roundStep(places, list.length);
      if (step == null) continue;
      const last = texts[texts.length - 1], at = places[places.length - 1];
      const out = [];
      for (let k = 1; k <= count; k++) out.push(caseLike(list[(at + step * k) % list.length], last));
      return out;
    }
    return null;
  }

  function quarterSeries(texts, count) {
    const parts = texts.map((t) => QUARTER.exec(t));
    if (parts.some((m) => !m)) return null;
    const first = parts[0];
    for (const m of parts) {
      if (m[1].toLowerCase() !== first[1].toLowerCase() || m[2] !== first[2] || m[3] !== first[3]) return null;
    }
    const step = roundStep(parts.map((m) => +m[4] - 1), 4);
    if (step == null) return null;
    const last = parts[parts.length - 1];
    const out = [];
    for (let k = 1; k <= count; k++) out.push(last[1] + last[2] + last[3] + (((+last[4] - 1 + step * k) % 4) + 1));
    return out;
  }

  function suffix(n) {
    const a = Math.abs(n) % 100;
    if (a >= 11 && a <= 13) return 'th';
    return ['th', 'st', 'nd', 'rd'][a % 10] || 'th';
  }

  function ordinalSeries(texts, count) {
    const parts = texts.map((t) => ORDINAL.exec(t));
    if (parts.some((m) => !m)) return null;
    const nums = parts.map((m) => Number(m[1] + m[2]));
    if (nums.some((n) => !Number.isSafeInteger(n))) return null;
    const step = nums.length === 1 ? 1 : stepOf(nums);
    if (step == null) return null;
    const last = parts[parts.length - 1];
    const upper = last[3] === last[3].toUpperCase();
    const out = [];
    for (let k = 1; k <= count; k++) {
      const n = nums[nums.length - 1] + step * k;
      if (!Number.isSafeInteger(n)) break;
      const s = suffix(n);
      out.push((n === 0 ? '0' : String(n)) + (upper ? s.toUpperCase() : s));
    }
    return out;
  }

  // A run of digits padded as the model run: a model of more than one digit
  // that starts with 0 pads shorter results to its length.
  function padLike(digits, negative, model) {
    if (model.length > 1 && model.charAt(0) === '0') digits = pad(digits, model.length);
    return (negative ? '-' : '') + digits;
  }

  function trailingSeries(texts, count) {
    const parts = texts.map((t) => TRAILING.exec(t));
    if (parts.some((m) => !m)) return null;
    const head = parts[0][1];
    if (parts.some((m) => m[1] !== head)) return null;
    const last = parts[parts.length - 1][2];
    const out = [];
    if (parts.some((m) => m[2].length > EXACT_DIGITS)) {
      const nums = parts.map((m) => BigInt(m[2]));
      let step = 1n;
      if (nums.length > 1) {
        step = nums[1] - nums[0];
        for (let i = 2; i < nums.length; i++) if (nums[i] - nums[i - 1] !== step) return null;
      }
      for (let k = 1; k <= count; k++) {
        const n = nums[nums.length - 1] + step * BigInt(k);
        out.push(head + padLike((n < 0n ? -n : n).toString(), n < 0n, last));
      }
      return out;
    }
    const nums = parts.map((m) => Number(m[2]));
    const step = nums.length === 1 ? 1 : stepOf(nums);
    if (step == null) return null;
    for (let k = 1; k <= count; k++) {
      const n = Math.round(nums[nums.length - 1] + step * k);
      out.push(head + padLike(String(Math.abs(n)), n < 0, last));
    }
    return out;
  }

  function textSeries(items, count) {
    const raw = items.map(textOf);
    if (raw.some((t) => t == null || t.trim() === '')) return null;
    const trimmed = raw.map((t) => t.trim());
    return nameSeries(trimmed, count) || quarterSeries(trimmed, count) || ordinalSeries(trimmed, count) ||
      trailingSeries(raw, count);
  }

  // ---- number and date series ----

  // Several dates whose months step evenly, on one day of the month or all
  // on month ends: the months after the last, or null.
  function monthSeries(days, count) {
    const months = days.map(monthIndex);
    const step = months[1] - months[0];
    if (step === 0) return null;
    for (let i = 2; i < months.length; i++) if (months[i] - months[i - 1] !== step) return null;
    const dom = days.map((d) => civil(Math.floor(d)).d);
    let toEnd;
    if (dom.every((d) => d === dom[0])) toEnd = false;
    else if (days.every(isMonthEnd)) toEnd = true;
    else return null;
    const last = days[days.length - 1], out = [];
    for (let k = 1; k <= count; k++) out.push(addMonths(last, step * k, toEnd));
    return out;
  }

  function numberSeries(items, nums, count, ctrl) {
    const n = items.length;
    const kinds = items.map(kindOf);
    const dates = kinds.every((k) => k === 'date' || k === 'datetime');
    const times = kinds.every((k) => k === 'time');
    if (dates || times) {
      if (ctrl) return copies(n, count);
      let values;
      if (n === 1) {
        const step = times ? 1 / 24 : 1;
        values = [];
        for (let k = 1; k <= count; k++) values.push(nums[0] + step * k);
      } else values = (dates && monthSeries(nums, count)) || trend(nums, count);
      const iso = dates && !items.some((it) => it.styled);
      const texts = [];
      for (const v of values) {
        if (!isFinite(v) || !writable(v, iso)) break;
        texts.push(iso ? isoDate(v) : numberText(v));
      }
      return entries(texts, n);
    }
    if (n === 1) {
      if (!ctrl) return copies(n, count);
      const texts = [];
      for (let k = 1; k <= count; k++) { const v = nums[0] + k; if (!isFinite(v)) break; texts.push(numberText(v)); }
      return entries(texts, n);
    }
    if (ctrl) return copies(n, count);
    const texts = [];
    for (const v of trend(nums, count)) { if (!isFinite(v)) break; texts.push(numberText(v)); }
    return entries(texts, n);
  }

  // ---- the two entry points ----

  function series(items, count, options) {
    options = options || {};
    count = Math.floor(count);
    if (!Array.isArray(items) || !items.length || !(count > 0)) return [];
    const n = items.length;
    if (options.mode === 'copy' || items.some(isFormula)) return copies(n, count);
    const nums = items.map(numberOf);
    if (nums.every((v) => v != null)) return numberSeries(items, nums, count, !!options.ctrl);
    if (options.ctrl) return copies(n, count);
    const texts = textSeries(items, count);
    return texts ? entries(texts.map(asText), n) : copies(n, count);
  }

  function seriesBy(first, count, options) {
    options = options || {};
    count = Math.floor(count);
    const start = first ? numberOf(first) : null;
    if (start == null || !(count > 0)) return [];
    const type = options.type || 'linear';
    const step = typeof options.step === 'number' && isFinite(options.step) ? options.step : 1;
    const stop = typeof options.stop === 'number' && isFinite(options.stop) ? options.stop : null;
    const unit = options.unit || 'day';
    const kind = kindOf(first);
    const dated = kind === 'date' || kind === 'datetime';
    const iso = dated && !first.styled;
    const out = [];
    let prev = start, grown = start, dir = null;
    for (let k = 1; k <= count; k++) {
      let v;
      if (type === 'growth') { grown *= step; v = grown; }
      else if (type === 'date') {
        if (unit === 'weekday') v = addWeekdays(prev, step);
        else if (unit === 'month') v = addMonths(start, Math.trunc(step * k), false);
        else if (unit === 'year') v = addMonths(start, Math.trunc(step * 12 * k), false);
        else v = start + step * k;
      } else v = start + step * k;
      if (!isFinite(v)) break;
      // Compared as written, so 0.1 steps meet a stop of 0.3.
      const shown = Math.abs(v) < 1e21 ? Number(v.toFixed(9)) : v;
      if (dir == null) dir = Math.sign(shown - start);
      if (stop != null && (dir === 0 || (dir > 0 && shown > stop) || (dir < 0 && shown < stop))) break;
      if ((type === 'date' || dated) && !writable(v, iso)) break;
      out.push({ text: iso ? isoDate(v) : numberText(v), from: 0 });
      prev = v;
    }
    return out;
  }

  const SheetFill = {
    series: series,
    seriesBy: seriesBy,
    stepOf: stepOf,
    trend: trend,
    kindOfStyle: kindOfStyle,
    TRAILING: TRAILING,
  };

  root.SheetFill = SheetFill;
  if (typeof module === 'object' && module.exports) module.exports = SheetFill;
})(typeof globalThis !== 'undefined' ? globalThis : this);
