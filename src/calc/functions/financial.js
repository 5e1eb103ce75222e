'use strict';
// Financial functions: securities and their coupon schedule, depreciation,
// loan sums, rate conversions and dated cash flows, and the loans and cash
// flows of PMT, FV, PV, NPER, RATE, NPV and IRR.
// Publishes no global of its own: the rows join SheetFunctions.FUNCTIONS.
// Reads the globals SheetFunctions, SheetValues.
(function (root) {
  const SF = root.SheetFunctions;
  const SV = root.SheetValues;
  const H = SF.helpers;
  const R = SF.read;
  const add = SF.add;
  const { err, num, row } = SF.make;
  const { numArg, given } = R;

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

  // ================================================ shared readers

  const FIN_MSG = {
    outOfRange: 'the result is out of range',
    value: 'a value is out of range',
    priceArgs: 'the rate, yield or redemption is out of range',
    yieldArgs: 'the rate, price or redemption is out of range',
    noYield: 'no yield gives that price',
  };
  function finite(v) {
    if (typeof v !== 'number') return v;
    return isFinite(v) ? num(v) : R.numErr(FIN_MSG.outOfRange);
  }
  function outOfRange() { return R.numErr(FIN_MSG.value); }

  // Numbers at the given positions, or the first error.
  function numsAt(args, positions) {
    const out = [];
    for (const i of positions) {
      const n = R.numArg(args[i]);
      if (typeof n !== 'number') return n;
      out.push(n);
    }
    return out;
  }

  // A security entry: `count` leading dates and the basis at `basisAt` by
  // the security reader, then the numbers at `positions`, then the member's
  // tests and formula (`answer` gives a number or an error value).
  function sec(min, max, count, positions, basisAt, answer) {
    return row(min, max, function (args, ctx) {
      const s = security(args, count, basisAt);
      if (s.error) return s.error;
      const x = numsAt(args, positions);
      if (!Array.isArray(x)) return x;
      return finite(answer(s.dates, x, s.basis, ctx));
    });
  }

  // A numeric entry: every argument written by `numArg`, one written empty
  // absent (undefined), so a default applies and arithmetic with a missing
  // required one is not a number.
  function plainArgs(args) {
    const out = [];
    for (let i = 0; i < args.length; i++) {
      if (!R.given(args, i)) { out.push(undefined); continue; }
      const n = R.numArg(args[i]);
      if (typeof n !== 'number') return n;
      out.push(n);
    }
    return out;
  }
  function plain(min, max, answer) {
    return row(min, max, function (args, ctx) {
      const x = plainArgs(args);
      if (!Array.isArray(x)) return x;
      return finite(answer(x, ctx));
    });
  }
  function orDefault(x, d) { return x === undefined ? d : x; }

  // Halves [lo, hi] until the ends meet, keeping lo where `above` holds;
  // `halvings` is the most the search takes (past the precision of a double
  // the halves no longer move and the search ends there).
  function bisect(lo, hi, halvings, above, ctx) {
    for (let i = 0; i < halvings; i++) {
      ctx.tick();
      const mid = (lo + hi) / 2;
      if (mid === lo || mid === hi) break;
      if (above(mid)) lo = mid; else hi = mid;
    }
    return (lo + hi) / 2;
  }
  // The yield at which a price falling with the yield meets `pr`: hi
  // doubles while the price there is still above it, and no yield answers
  // when the price at lo is already below.
  function solveYield(priceAt, pr, lo, ctx) {
    let hi = 1;
    for (let i = 0; i < 200 && priceAt(hi) > pr; i++) { ctx.tick(); hi *= 2; }
    if (priceAt(lo) < pr) return R.numErr(FIN_MSG.noYield);
    return bisect(lo, hi, 300, (y) => priceAt(y) > pr, ctx);
  }

  // ================================================ securities

  // The coupon grid of a security at settlement: the coupons left N, the
  // days since the last coupon A, the period's days E and the days to the
  // next coupon DSC.
  function couponGrid(settlement, maturity, frequency, basis, ctx) {
    return {
      N: coupnum(settlement, maturity, frequency, ctx),
      A: coupdaybs(settlement, maturity, frequency, basis, ctx),
      E: coupdays(settlement, maturity, frequency, basis, ctx),
      DSC: coupdaysnc(settlement, maturity, frequency, basis, ctx),
    };
  }
  // The sum of 1/v^(k - 1 + t) over k = 1 .. n, in closed form.
  function discountSum(v, n, t) {
    const L = Math.log(v);
    const lead = Math.exp(-t * L);
    if (L === 0) return n * lead;
    return lead * Math.expm1(-n * L) / Math.expm1(-L);
  }
  // The price per 100 of a security with regular coupons at yield y.
  function priceOf(g, rate, y, redemption, frequency) {
    const c = 100 * rate / frequency;
    const t = g.DSC / g.E;
    if (g.N === 1) return (redemption + c) / (1 + t * y / frequency) - c * g.A / g.E;
    const v = 1 + y / frequency;
    return redemption / Math.pow(v, g.N - 1 + t) + c * discountSum(v, g.N, t) - c * g.A / g.E;
  }

  // PRICE and YIELD: the dates and basis, the numbers, the frequency, the
  // order of the dates, then the member's own tests.
  function bond(answer) {
    return row(6, 7, function (args, ctx) {
      const s = security(args, 2, 6);
      if (s.error) return s.error;
      const x = numsAt(args, [2, 3, 4, 5]);
      if (!Array.isArray(x)) return x;
      const frequency = frequencyOf(x[3]);
      if (!validFrequency(frequency)) return R.numErr(COUPON_MSG.frequency);
      if (s.dates[0] >= s.dates[1]) return R.numErr(COUPON_MSG.order);
      return finite(answer(s.dates[0], s.dates[1], x[0], x[1], x[2], frequency, s.basis, ctx));
    });
  }
  function price(settlement, maturity, rate, yld, redemption, frequency, basis, ctx) {
    if (rate < 0 || yld < 0 || redemption <= 0) return R.numErr(FIN_MSG.priceArgs);
    return priceOf(couponGrid(settlement, maturity, frequency, basis, ctx), rate, yld, redemption, frequency);
  }
  function yieldOf(settlement, maturity, rate, pr, redemption, frequency, basis, ctx) {
    if (rate < 0 || pr <= 0 || redemption <= 0) return R.numErr(FIN_MSG.yieldArgs);
    const g = couponGrid(settlement, maturity, frequency, basis, ctx);
    if (g.N === 1) {
      const paid = pr / 100 + (g.A / g.E) * rate / frequency;
      return ((redemption / 100 + rate / frequency) - paid) / paid * frequency * g.E / g.DSC;
    }
    return solveYield((y) => priceOf(g, rate, y, redemption, frequency), pr, -0.999 * frequency, ctx);
  }

  // DURATION and MDURATION: Macaulay's duration in years, redemption 100.
  function duration(modified) {
    return row(5, 6, function (args, ctx) {
      const s = security(args, 2, 5);
      if (s.error) return s.error;
      const x = numsAt(args, [2, 3, 4]);
      if (!Array.isArray(x)) return x;
      const coupon = x[0], yld = x[1], frequency = frequencyOf(x[2]);
      if (!validFrequency(frequency)) return R.numErr(COUPON_MSG.frequency);
      if (s.dates[0] >= s.dates[1] || coupon < 0 || yld < 0) return outOfRange();
      const g = couponGrid(s.dates[0], s.dates[1], frequency, s.basis, ctx);
      const c = 100 * coupon / frequency, v = 1 + yld / frequency;
      let weighted = 0, total = 0;
      for (let k = 1; k <= g.N; k++) {
        ctx.tick();
        const t = k - 1 + g.DSC / g.E;
        const value = (k === g.N ? c + 100 : c) / Math.pow(v, t);
        weighted += t * value;
        total += value;
      }
      const d = weighted / total / frequency;
      return num(modified ? d / v : d);
    });
  }

  // Treasury bills: basis 0, maturity no later than the same day a year on.
  // A boolean is no date and no number here, and a date may be written as
  // a day number in text, as Excel reads them.
  function billArg(v, date) {
    const x = R.one(v);
    if (x && x.type === 'boolean') return R.bad(BILL_MSG.notNumber);
    if (date && x && x.type === 'string') {
      const r = SV.numeric(x.s);
      if (r && !r.format) return Math.floor(r.n);
    }
    return date ? dateOf(x) : R.numArg(x);
  }
  const BILL_MSG = { notNumber: 'that is not a number' };
  function tbill(answer) {
    return row(3, 3, function (args) {
      const settlement = billArg(args[0], true);
      if (typeof settlement !== 'number') return settlement;
      const maturity = billArg(args[1], true);
      if (typeof maturity !== 'number') return maturity;
      const x = billArg(args[2], false);
      if (typeof x !== 'number') return x;
      const dsm = maturity - settlement;
      if (dsm <= 0 || maturity > addMonths(settlement, 12, false) || x <= 0) return outOfRange();
      return finite(answer(dsm, x));
    });
  }
  function tbillEquivalent(dsm, discount) {
    if (dsm <= 182) return 365 * discount / (360 - discount * dsm);
    // A bill of 366 days (a year over a leap day) counts a year of 366.
    const p = 100 - 100 * discount * dsm / 360, year = dsm > 365 ? 366 : 365;
    const a = dsm / (2 * year) - 0.25, b = dsm / year, c = (p - 100) / p;
    return (-b + Math.sqrt(b * b - 4 * a * c)) / (2 * a);
  }

  // ACCRINT, as Excel's results have it. The coupon dates step from the
  // first interest date. The period that counts up to settlement (the one
  // ending at the first interest date unless settlement is past that date
  // and calc_method is TRUE) counts its days from its start, so settlement
  // before that start gives a negative part, less the days before issue
  // when issue falls inside it; its length is that of the period ending at
  // the first interest date. Each earlier period back to issue adds one
  // coupon when whole, and the days from issue to its end, over its own
  // length, when issue falls inside it. With calc_method FALSE the whole
  // periods are left out.
  function accrint(args, ctx) {
    const d = [];
    for (let i = 0; i < 3; i++) {
      const v = dateOf(args[i]);
      if (typeof v !== 'number') return v;
      d.push(v);
    }
    const x = numsAt(args, [3, 4, 5]);
    if (!Array.isArray(x)) return x;
    let basis = 0;
    if (R.given(args, 6)) {
      basis = R.numArg(args[6]);
      if (typeof basis !== 'number') return basis;
      basis = Math.trunc(basis);
    }
    const fromIssue = R.given(args, 7) ? R.truthy(args[7]) : true;
    const issue = d[0], first = d[1], settlement = d[2];
    const rate = x[0], par = x[1], frequency = frequencyOf(x[2]);
    if (!validFrequency(frequency) || !(basis >= 0 && basis <= 4) || !(rate > 0) || !(par > 0) || issue >= settlement) {
      return outOfRange();
    }
    const step = 12 / frequency, eom = isMonthEnd(first);
    const at = (k) => addMonths(first, k * step, eom);
    const length = (a, b) => (basis === 1 ? b - a : (basis === 3 ? 365 : 360) / frequency);
    let k = -1;
    if (fromIssue && settlement > first) {
      k = 0;
      while (k < MAX_STEPS && at(k + 1) < settlement) { ctx.tick(); k++; }
    }
    const pcd = at(k);
    let sum = (dayCount(pcd, settlement, basis) - (issue > pcd ? dayCount(pcd, issue, basis) : 0)) / length(at(-1), first);
    for (let j = k; at(j) > issue && k - j < MAX_STEPS; j--) {
      ctx.tick();
      const a = at(j - 1), b = at(j);
      if (issue > a) sum += dayCount(issue, b, basis) / length(a, b);
      else if (fromIssue) sum += 1;
    }
    return finite(par * rate / frequency * sum);
  }

  add({
    // PRICE(settlement, maturity, rate, yld, redemption, frequency, [basis])
    PRICE: bond(price),
    // YIELD(settlement, maturity, rate, pr, redemption, frequency, [basis])
    YIELD: bond(yieldOf),
    // DURATION(settlement, maturity, coupon, yld, frequency, [basis])
    DURATION: duration(false),
    // MDURATION(settlement, maturity, coupon, yld, frequency, [basis])
    MDURATION: duration(true),
    // DISC(settlement, maturity, pr, redemption, [basis])
    DISC: sec(4, 5, 2, [2, 3], 4, (d, x, basis) => (d[0] >= d[1] || x[0] <= 0 || x[1] <= 0 ? outOfRange()
      : (x[1] - x[0]) / x[1] / yearFrac(d[0], d[1], basis))),
    // INTRATE(settlement, maturity, investment, redemption, [basis])
    INTRATE: sec(4, 5, 2, [2, 3], 4, (d, x, basis) => (d[0] >= d[1] || x[0] <= 0 || x[1] <= 0 ? outOfRange()
      : (x[1] - x[0]) / x[0] / yearFrac(d[0], d[1], basis))),
    // RECEIVED(settlement, maturity, investment, discount, [basis])
    RECEIVED: sec(4, 5, 2, [2, 3], 4, (d, x, basis) => (d[0] >= d[1] || x[0] <= 0 || x[1] <= 0 ? outOfRange()
      : x[0] / (1 - x[1] * yearFrac(d[0], d[1], basis)))),
    // PRICEDISC(settlement, maturity, discount, redemption, [basis])
    PRICEDISC: sec(4, 5, 2, [2, 3], 4, (d, x, basis) => (d[0] >= d[1] || x[0] <= 0 || x[1] <= 0 ? outOfRange()
      : x[1] * (1 - x[0] * yearFrac(d[0], d[1], basis)))),
    // YIELDDISC(settlement, maturity, pr, redemption, [basis])
    YIELDDISC: sec(4, 5, 2, [2, 3], 4, (d, x, basis) => (d[0] >= d[1] || x[0] <= 0 || x[1] <= 0 ? outOfRange()
      : (x[1] - x[0]) / x[0] / yearFrac(d[0], d[1], basis))),
    // PRICEMAT(settlement, maturity, issue, rate, yld, [basis])
    PRICEMAT: sec(5, 6, 3, [3, 4], 5, function (d, x, basis) {
      const settlement = d[0], maturity = d[1], issue = d[2], rate = x[0], yld = x[1];
      if (settlement >= maturity || issue > settlement || rate < 0 || yld < 0) return outOfRange();
      return (100 + yearFrac(issue, maturity, basis) * rate * 100) / (1 + yearFrac(settlement, maturity, basis) * yld) -
        yearFrac(issue, settlement, basis) * rate * 100;
    }),
    // YIELDMAT(settlement, maturity, issue, rate, pr, [basis])
    YIELDMAT: sec(5, 6, 3, [3, 4], 5, function (d, x, basis) {
      const settlement = d[0], maturity = d[1], issue = d[2], rate = x[0], pr = x[1];
      if (settlement >= maturity || issue > settlement || rate < 0 || pr <= 0) return outOfRange();
      const a = pr / 100 + yearFrac(issue, settlement, basis) * rate;
      return ((1 + yearFrac(issue, maturity, basis) * rate) - a) / a / yearFrac(settlement, maturity, basis);
    }),
    // ACCRINTM(issue, settlement, rate, par, [basis])
    ACCRINTM: sec(4, 5, 2, [2, 3], 4, (d, x, basis) => (d[0] >= d[1] || x[0] <= 0 || x[1] <= 0 ? outOfRange()
      : x[1] * x[0] * yearFrac(d[0], d[1], basis))),
    // TBILLPRICE(settlement, maturity, discount)
    // A bill priced at nothing or below is no price: a discount that large is refused.
    TBILLPRICE: tbill(function (dsm, discount) {
      const p = 100 * (1 - discount * dsm / 360);
      return p > 0 ? p : outOfRange();
    }),
    // TBILLYIELD(settlement, maturity, pr)
    TBILLYIELD: tbill((dsm, pr) => (100 - pr) / pr * (360 / dsm)),
    // TBILLEQ(settlement, maturity, discount)
    TBILLEQ: tbill(tbillEquivalent),
    // ACCRINT(issue, first_interest, settlement, rate, par, frequency, [basis], [calc_method])
    ACCRINT: row(6, 8, accrint),
  });

  // ================================================ odd first or last period

  // The regular length of the quasi-coupon period from a to b.
  function regularLength(a, b, frequency, basis) {
    if (basis === 1) return b - a;
    return (basis === 3 ? 365 : 360) / frequency;
  }
  // The quasi-coupon walks stop here whatever the dates.
  const ODD_STEPS = 4999;

  // The reading of the four: dates and basis, the numbers after the dates,
  // the frequency (the last of them), then the member's tests and formula.
  function odd(min, max, count, answer) {
    return row(min, max, function (args, ctx) {
      const s = security(args, count, max - 1);
      if (s.error) return s.error;
      const positions = [];
      for (let i = count; i < max - 1; i++) positions.push(i);
      const x = numsAt(args, positions);
      if (!Array.isArray(x)) return x;
      const frequency = frequencyOf(x[x.length - 1]);
      if (!validFrequency(frequency)) return R.numErr(COUPON_MSG.frequency);
      return finite(answer(s.dates, x, frequency, s.basis, ctx));
    });
  }

  // What an odd first period is made of: the coupon fraction its first
  // coupon pays (share), the fraction accrued at settlement, and the grid
  // from settlement to maturity.
  function oddFirstParts(settlement, maturity, issue, first, frequency, basis, ctx) {
    const step = 12 / frequency, eom = isMonthEnd(first);
    const q = [first];
    for (let j = 1; q[j - 1] > issue && j <= ODD_STEPS; j++) { ctx.tick(); q.push(addMonths(first, -j * step, eom)); }
    let share = 0, accrued = 0;
    for (let i = 1; i < q.length; i++) {
      const start = Math.max(issue, q[i]), end = q[i - 1];
      const L = regularLength(q[i], q[i - 1], frequency, basis);
      share += dayCount(start, end, basis) / L;
      if (settlement > start) accrued += dayCount(start, Math.min(settlement, end), basis) / L;
    }
    return {
      share: share,
      accrued: accrued,
      E: regularLength(q[1], first, frequency, basis),
      DSC: dayCount(settlement, first, basis),
      N: coupnum(first, maturity, frequency, ctx) + 1,
    };
  }
  function oddFirstPrice(p, rate, yld, redemption, frequency) {
    const c = 100 * rate / frequency, v = 1 + yld / frequency, t0 = p.DSC / p.E;
    const rest = p.N > 1 ? c * discountSum(v, p.N - 1, 1 + t0) : 0;
    return redemption / Math.pow(v, p.N - 1 + t0) + c * p.share / Math.pow(v, t0) + rest - c * p.accrued;
  }
  function oddFirstDates(d) {
    const settlement = d[0], maturity = d[1], issue = d[2], first = d[3];
    return maturity > first && first > settlement && settlement > issue;
  }

  // What an odd last period is made of, in quasi-coupon periods from the
  // last interest date: the whole odd period DC, the part accrued at
  // settlement A, and the part still to run DSC.
  function oddLastParts(settlement, maturity, last, frequency, basis, ctx) {
    const step = 12 / frequency, eom = isMonthEnd(last);
    const q = [last];
    for (let j = 1; q[j - 1] < maturity && j <= ODD_STEPS; j++) { ctx.tick(); q.push(addMonths(last, j * step, eom)); }
    let DC = 0, A = 0, DSC = 0;
    for (let i = 1; i < q.length; i++) {
      const start = q[i - 1], end = Math.min(q[i], maturity);
      const L = regularLength(q[i - 1], q[i], frequency, basis);
      DC += dayCount(start, end, basis) / L;
      if (settlement > start) A += dayCount(start, Math.min(settlement, end), basis) / L;
      if (settlement < end) DSC += dayCount(Math.max(settlement, start), end, basis) / L;
    }
    return { DC: DC, A: A, DSC: DSC };
  }
  function oddLastDates(d) { return d[1] > d[0] && d[0] > d[2]; }

  add({
    // ODDFPRICE(settlement, maturity, issue, first_coupon, rate, yld, redemption, frequency, [basis])
    ODDFPRICE: odd(8, 9, 4, function (d, x, frequency, basis, ctx) {
      const rate = x[0], yld = x[1], redemption = x[2];
      if (!oddFirstDates(d) || rate < 0 || yld < 0 || redemption <= 0) return outOfRange();
      const p = oddFirstParts(d[0], d[1], d[2], d[3], frequency, basis, ctx);
      return oddFirstPrice(p, rate, yld, redemption, frequency);
    }),
    // ODDFYIELD(settlement, maturity, issue, first_coupon, rate, pr, redemption, frequency, [basis])
    ODDFYIELD: odd(8, 9, 4, function (d, x, frequency, basis, ctx) {
      const rate = x[0], pr = x[1], redemption = x[2];
      if (!oddFirstDates(d) || rate < 0 || pr <= 0 || redemption <= 0) return outOfRange();
      const p = oddFirstParts(d[0], d[1], d[2], d[3], frequency, basis, ctx);
      return solveYield((y) => oddFirstPrice(p, rate, y, redemption, frequency), pr, -0.5, ctx);
    }),
    // ODDLPRICE(settlement, maturity, last_interest, rate, yld, redemption, frequency, [basis])
    ODDLPRICE: odd(7, 8, 3, function (d, x, frequency, basis, ctx) {
      const rate = x[0], yld = x[1], redemption = x[2];
      if (!oddLastDates(d) || rate < 0 || yld < 0 || redemption <= 0) return outOfRange();
      const p = oddLastParts(d[0], d[1], d[2], frequency, basis, ctx);
      const c = 100 * rate / frequency;
      return (redemption + c * p.DC) / (1 + p.DSC * yld / frequency) - c * p.A;
    }),
    // ODDLYIELD(settlement, maturity, last_interest, rate, pr, redemption, frequency, [basis])
    ODDLYIELD: odd(7, 8, 3, function (d, x, frequency, basis, ctx) {
      const rate = x[0], pr = x[1], redemption = x[2];
      if (!oddLastDates(d) || rate < 0 || pr <= 0 || redemption <= 0) return outOfRange();
      const p = oddLastParts(d[0], d[1], d[2], frequency, basis, ctx);
      const c = 100 * rate / frequency;
      return ((redemption + c * p.DC) / (pr + c * p.A) - 1) * frequency / p.DSC;
    }),
  });

  // ================================================ depreciation

  function roundHalfUp(x) { return Math.floor(x + 0.5); }

  // DB, fixed declining balance at a rate rounded to three places. Past the
  // first period each one takes the rate of what is left, so the amount of
  // period n is a power of (1 - rate), not a walk of n periods.
  function fixedDeclining(cost, salvage, life, period, month) {
    if (cost === 0) return 0;
    const rate = roundHalfUp((1 - Math.pow(salvage / cost, 1 / life)) * 1000) / 1000;
    const n = Math.trunc(period);
    if (n === 0) return 0;
    const first = cost * rate * month / 12;
    if (n === 1) return first;
    const left = (cost - first) * Math.pow(1 - rate, n - 2);
    return n === life + 1 ? left * rate * (12 - month) / 12 : left * rate;
  }

  // The declining balance of VDB and DDB: period i takes factor/life of the
  // book value, or with the switch the straight line over the periods left
  // when that is more, never going below salvage. Until the first period
  // held at salvage or switched the book value is cost·(1 - q)^i; after a
  // switch the straight-line amount stays the same, and after the hold
  // nothing is left. So the amounts are known in closed form from those two
  // periods, found without walking the life.
  function decliningBalance(cost, salvage, life, factor, switching) {
    const span = cost - salvage;
    const q = factor / life, p = 1 - q;
    const none = { amount: () => 0, total: () => 0 };
    if (!(span > 0)) return none;
    // ln(1 - q), exact also for the tiny q of a very long life
    const lnp = Math.log1p(-q);
    const power = (k) => (p > 0 ? Math.exp(k * lnp) : Math.pow(p, k));
    const bookBefore = (i) => cost * power(i - 1);
    // The first period whose declining amount would take the book value to
    // salvage or below.
    let held = Infinity;
    if (!(p > 0)) held = 1;
    else if (salvage > 0) {
      held = Math.max(1, Math.ceil(Math.log(salvage / cost) / lnp));
      while (held > 1 && cost * power(held - 1) <= salvage) held--;
      while (!(cost * power(held) <= salvage)) held++;
    }
    // The first period before that where the straight line gives more. The
    // test as a function of i is log-concave, so it holds on one run of
    // periods, starting before its peak.
    let switched = Infinity;
    if (switching && p > 0) {
      const holds = (i) => { const b = bookBefore(i); return (b - salvage) / (life - i + 1) > b * q; };
      const peak = life + 1 - (1 + q / lnp) / q;
      const last = Math.min(held - 1, Math.ceil(life));
      let top = Math.min(last, Math.max(1, Math.floor(peak)));
      if (top >= 1 && !holds(top) && top + 1 <= last && holds(top + 1)) switched = top + 1;
      else if (top >= 1 && holds(top)) {
        let lo = 1, hi = top;
        while (lo < hi) { const mid = Math.floor((lo + hi) / 2); if (holds(mid)) hi = mid; else lo = mid + 1; }
        switched = lo;
      }
    }
    const end = Math.min(held, switched);
    const line = switched < Infinity ? (bookBefore(switched) - salvage) / (life - switched + 1) : 0;
    // The declining amounts of the first k periods, in closed form.
    const geometric = (k) => (k <= 0 ? 0 : -cost * Math.expm1(k * lnp));
    function amount(i) {
      if (i < end) return bookBefore(i) * q;
      if (switched < held) return line * Math.max(0, Math.min(1, life - i + 1));
      return i === held ? bookBefore(i) - salvage : 0;
    }
    // The amounts of periods 1 .. w, each of them within the life.
    function total(w) {
      let sum = geometric(Math.min(w, end - 1));
      if (w >= end) sum += switched < held ? line * (w - end + 1) : bookBefore(held) - salvage;
      return sum;
    }
    return { amount: amount, total: total };
  }
  // The depreciation from time 0 to t: whole periods, then the part of the next.
  function declinedTo(plan, t) {
    if (t <= 0) return 0;
    const w = Math.floor(t), r = t - w;
    return plan.total(w) + (r > 0 ? r * plan.amount(w + 1) : 0);
  }

  // AMORLINC and AMORDEGRC: all six values first, then the basis, then the tests.
  function amortization(answer) {
    return row(6, 7, function (args, ctx) {
      const x = [];
      for (let i = 0; i < 6; i++) {
        const v = i === 1 || i === 2 ? dateOf(args[i]) : R.numArg(args[i]);
        if (typeof v !== 'number') return v;
        x.push(v);
      }
      let basis = 0;
      if (R.given(args, 6)) {
        basis = R.numArg(args[6]);
        if (typeof basis !== 'number') return basis;
        basis = Math.trunc(basis);
      }
      const cost = x[0], bought = x[1], first = x[2], salvage = x[3], period = x[4], rate = x[5];
      if (cost <= 0 || salvage < 0 || salvage > cost || period < 0 || rate <= 0 || bought > first ||
          !(basis >= 0 && basis <= 4) || basis === 2) return outOfRange();
      const lead = yearFrac(bought, first, basis);
      return finite(answer(cost, salvage, Math.trunc(period), rate, lead, ctx));
    });
  }
  function linearAmortization(cost, salvage, n, rate, lead) {
    const D = cost * rate, f0 = lead * rate * cost;
    const k = Math.trunc((cost - salvage - f0) / D);
    if (n === 0) return f0;
    if (n <= k) return D;
    if (n === k + 1) return cost - salvage - D * k - f0;
    return 0;
  }
  function degressiveAmortization(cost, salvage, n, rate, lead, ctx) {
    const life = 1 / rate;
    const coefficient = life < 3 ? 1 : life < 5 ? 1.5 : life <= 6 ? 2 : 2.5;
    const r = rate * coefficient;
    let amount = roundHalfUp(lead * r * cost);
    let c = cost - amount;
    let remain = c - salvage;
    for (let i = 1; i <= n; i++) {
      ctx.tick();
      amount = roundHalfUp(r * c);
      remain -= amount;
      if (remain < 0) return i === n ? roundHalfUp(c * 0.5) : 0;
      // Nothing changes any more.
      if (amount === 0) return 0;
      c -= amount;
    }
    return amount;
  }

  add({
    // SYD(cost, salvage, life, per)
    SYD: plain(4, 4, function (x) {
      const cost = x[0], salvage = x[1], life = x[2], per = x[3];
      if (life <= 0 || per <= 0 || per > life || salvage < 0) return outOfRange();
      return (cost - salvage) * (life - per + 1) * 2 / (life * (life + 1));
    }),
    // DB(cost, salvage, life, period, [month])
    DB: plain(4, 5, function (x) {
      const cost = x[0], salvage = x[1], life = x[2], period = x[3];
      const month = Math.trunc(orDefault(x[4], 12));
      if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || month < 1 || month > 12) return outOfRange();
      if (Math.trunc(period) > (month < 12 ? life + 1 : life)) return R.numErr('the period is past the life');
      return fixedDeclining(cost, salvage, life, period, month);
    }),
    // DDB(cost, salvage, life, period, [factor])
    DDB: plain(4, 5, function (x) {
      const cost = x[0], salvage = x[1], life = x[2], period = x[3], factor = orDefault(x[4], 2);
      if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || factor <= 0 || period > life) return outOfRange();
      if (salvage > cost) return 0;
      const plan = decliningBalance(cost, salvage, life, factor, false);
      return declinedTo(plan, period) - declinedTo(plan, period - 1);
    }),
    // VDB(cost, salvage, life, start_period, end_period, [factor], [no_switch])
    VDB: plain(5, 7, function (x) {
      const cost = x[0], salvage = x[1], life = x[2], start = x[3], end = x[4], factor = orDefault(x[5], 2);
      const switching = x[6] === undefined || x[6] === 0;
      if (cost < 0 || salvage < 0 || life <= 0 || start < 0 || end < start || end > life || factor <= 0) return outOfRange();
      const plan = decliningBalance(cost, salvage, life, factor, switching);
      return declinedTo(plan, end) - declinedTo(plan, start);
    }),
    // AMORLINC(cost, date_purchased, first_period, salvage, period, rate, [basis])
    AMORLINC: amortization(linearAmortization),
    // AMORDEGRC(cost, date_purchased, first_period, salvage, period, rate, [basis])
    AMORDEGRC: amortization(degressiveAmortization),
  });

  // ================================================ loan sums, rates and dated cash flows

  const FLOW_MSG = {
    noPeriods: 'no periods',
    fraction: 'the fraction is 1 or more',
    fractionZero: 'the fraction is 0',
    schedule: 'the schedule is numbers',
    mirrSigns: 'MIRR needs a gain and a cost',
    rate: 'the rate is above -100%',
    counts: 'the values and dates are not the same count',
    values: 'the values are numbers',
    early: 'a date comes before the first',
    xirrSigns: 'XIRR needs a gain and a cost',
    noRate: 'no rate found',
  };

  // CUMIPMT and CUMPRINC. After p payments the balance of the loan is
  // pv·(1 - g^(p - N))/(1 - g^-N), one period less discounted for payments
  // at the start of the period, so the principal repaid from
  // period s to e is the fall of the balance between them and the interest
  // is the rest of those payments, for loans of any length.
  function cumulative(interest) {
    return plain(6, 6, function (x) {
      const rate = x[0], N = Math.trunc(x[1]), pv = x[2];
      const s = Math.trunc(x[3]), e = Math.trunc(x[4]), type = x[5];
      if (rate <= 0 || N <= 0 || pv <= 0 || s < 1 || e < s || e > N || !(type === 0 || type === 1)) return outOfRange();
      const L = Math.log1p(rate);
      const whole = Math.expm1(-N * L);
      const pmt = pv * rate / (-whole * (1 + rate * type));
      const balance = (p) => (p === 0 ? pv : pv * Math.expm1((p - N) * L) / whole / (1 + rate * type));
      const principal = balance(s - 1) - balance(e);
      return -(interest ? (e - s + 1) * pmt - principal : principal);
    });
  }

  // DOLLARDE and DOLLARFR: the fraction's digits are the next power of ten.
  function dollar(toDecimal) {
    const run = plain(2, 2, function (x) {
      const value = x[0], f = Math.trunc(x[1]);
      if (f < 0) return R.numErr(FLOW_MSG.fraction);
      if (f === 0) return err('#DIV/0!', FLOW_MSG.fractionZero);
      const w = Math.trunc(value), part = Math.abs(value - w), sign = value < 0 ? -1 : 1;
      const D = Math.pow(10, Math.ceil(Math.log10(f)));
      return w + sign * (toDecimal ? part * D / f : part * f / D);
    });
    // A boolean is not a number here, as Excel reads it.
    const inner = run.run;
    run.run = function (args, ctx) {
      for (const a of args) {
        const x = R.one(a);
        if (x && x.type === 'boolean') return R.bad(BILL_MSG.notNumber);
      }
      return inner(args, ctx);
    };
    return run;
  }

  // The numbers of a block in row-major order, passing over anything else;
  // an error is the result. A range is read by its filled cells only.
  function cashflows(v) {
    const out = [];
    if (!H.isRange(v)) {
      if (SV.isError(v)) return v;
      if (v && v.type === 'number') out.push(v.n);
      return out;
    }
    let error = null;
    try {
      v.each(function (x) {
        if (x.type === 'error') { error = x; throw STOP; }
        if (x.type === 'number') out.push(x.n);
      });
    } catch (e) {
      if (e !== STOP) throw e;
    }
    return error || out;
  }
  const STOP = {};

  // Values and dates position by position, the dates as years after the
  // first: {values, years}, or the first failure.
  // A value that is not a number is #NUM!, save that XIRR (`textRefused`)
  // gives #VALUE! for a text or a boolean, as Excel does.
  function datedFlows(valuesArg, datesArg, ctx, textRefused) {
    const gv = R.gridArg(valuesArg, ctx), gd = R.gridArg(datesArg, ctx);
    const count = gv.rows * gv.cols;
    if (count !== gd.rows * gd.cols) return R.numErr(FLOW_MSG.counts);
    const values = new Float64Array(count), years = new Float64Array(count);
    let first = 0;
    for (let k = 0; k < count; k++) {
      ctx.tick();
      const v = gv.get(Math.floor(k / gv.cols), k % gv.cols) || SV.BLANK;
      const d = gd.get(Math.floor(k / gd.cols), k % gd.cols) || SV.BLANK;
      if (v.type === 'error') return v;
      if (d.type === 'error') return d;
      if (v.type !== 'number') {
        return textRefused && v.type !== 'blank' ? SV.err('#VALUE!', FLOW_MSG.values) : R.numErr(FLOW_MSG.values);
      }
      const day = dateOf(d);
      if (typeof day !== 'number') return day;
      if (k === 0) first = day;
      else if (day < first) return R.numErr(FLOW_MSG.early);
      values[k] = v.n;
      years[k] = (day - first) / 365;
    }
    return { values: values, years: years };
  }
  function xnpv(flows, rate) {
    const L = Math.log1p(rate);
    let sum = 0;
    for (let k = 0; k < flows.values.length; k++) sum += flows.values[k] * Math.exp(-flows.years[k] * L);
    return sum;
  }

  // The largest flow, as it stands and discounted at the rate.
  function largestAt(flows, rate) {
    const L = Math.log1p(rate);
    let m = 0;
    for (let k = 0; k < flows.values.length; k++) {
      const v = Math.abs(flows.values[k]);
      m = Math.max(m, v, v * Math.exp(-flows.years[k] * L));
    }
    return m;
  }
  // XIRR: Newton from the guess, taken only where the sum is also small
  // beside the largest flow; else a bracket from -100% up, then halving.
  function xirr(flows, guess, ctx) {
    const N = (r) => xnpv(flows, r);
    let r = guess;
    for (let step = 0; step < 100; step++) {
      ctx.tick();
      const h = 1e-7 * Math.max(1, Math.abs(r));
      const slope = (N(r + h) - N(r - h)) / (2 * h);
      if (slope === 0 || !isFinite(slope)) break;
      const next = r - N(r) / slope;
      if (!isFinite(next) || next <= -1) break;
      if (Math.abs(next - r) < 1e-14) {
        if (Math.abs(N(next)) <= 1e-9 * largestAt(flows, next)) return next;
        break;
      }
      r = next;
    }
    let lo = -0.999999, hi = 1;
    let nlo = N(lo);
    for (let i = 0; i < 100 && nlo * N(hi) > 0; i++) { ctx.tick(); hi *= 2; }
    if (nlo * N(hi) > 0) return R.numErr(FLOW_MSG.noRate);
    for (let i = 0; i < 300; i++) {
      ctx.tick();
      const mid = (lo + hi) / 2;
      if (mid === lo || mid === hi) break;
      const nm = N(mid);
      if (nm * nlo > 0) { lo = mid; nlo = nm; } else hi = mid;
    }
    return (lo + hi) / 2;
  }

  add({
    // CUMIPMT(rate, nper, pv, start_period, end_period, type)
    CUMIPMT: cumulative(true),
    // CUMPRINC(rate, nper, pv, start_period, end_period, type)
    CUMPRINC: cumulative(false),
    // ISPMT(rate, per, nper, pv)
    ISPMT: plain(4, 4, (x) => (x[2] === 0 ? err('#DIV/0!', FLOW_MSG.noPeriods) : x[3] * x[0] * (x[1] / x[2] - 1))),
    // EFFECT(nominal_rate, npery)
    EFFECT: plain(2, 2, function (x) {
      const rate = x[0], m = Math.trunc(x[1]);
      if (rate <= 0 || m < 1) return outOfRange();
      return Math.pow(1 + rate / m, m) - 1;
    }),
    // NOMINAL(effect_rate, npery)
    NOMINAL: plain(2, 2, function (x) {
      const rate = x[0], m = Math.trunc(x[1]);
      if (rate <= 0 || m < 1) return outOfRange();
      return m * (Math.pow(1 + rate, 1 / m) - 1);
    }),
    // RRI(nper, pv, fv)
    RRI: plain(3, 3, function (x) {
      const n = x[0], pv = x[1], fv = x[2];
      if (n <= 0 || pv === 0 || fv / pv < 0) return outOfRange();
      return Math.pow(fv / pv, 1 / n) - 1;
    }),
    // PDURATION(rate, pv, fv)
    PDURATION: plain(3, 3, function (x) {
      const rate = x[0], pv = x[1], fv = x[2];
      if (rate <= 0 || pv <= 0 || fv <= 0) return outOfRange();
      return Math.log(fv / pv) / Math.log(1 + rate);
    }),
    // DOLLARDE(fractional_dollar, fraction)
    DOLLARDE: dollar(true),
    // DOLLARFR(decimal_dollar, fraction)
    DOLLARFR: dollar(false),
    // FVSCHEDULE(principal, schedule)
    FVSCHEDULE: row(2, 2, function (args) {
      const principal = R.numArg(args[0]);
      if (typeof principal !== 'number') return principal;
      let out = principal, failure = null;
      const each = (v) => {
        if (failure || !v || v.type === 'blank') return;
        if (v.type === 'error') failure = v;
        else if (v.type !== 'number') failure = SV.err('#VALUE!', FLOW_MSG.schedule);
        else out *= 1 + v.n;
      };
      if (H.isRange(args[1])) args[1].each(each); else each(args[1]);
      return failure || num(out);
    }),
    // MIRR(values, finance_rate, reinvest_rate)
    MIRR: row(3, 3, function (args) {
      const flows = cashflows(args[0]);
      if (!Array.isArray(flows)) return flows;
      const x = numsAt(args, [1, 2]);
      if (!Array.isArray(x)) return x;
      const financeRate = x[0], reinvestRate = x[1], n = flows.length;
      if (!flows.some((v) => v > 0) || !flows.some((v) => v < 0)) return err('#DIV/0!', FLOW_MSG.mirrSigns);
      let gains = 0, costs = 0;
      for (let i = 0; i < n; i++) {
        if (flows[i] > 0) gains += flows[i] * Math.pow(1 + reinvestRate, n - 1 - i);
        else costs += flows[i] / Math.pow(1 + financeRate, i);
      }
      return finite(Math.pow(gains / -costs, 1 / (n - 1)) - 1);
    }),
    // XNPV(rate, values, dates)
    XNPV: row(3, 3, function (args, ctx) {
      const rate = R.numArg(args[0]);
      if (typeof rate !== 'number') return rate;
      const flows = datedFlows(args[1], args[2], ctx);
      if (flows.type === 'error') return flows;
      if (rate <= -1) return R.numErr(FLOW_MSG.rate);
      return num(xnpv(flows, rate));
    }),
    // XIRR(values, dates, [guess])
    XIRR: row(2, 3, function (args, ctx) {
      const flows = datedFlows(args[0], args[1], ctx, true);
      if (flows.type === 'error') return flows;
      let guess = 0.1;
      if (R.given(args, 2)) {
        guess = R.numArg(args[2]);
        if (typeof guess !== 'number') return guess;
      }
      let gain = false, cost = false;
      for (const v of flows.values) { if (v > 0) gain = true; if (v < 0) cost = true; }
      if (!gain || !cost) return R.numErr(FLOW_MSG.xirrSigns);
      return finite(xirr(flows, guess, ctx));
    }),
  });

  // ================================================ loans and cash flows

  // Its own block, so that its names stay its own.
  {
    const LOAN_MSG = {
      noAnswer: ' has no answer for these numbers',
      npvRate: 'NPV at a rate of -100%',
      irrSigns: 'IRR needs a positive and a negative cash flow',
      irrStuck: 'IRR did not converge',
      rateFloor: ' wants a rate above -100%',
      fvRate: 'FV at a rate of -100%',
      slnLife: 'SLN over a life of 0',
    };

    // Future value of an annuity: pv now, pmt each period, t 1 when paid at
    // the start of the period.
    function futureValue(r, n, pmt, pv, t) {
      if (r === 0) return -(pv + pmt * n);
      const g = Math.pow(1 + r, n);
      return -(pv * g + pmt * (1 + r * t) * (g - 1) / r);
    }
    function payment(r, n, pv, fv, t) {
      if (r === 0) return -(pv + fv) / n;
      const g = Math.pow(1 + r, n);
      return -(r * (fv + pv * g)) / ((1 + r * t) * (g - 1));
    }
    function presentValue(r, n, pmt, fv, t) {
      if (r === 0) return -(fv + pmt * n);
      const g = Math.pow(1 + r, n);
      return -(fv + pmt * (1 + r * t) * (g - 1) / r) / g;
    }
    function periods(r, pmt, pv, fv, t) {
      if (r === 0) return pmt === 0 ? NaN : -(pv + fv) / pmt;
      const k = pmt * (1 + r * t);
      const q = (k - fv * r) / (k + pv * r);
      return q > 0 ? Math.log(q) / Math.log(1 + r) : NaN;
    }
    // A period from 1 up to the one after the last, a fraction of one
    // included, as Excel takes it.
    function inTerm(per, n) { return per >= 1 && per < n + 1; }
    function interestPart(r, per, n, pv, fv, t) {
      if (!inTerm(per, n)) return NaN;
      const pmt = payment(r, n, pv, fv, t);
      if (t === 1) return per === 1 ? 0 : (futureValue(r, per - 2, pmt, pv, 1) - pmt) * r;
      return futureValue(r, per - 1, pmt, pv, 0) * r;
    }
    function principalPart(r, per, n, pv, fv, t) {
      if (!inTerm(per, n)) return NaN;
      return payment(r, n, pv, fv, t) - interestPart(r, per, n, pv, fv, t);
    }
    // Any type other than 0 counts as 1; an absent one is 0.
    function typeAt(x, i) { return i < x.length && x[i] !== 0 ? 1 : 0; }
    function at(x, i) { return i < x.length ? x[i] : 0; }

    // Newton from the guess, then bisection over [-0.9999, 10]: the root of
    // f, or null. A Newton step that barely moves is taken as the root only
    // when f there is also within 1e-9 of `sizeAt` there, the size of the
    // flows: where the slope is huge a tiny step says nothing about the
    // residual. The size counts the flows as they stand at that rate, since
    // over many periods they grow far past their face values.
    function rootOf(f, guess, sizeAt, ctx) {
      let x = guess;
      for (let step = 0; step < 60; step++) {
        ctx.tick();
        const y = f(x);
        const h = 1e-7 * Math.max(1, Math.abs(x));
        const d = (f(x + h) - y) / h;
        if (!isFinite(y) || !isFinite(d) || d === 0) break;
        const next = x - y / d;
        if (Math.abs(next - x) < 1e-12) {
          if (Math.abs(f(next)) <= 1e-9 * sizeAt(next)) return next;
          break;
        }
        x = next <= -1 ? -0.999999 : next;
      }
      let lo = -0.9999, hi = 10;
      let flo = f(lo);
      let fhi = f(hi);
      // Over hundreds of periods (1 + hi)^n overflows: bring the top end
      // down until the flows there are finite again.
      for (let i = 0; i < 60 && !isFinite(fhi) && hi > 1e-6; i++) { hi /= 2; fhi = f(hi); }
      if (!isFinite(flo) || !isFinite(fhi) || flo * fhi > 0) return null;
      for (let i = 0; i < 200; i++) {
        ctx.tick();
        const mid = (lo + hi) / 2;
        // Past here the halves are the ends themselves.
        if (mid === lo || mid === hi) break;
        const fm = f(mid);
        if (flo * fm <= 0) hi = mid; else { lo = mid; flo = fm; }
      }
      return (lo + hi) / 2;
    }

    // A one-formula function: every argument a number, the first error the
    // result, and no answer when the formula has none.
    function loan(name, min, max, formula, rated) {
      return row(min, max, function (args, ctx) {
        const x = R.nums(args);
        if (!Array.isArray(x)) return x;
        // Money cannot shrink by all of itself or more in a period.
        if (rated && x[0] <= -1) return R.numErr(name + LOAN_MSG.rateFloor);
        const v = formula(x, ctx);
        if (typeof v !== 'number') return v;
        return isFinite(v) ? num(v) : R.numErr(name + LOAN_MSG.noAnswer);
      });
    }

    // The sum of flow i / (1 + r)^i, i from 0, by Horner's rule.
    function discounted(flows, r) {
      const d = 1 / (1 + r);
      let acc = 0;
      for (let i = flows.length - 1; i >= 0; i--) acc = acc * d + flows[i];
      return acc;
    }
    // The largest flow, as it stands and discounted at r.
    function largestAt(flows, r) {
      let m = 0, d = 1;
      for (const v of flows) { m = Math.max(m, Math.abs(v), Math.abs(v) * d); d /= 1 + r; }
      return m;
    }

    add({
      // PMT(rate, nper, pv, [fv], [type])
      PMT: loan('PMT', 3, 5, (x) => (x[1] === 0 ? NaN : payment(x[0], x[1], x[2], at(x, 3), typeAt(x, 4))), true),
      // FV(rate, nper, pmt, [pv], [type])
      FV: loan('FV', 3, 5, (x) => (x[0] === -1 ? err('#DIV/0!', LOAN_MSG.fvRate)
        : futureValue(x[0], x[1], x[2], at(x, 3), typeAt(x, 4)))),
      // PV(rate, nper, pmt, [fv], [type])
      PV: loan('PV', 3, 5, (x) => presentValue(x[0], x[1], x[2], at(x, 3), typeAt(x, 4)), true),
      // NPER(rate, pmt, pv, [fv], [type])
      NPER: loan('NPER', 3, 5, (x) => periods(x[0], x[1], x[2], at(x, 3), typeAt(x, 4)), true),
      // IPMT(rate, per, nper, pv, [fv], [type])
      IPMT: loan('IPMT', 4, 6, (x) => interestPart(x[0], x[1], x[2], x[3], at(x, 4), typeAt(x, 5)), true),
      // PPMT(rate, per, nper, pv, [fv], [type])
      PPMT: loan('PPMT', 4, 6, (x) => principalPart(x[0], x[1], x[2], x[3], at(x, 4), typeAt(x, 5)), true),
      // RATE(nper, pmt, pv, [fv], [type], [guess])
      RATE: loan('RATE', 3, 6, function (x, ctx) {
        const n = x[0], pmt = x[1], pv = x[2], fv = at(x, 3), t = typeAt(x, 4);
        const guess = x.length < 6 ? 0.1 : x[5];
        const f = (r) => (r === 0 ? pv + pmt * n + fv
          : pv * Math.pow(1 + r, n) + pmt * (1 + r * t) * (Math.pow(1 + r, n) - 1) / r + fv);
        const face = Math.abs(pv) + Math.abs(fv) + Math.abs(n * pmt);
        const sizeAt = (r) => {
          if (r === 0) return face;
          const g = Math.pow(1 + r, n);
          return Math.max(face, Math.abs(pv * g) + Math.abs(pmt * (1 + r * t) * (g - 1) / r) + Math.abs(fv));
        };
        const r = rootOf(f, guess, sizeAt, ctx);
        return r === null ? NaN : r;
      }),
      // NPV(rate, value1, [value2], ...): a cell written as a value is a
      // list of one cell, as for SUM, so its text is skipped.
      NPV: row(2, Infinity, function (args) {
        const rate = numArg(args[0]);
        if (typeof rate !== 'number') return rate;
        const values = R.pool(args.slice(1));
        if (!Array.isArray(values)) return values;
        if (rate === -1) return err('#DIV/0!', LOAN_MSG.npvRate);
        let sum = 0;
        for (let i = 0; i < values.length; i++) sum += values[i] / Math.pow(1 + rate, i + 1);
        return num(sum);
      }, { lists: true }),
      // IRR(values, [guess])
      IRR: row(1, 2, function (args, ctx) {
        const flows = R.pool([args[0]]);
        if (!Array.isArray(flows)) return flows;
        let guess = 0.1;
        if (given(args, 1)) {
          guess = numArg(args[1]);
          if (typeof guess !== 'number') return guess;
        }
        if (!flows.some((v) => v > 0) || !flows.some((v) => v < 0)) return R.numErr(LOAN_MSG.irrSigns);
        const r = rootOf((x) => discounted(flows, x), guess, (x) => largestAt(flows, x), ctx);
        return r === null ? R.numErr(LOAN_MSG.irrStuck) : num(r);
      }),
      // SLN(cost, salvage, life)
      SLN: loan('SLN', 3, 3, (x) => (x[2] === 0 ? err('#DIV/0!', LOAN_MSG.slnLife) : (x[0] - x[1]) / x[2])),
    });
  }

})(typeof globalThis !== 'undefined' ? globalThis : this);
