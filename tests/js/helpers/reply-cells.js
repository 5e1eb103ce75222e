'use strict';
// A sheet's cells of the import reply, sent as columns, as one record per
// cell ({c, r, src} and, where set, value, pending, array, array_ref, link,
// style), for tests that look at what the file held cell by cell.
function cellRecords(cols) {
  if (Array.isArray(cols)) return cols.slice();
  if (!cols || typeof cols !== 'object') return [];
  const out = [];
  const rows = cols.rows || [];
  for (let k = 0; k + 1 < rows.length; k += 2) for (let n = rows[k + 1]; n > 0; n--) out.push({ c: 0, r: rows[k], src: '' });
  out.forEach((x, i) => {
    x.c = cols.c[i];
    x.src = cols.src[i];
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
