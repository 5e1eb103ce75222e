'use strict';
// A sheet's cells of the import reply, sent as columns, as one record per
// cell ({c, r, src} and, where set, value, pending, array, array_ref, link,
// style), for tests that look at what the file held cell by cell.
function cellRecords(cols) {
  if (Array.isArray(cols)) return cols.slice();
  if (!cols || typeof cols !== 'object') return [];
  const out = [];
  // Places as runs [row, first column, count], or rows [row, count] with a column each.
  const runs = cols.runs || [];
  for (let k = 0; k + 2 < runs.length; k += 3) for (let j = 0; j < runs[k + 2]; j++) out.push({ c: runs[k + 1] + j, r: runs[k], src: '' });
  const rows = cols.rows || [];
  for (let k = 0; k + 1 < rows.length; k += 2) for (let n = rows[k + 1]; n > 0; n--) out.push({ c: 0, r: rows[k], src: '' });
  // A plain number comes as itself, the decimals of one not whole listed apart.
  const places = cols.places || [];
  let next = 0;
  out.forEach((x, i) => {
    if (cols.c) x.c = cols.c[i];
    const src = cols.src[i];
    x.src = typeof src !== 'number' ? src : Number.isInteger(src) ? String(src) : src.toFixed(places[next++]);
    const k = (cols.style || [])[i];
    if (k > 0) x.style = cols.styles[k - 1];
  });
  (cols.value_at || []).forEach((i, k) => { out[i].value = cols.value[k]; });
  (cols.flag_at || []).forEach((i, k) => {
    const f = cols.flag[k];
    if (f & 1) out[i].pending = true;
    if (f & 2) out[i].array = true;
    if (f & 4) out[i].link = true;
  });
  (cols.array_at || []).forEach((i, k) => { out[i].array_ref = cols.array_ref[k]; });
  return out;
}

module.exports = { cellRecords };
