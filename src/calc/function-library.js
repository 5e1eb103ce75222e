'use strict';
// The function catalogue of the Formulas tab: the heading every function is
// listed under, the recently used functions, the function a formula is
// asking about and a sentence on what a function takes.
// Reads no other module's global.
(function (root) {
  const CATEGORIES = Object.freeze([
    Object.freeze({ id: 'math', label: 'Math & statistics' }),
    Object.freeze({ id: 'financial', label: 'Financial' }),
    Object.freeze({ id: 'logical', label: 'Logical' }),
    Object.freeze({ id: 'text', label: 'Text' }),
    Object.freeze({ id: 'date', label: 'Date & time' }),
    Object.freeze({ id: 'lookup', label: 'Lookup' }),
  ]);

  // Every function of the table under exactly one heading.
  const MEMBERS = {
    math: (
      'ABS ACOS ACOSH ACOT ACOTH AGGREGATE ASIN ASINH ATAN ATAN2 ATANH AVEDEV AVERAGE AVERAGEA ' +
      'AVERAGEIF AVERAGEIFS BESSELI BESSELJ BESSELK BESSELY BETA.DIST BETA.INV BETADIST BETAINV ' +
      'BIN2DEC BIN2HEX BIN2OCT BINOM.DIST BINOM.DIST.RANGE BINOM.INV BINOMDIST BITAND BITLSHIFT ' +
      'BITOR BITRSHIFT BITXOR CEILING CEILING.MATH CEILING.PRECISE CHIDIST CHIINV CHISQ.DIST ' +
      'CHISQ.DIST.RT CHISQ.INV CHISQ.INV.RT CHISQ.TEST CHITEST CLAMP COMBIN COMBINA COMPLEX ' +
      'CONFIDENCE CONFIDENCE.NORM CONFIDENCE.T CONVERT CORREL COS COSH COT COTH COUNT COUNTA ' +
      'COUNTBLANK COUNTIF COUNTIFS COVAR COVARIANCE.P COVARIANCE.S CRITBINOM CSC CSCH CV DAVERAGE ' +
      'DCOUNT DCOUNTA DEC2BIN DEC2HEX DEC2OCT DEGREES DELTA DEVSQ DGET DMAX DMIN DPRODUCT DSTDEV ' +
      'DSTDEVP DSUM DVAR DVARP ERF ERF.PRECISE ERFC ERFC.PRECISE EVEN EXP EXPON.DIST EXPONDIST ' +
      'F.DIST F.DIST.RT F.INV F.INV.RT F.TEST FACT FACTDOUBLE FDIST FINV FISHER FISHERINV FLOOR ' +
      'FLOOR.MATH FLOOR.PRECISE FORECAST FORECAST.ETS FORECAST.ETS.CONFINT ' +
      'FORECAST.ETS.SEASONALITY FORECAST.ETS.STAT FORECAST.LINEAR FREQUENCY FTEST GAMMA ' +
      'GAMMA.DIST GAMMA.INV GAMMADIST GAMMAINV GAMMALN GAMMALN.PRECISE GAUSS GCD GEOMEAN GESTEP ' +
      'GROWTH HARMEAN HEX2BIN HEX2DEC HEX2OCT HYPGEOM.DIST HYPGEOMDIST IMABS IMAGINARY IMARGUMENT ' +
      'IMCONJUGATE IMCOS IMCOSH IMCOT IMCSC IMCSCH IMDIV IMEXP IMLN IMLOG10 IMLOG2 IMPOWER ' +
      'IMPRODUCT IMREAL IMSEC IMSECH IMSIN IMSINH IMSQRT IMSUB IMSUM IMTAN INT INTERCEPT ' +
      'ISO.CEILING KGE KURT LARGE LCM LERP LINEST LN LOG LOG10 LOGEST LOGINV LOGNORM.DIST ' +
      'LOGNORM.INV LOGNORMDIST MAE MAX MAXA MAXIFS MDETERM MEDIAN MIN MINA MINIFS MINVERSE MOD ' +
      'MODE MODE.MULT MODE.SNGL MROUND MULTINOMIAL MUNIT NEGBINOM.DIST NEGBINOMDIST NORM.DIST ' +
      'NORM.INV NORM.S.DIST NORM.S.INV NORMDIST NORMINV NORMSDIST NORMSINV NSE OCT2BIN OCT2DEC ' +
      'OCT2HEX ODD PBIAS PEARSON PERCENTCHANGE PERCENTILE PERCENTILE.EXC PERCENTILE.INC PERCENTOF ' +
      'PERCENTRANK PERCENTRANK.EXC PERCENTRANK.INC PERMUT PERMUTATIONA PHI PI POISSON ' +
      'POISSON.DIST POWER PROB PRODUCT QUARTILE QUARTILE.EXC QUARTILE.INC QUOTIENT RADIANS RAND ' +
      'RANDBETWEEN RANK RANK.AVG RANK.EQ RMSE ROUND ROUNDDOWN ROUNDUP RSQ RSQUARED SEC SECH ' +
      'SERIESSUM SIGN SIN SINH SKEW SKEW.P SLOPE SMALL SQRT SQRTPI STANDARDIZE STDEV STDEV.P ' +
      'STDEV.S STDEVA STDEVP STDEVPA STEYX SUBTOTAL SUM SUMIF SUMIFS SUMPRODUCT SUMSQ SUMX2MY2 ' +
      'SUMX2PY2 SUMXMY2 T.DIST T.DIST.2T T.DIST.RT T.INV T.INV.2T T.TEST TAN TANH TDIST TINV ' +
      'TREND TRIMMEAN TRUNC TTEST VAR VAR.P VAR.S VARA VARP VARPA WEIBULL WEIBULL.DIST Z.TEST ' +
      'ZSCORE ZTEST'),
    financial: (
      'ACCRINT ACCRINTM AMORDEGRC AMORLINC COUPDAYBS COUPDAYS COUPDAYSNC COUPNCD COUPNUM COUPPCD ' +
      'CUMIPMT CUMPRINC DB DDB DISC DOLLARDE DOLLARFR DURATION EFFECT EUROCONVERT FV FVSCHEDULE ' +
      'INTRATE IPMT IRR ISPMT MDURATION MIRR NOMINAL NPER NPV ODDFPRICE ODDFYIELD ODDLPRICE ' +
      'ODDLYIELD PDURATION PMT PPMT PRICE PRICEDISC PRICEMAT PV RATE RECEIVED RRI SLN SYD TBILLEQ ' +
      'TBILLPRICE TBILLYIELD VDB XIRR XNPV YIELD YIELDDISC YIELDMAT'),
    logical: (
      'AND BETWEEN ERROR.TYPE FALSE IF IFERROR IFNA IFS ISBLANK ISERR ISERROR ISEVEN ISFORMULA ' +
      'ISLOGICAL ISNA ISNONTEXT ISNUMBER ISODD ISOMITTED ISREF ISTEXT LAMBDA LET N NA NOT OR ' +
      'SWITCH T TRUE TYPE XOR'),
    text: (
      'ARABIC ARRAYTOTEXT ASC BAHTTEXT BASE CHAR CLEAN CODE CONCAT CONCATENATE DBCS DECIMAL ' +
      'DOLLAR ENCODEURL EXACT FIND FINDB FIXED JIS LEFT LEFTB LEN LENB LOWER MID MIDB NUMBERVALUE ' +
      'PHONETIC PROPER REGEXEXTRACT REGEXGET REGEXMATCH REGEXREPLACE REGEXSUB REGEXTEST REPLACE ' +
      'REPLACEB REPT RIGHT RIGHTB ROMAN SEARCH SEARCHB SUBSTITUTE TEXT TEXTAFTER TEXTBEFORE ' +
      'TEXTBETWEEN TEXTJOIN TEXTSPLIT TRIM UNICHAR UNICODE UPPER VALUE VALUETOTEXT WORDCOUNT'),
    date: (
      'DATE DATEDIF DATEVALUE DAY DAYS DAYS360 EDATE EOMONTH HOUR ISOWEEKNUM MINUTE MONTH ' +
      'NETWORKDAYS NETWORKDAYS.INTL NOW SECOND TIME TIMEVALUE TODAY WEEKDAY WEEKNUM WORKDAY ' +
      'WORKDAY.INTL YEAR YEARFRAC'),
    lookup: (
      'ADDRESS AREAS BYCOL BYROW CELL CHOOSE CHOOSECOLS CHOOSEROWS COLUMN COLUMNS DROP EXPAND ' +
      'FILTER FORMULATEXT GROUPBY HLOOKUP HSTACK HYPERLINK INDEX INDIRECT INFO LOOKUP MAKEARRAY ' +
      'MAP MATCH MMULT OFFSET PIVOTBY RANDARRAY REDUCE ROW ROWS SCAN SEQUENCE SHEET SHEETS SORT ' +
      'SORTBY TAKE TOCOL TOROW TRANSPOSE TRIMRANGE UNIQUE VLOOKUP VSTACK WRAPCOLS WRAPROWS ' +
      'XLOOKUP XMATCH'),
  };

  const STARTING_RECENT = Object.freeze(['SUM', 'IF', 'AVERAGE']);
  const RECENT_SLOTS = 3;

  const HEADING = new Map();
  const SORTED = Object.create(null);
  for (const id of Object.keys(MEMBERS)) {
    const names = MEMBERS[id].split(' ');
    for (const name of names) HEADING.set(name, id);
    SORTED[id] = names.slice().sort(byCode);
  }

  function byCode(a, b) { return a < b ? -1 : a > b ? 1 : 0; }
  function upper(name) { return String(name == null ? '' : name).toUpperCase(); }

  function categoryOf(name) {
    const id = HEADING.get(upper(name));
    return id === undefined ? null : id;
  }

  function members(id) {
    return Object.prototype.hasOwnProperty.call(SORTED, id) ? SORTED[id].slice() : [];
  }

  function useRecent(list, name) {
    const top = upper(name);
    const out = [top];
    for (const n of Array.isArray(list) ? list : []) if (n !== top && out.length < RECENT_SLOTS) out.push(n);
    return out.slice(0, RECENT_SLOTS);
  }

  // A stored list of any shape made into three known names.
  function cleanRecent(stored, isKnown) {
    const out = [];
    for (const entry of Array.isArray(stored) ? stored : []) {
      const name = upper(entry);
      if (out.indexOf(name) < 0 && typeof isKnown === 'function' && isKnown(name)) out.push(name);
    }
    for (const name of STARTING_RECENT) if (out.length < RECENT_SLOTS && out.indexOf(name) < 0) out.push(name);
    return out.slice(0, RECENT_SLOTS);
  }

  const CALL_RE = /[A-Za-z][A-Za-z0-9.]*(?=\s*\()/g;

  // The function a formula is asking about at the caret.
  function functionAt(text, caret, isKnown) {
    const t = String(text == null ? '' : text);
    if (t.charAt(0) !== '=') return null;
    const found = [];
    CALL_RE.lastIndex = 0;
    let m;
    while ((m = CALL_RE.exec(t)) !== null) {
      const name = m[0].toUpperCase();
      if (typeof isKnown === 'function' && isKnown(name)) found.push({ name: name, at: m.index });
    }
    if (!found.length) return null;
    if (typeof caret !== 'number' || Number.isNaN(caret)) return found[0].name;
    let pick = found[0].name;
    for (const f of found) if (f.at <= caret) pick = f.name;
    return pick;
  }

  function describe(name, entry) {
    if (!entry) return '';
    const min = entry.min || 0;
    const max = entry.max === undefined || entry.max === null ? Infinity : entry.max;
    let count, last;
    if (max === Infinity) { count = 'at least ' + min; last = min; }
    else if (min === max) { count = 'exactly ' + min; last = min; }
    else { count = 'from ' + min + ' to ' + max; last = max; }
    count += last === 1 ? ' argument' : ' arguments';
    const upperName = upper(name);
    let out = upperName + ' takes ' + count + '. ';
    out += entry.native ? "It is one of QiroSheet's own functions and does not work in Excel." : 'It is also in Excel.';
    const id = categoryOf(upperName);
    if (id !== null) out += ' It is listed under ' + CATEGORIES.find(function (c) { return c.id === id; }).label + '.';
    return out;
  }

  const SheetFunctionLibrary = {
    CATEGORIES: CATEGORIES,
    STARTING_RECENT: STARTING_RECENT,
    RECENT_SLOTS: RECENT_SLOTS,
    categoryOf: categoryOf,
    members: members,
    useRecent: useRecent,
    cleanRecent: cleanRecent,
    functionAt: functionAt,
    describe: describe,
  };

  root.SheetFunctionLibrary = SheetFunctionLibrary;
  if (typeof module === 'object' && module.exports) module.exports = SheetFunctionLibrary;
})(typeof globalThis !== 'undefined' ? globalThis : this);
