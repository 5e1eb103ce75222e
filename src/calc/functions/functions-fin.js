'use strict';
// The financial module of the function library: securities and their
// coupon schedule, loans, cash flows.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const add = SF.add;

  function err(code, message) { return SV.err(code, message); }
  function num(n) { return SV.num(n); }
  function row(min, max, run, flags) {
    const e = { min: min, max: max, run: run };
    if (flags) for (const k of Object.keys(flags)) e[k] = flags[k];
    return e;
  }

  // ================================================ coupons

  // The bond market's calendar: day-count bases, the reading of a
  // security's dates, and the coupon schedule stepped back from maturity.
  const dates = H.dates;
  const COUPON_MSG = {
    basis: 'the basis is 0 to 4',
    frequency: 'the frequency is 1, 2 or 4',
    order: 'settlement is before maturity',
  };
  // The walks along a schedule stop here whatever the dates.
  const MAX_STEPS = 5000;
  // The date core's routines, under the names the finance functions use.
  const dateOf = dates.dateOf;
  const days360 = dates.days360;
  const dayCount = dates.dayCount;
  const yearFrac = dates.yearFrac;
  const addMonths = dates.addMonths;
  const isMonthEnd = dates.isMonthEnd;

  // The leading `count` dates of a security and its basis (at `basisAt`,
  // 0 when not given): {dates, basis}, or {error} for the first failure.
  function security(args, count, basisAt) {
    const dates = [];
    for (let i = 0; i < count; i++) {
      const d = dateOf(args[i]);
      if (typeof d !== 'number') return { error: d };
      dates.push(d);
    }
    let basis = 0;
    if (R.given(args, basisAt)) {
      basis = R.numArg(args[basisAt]);
      if (typeof basis !== 'number') return { error: basis };
      basis = Math.trunc(basis);
    }
    if (!(basis >= 0 && basis <= 4)) return { error: R.numErr(COUPON_MSG.basis) };
    return { dates: dates, basis: basis };
  }
  // Coupons per year, truncated; the caller refuses any but 1, 2 and 4.
  function frequencyOf(n) { return Math.trunc(n); }
  function validFrequency(f) { return f === 1 || f === 2 || f === 4; }

  // The coupon date k steps back from maturity, each found from maturity
  // itself so that a month end stays a month end.
  function couponDate(maturity, k, step, eom) { return addMonths(maturity, -k * step, eom); }
  // The count k (1 to MAX_STEPS + 1) of steps back to the last coupon date
  // on or before settlement. The dates fall as k grows, so the count is
  // guessed from the months between and then set right.
  function stepsBack(settlement, maturity, frequency, ctx) {
    const step = 12 / frequency, eom = isMonthEnd(maturity);
    const s = dates.civil(settlement), m = dates.civil(maturity);
    const months = (m.y - s.y) * 12 + (m.m - s.m);
    let k = Math.min(MAX_STEPS + 1, Math.max(1, Math.floor(months / step)));
    while (k > 1 && couponDate(maturity, k - 1, step, eom) <= settlement) { ctx.tick(); k--; }
    while (k <= MAX_STEPS && couponDate(maturity, k, step, eom) > settlement) { ctx.tick(); k++; }
    return k;
  }
  function couppcd(settlement, maturity, frequency, ctx) {
    const k = stepsBack(settlement, maturity, frequency, ctx);
    return couponDate(maturity, k, 12 / frequency, isMonthEnd(maturity));
  }
  function coupncd(settlement, maturity, frequency, ctx) {
    const k = stepsBack(settlement, maturity, frequency, ctx);
    return couponDate(maturity, k - 1, 12 / frequency, isMonthEnd(maturity));
  }
  // The coupon dates after settlement up to maturity, both included.
  function coupnum(settlement, maturity, frequency, ctx) {
    return Math.min(MAX_STEPS, stepsBack(settlement, maturity, frequency, ctx));
  }
  function coupdaybs(settlement, maturity, frequency, basis, ctx) {
    return dayCount(couppcd(settlement, maturity, frequency, ctx), settlement, basis);
  }
  function coupdays(settlement, maturity, frequency, basis, ctx) {
    if (basis === 1) {
      const k = stepsBack(settlement, maturity, frequency, ctx);
      const step = 12 / frequency, eom = isMonthEnd(maturity);
      return couponDate(maturity, k - 1, step, eom) - couponDate(maturity, k, step, eom);
    }
    return (basis === 3 ? 365 : 360) / frequency;
  }
  function coupdaysnc(settlement, maturity, frequency, basis, ctx) {
    if (basis === 0 || basis === 4) {
      return coupdays(settlement, maturity, frequency, basis, ctx) - coupdaybs(settlement, maturity, frequency, basis, ctx);
    }
    return coupncd(settlement, maturity, frequency, ctx) - settlement;
  }

  // One of the six coupon functions: the security's dates and basis, then
  // the frequency, then the order of the dates.
  function coupon(answer) {
    return row(3, 4, function (args, ctx) {
      const sec = security(args, 2, 3);
      if (sec.error) return sec.error;
      const f = R.numArg(args[2]);
      if (typeof f !== 'number') return f;
      const frequency = frequencyOf(f);
      if (!validFrequency(frequency)) return R.numErr(COUPON_MSG.frequency);
      const settlement = sec.dates[0], maturity = sec.dates[1];
      if (settlement >= maturity) return R.numErr(COUPON_MSG.order);
      return answer(settlement, maturity, frequency, sec.basis, ctx);
    });
  }

  add({
    // COUPPCD(settlement, maturity, frequency, [basis])
    COUPPCD: coupon((s, m, f, b, ctx) => R.dateNum(couppcd(s, m, f, ctx))),
    // COUPNCD(settlement, maturity, frequency, [basis])
    COUPNCD: coupon((s, m, f, b, ctx) => R.dateNum(coupncd(s, m, f, ctx))),
    // COUPNUM(settlement, maturity, frequency, [basis])
    COUPNUM: coupon((s, m, f, b, ctx) => num(coupnum(s, m, f, ctx))),
    // COUPDAYBS(settlement, maturity, frequency, [basis])
    COUPDAYBS: coupon((s, m, f, b, ctx) => num(coupdaybs(s, m, f, b, ctx))),
    // COUPDAYS(settlement, maturity, frequency, [basis])
    COUPDAYS: coupon((s, m, f, b, ctx) => num(coupdays(s, m, f, b, ctx))),
    // COUPDAYSNC(settlement, maturity, frequency, [basis])
    COUPDAYSNC: coupon((s, m, f, b, ctx) => num(coupdaysnc(s, m, f, b, ctx))),
  });

})(typeof globalThis !== 'undefined' ? globalThis : this);
