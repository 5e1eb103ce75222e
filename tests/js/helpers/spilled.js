'use strict';
// The block a formula spills in a test book, as rows of plain values (a
// number, a text, a boolean, "" for a blank, an error's code), or the error
// of a formula that spills no block as [code, message]. The block is read to the first blank past its corner,
// right and down.
function spilled(b, at, f) {
  b.set(at, f);
  const own = b.value(at);
  const { id, col, row } = b.at(at);
  const store = b.store(id);
  const show = (x) => (x.type === 'error' ? x.code : x.type === 'string' ? x.s : x.type === 'boolean' ? x.b : x.type === 'blank' ? '' : x.n);
  const rect = store.spillRect ? store.spillRect(col, row) : null;
  // a block whose first cell holds an error still spills
  const block = rect && (rect.r2 > rect.r1 || rect.c2 > rect.c1);
  if (own.type === 'error' && !block) return [own.code, own.message];
  const rows = [];
  if (rect) {
    for (let r = rect.r1; r <= rect.r2; r++) {
      const line = [];
      for (let c = rect.c1; c <= rect.c2; c++) line.push(show(store.value(c, r)));
      rows.push(line);
    }
    return rows;
  }
  return [[show(own)]];
}

module.exports = { spilled };
