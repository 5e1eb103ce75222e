/*
 * Rewrites a formula into the form Excel stores: newer functions get their "_xlfn." prefix and
 * spill references such as A1# become ANCHORARRAY calls. add_future_prefixes makes one pass from
 * left to right, copying into an output string and leaving string literals and quoted sheet names
 * untouched. Function names are looked up through future_prefix. For a "#", reference_start
 * searches backwards in the output already built, so the positions it takes and returns are
 * offsets into the output, not into the input.
 */
#include "xlsx_export/future_prefixes.h"

#include <algorithm>
#include <array>

namespace qiro::xlsx_export {

namespace {

// Every function Excel writes with "_xlfn.", sorted for binary search.
// ISO.CEILING is not among them: Excel writes it bare.
constexpr std::array<std::string_view, 170> k_prefixed = {
    "ACOT", "ACOTH", "AGGREGATE", "ANCHORARRAY", "ARABIC", "ARRAYTOTEXT", "BASE", "BETA.DIST",
    "BETA.INV", "BINOM.DIST", "BINOM.DIST.RANGE", "BINOM.INV", "BITAND", "BITLSHIFT", "BITOR",
    "BITRSHIFT", "BITXOR", "BYCOL", "BYROW", "CEILING.MATH", "CEILING.PRECISE", "CHISQ.DIST",
    "CHISQ.DIST.RT", "CHISQ.INV", "CHISQ.INV.RT", "CHISQ.TEST", "CHOOSECOLS", "CHOOSEROWS",
    "COMBINA", "CONCAT", "CONFIDENCE.NORM", "CONFIDENCE.T", "COT", "COTH", "COVARIANCE.P",
    "COVARIANCE.S", "CSC", "CSCH", "DAYS", "DECIMAL", "DETECTLANGUAGE", "DROP", "ECMA.CEILING",
    "ENCODEURL", "ERF.PRECISE", "ERFC.PRECISE", "EXPAND", "EXPON.DIST", "F.DIST", "F.DIST.RT",
    "F.INV", "F.INV.RT", "F.TEST", "FIELDVALUE", "FILTER", "FILTERXML", "FLOOR.MATH",
    "FLOOR.PRECISE", "FORECAST.ETS", "FORECAST.ETS.CONFINT", "FORECAST.ETS.SEASONALITY",
    "FORECAST.ETS.STAT", "FORECAST.LINEAR", "FORMULATEXT", "GAMMA", "GAMMA.DIST", "GAMMA.INV",
    "GAMMALN.PRECISE", "GAUSS", "GROUPBY", "HSTACK", "HYPGEOM.DIST", "IFNA", "IFS", "IMAGE",
    "IMCOSH", "IMCOT", "IMCSC", "IMCSCH", "IMSEC", "IMSECH", "IMSINH", "IMTAN", "ISFORMULA",
    "ISOMITTED", "ISOWEEKNUM", "LAMBDA", "LET", "LOGNORM.DIST", "LOGNORM.INV",
    "MAKEARRAY", "MAP", "MAXIFS", "MINIFS", "MODE.MULT", "MODE.SNGL", "MUNIT", "NEGBINOM.DIST",
    "NETWORKDAYS.INTL", "NORM.DIST", "NORM.INV", "NORM.S.DIST", "NORM.S.INV", "NUMBERVALUE",
    "PDURATION", "PERCENTILE.EXC", "PERCENTILE.INC", "PERCENTOF", "PERCENTRANK.EXC",
    "PERCENTRANK.INC", "PERMUTATIONA", "PHI", "PIVOTBY", "POISSON.DIST", "QUARTILE.EXC",
    "QUARTILE.INC", "QUERYSTRING", "RANDARRAY", "RANK.AVG", "RANK.EQ", "REDUCE", "REGEXEXTRACT",
    "REGEXREPLACE", "REGEXTEST", "RRI", "SCAN", "SEC", "SECH", "SEQUENCE", "SHEET", "SHEETS",
    "SINGLE", "SKEW.P", "SORT", "SORTBY", "STDEV.P", "STDEV.S", "STOCKHISTORY", "SWITCH", "T.DIST",
    "T.DIST.2T", "T.DIST.RT", "T.INV", "T.INV.2T", "T.TEST", "TAKE", "TEXTAFTER", "TEXTBEFORE",
    "TEXTJOIN", "TEXTSPLIT", "TOCOL", "TOROW", "TRANSLATE", "TRIMRANGE", "UNICHAR", "UNICODE",
    "UNIQUE", "VALUETOTEXT", "VAR.P", "VAR.S", "VSTACK", "WEBSERVICE", "WEIBULL.DIST",
    "WORKDAY.INTL", "WRAPCOLS", "WRAPROWS", "XLOOKUP", "XMATCH", "XOR", "Z.TEST",
};

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The start, in `out`, of a cell reference that ends `out` (with $ marks
// and a sheet before "!"), or npos when `out` does not end in one.
// `quoted_open` is where the last quoted sheet name began.
size_t reference_start(std::string_view out, size_t quoted_open) {
    size_t i = out.size();
    size_t d = i;
    while (d > 0 && digit(out[d - 1])) --d;
    // A reference must end in a row number, so the "#" that opens an error value such as #N/A is
    // not taken for a spill mark.
    if (d == i) return std::string_view::npos;
    size_t l = d;
    if (l > 0 && out[l - 1] == '$') --l;
    size_t letters_end = l;
    while (l > 0 && letter(out[l - 1])) --l;
    // Columns have at most three letters, so a name like RATE1 is not a cell.
    if (letters_end - l < 1 || letters_end - l > 3) return std::string_view::npos;
    if (l > 0 && out[l - 1] == '$') --l;
    // The letters and digits are then just the tail of a longer name, as in my_A1.
    if (l > 0 && (letter(out[l - 1]) || digit(out[l - 1]) || out[l - 1] == '_' ||
                  out[l - 1] == '.'))
        return std::string_view::npos;
    if (l > 0 && out[l - 1] == '!') {
        size_t s = l - 1;
        // A quoted sheet name may contain nearly anything, so it is not scanned backwards; the
        // caller has noted where it opened.
        if (s > 0 && out[s - 1] == '\'') return quoted_open;
        while (s > 0 && (letter(out[s - 1]) || digit(out[s - 1]) || out[s - 1] == '_' ||
                         out[s - 1] == '.'))
            --s;
        return s;
    }
    return l;
}

}  // namespace

// Expects the name in capitals, as the table is compared byte by byte. A function that needs no
// prefix, such as SUM, gives an empty view.
std::string_view future_prefix(std::string_view name) {
    // Both names are in the table too, so this test has to come first or they would get the
    // shorter prefix.
    if (name == "FILTER" || name == "SORT") return "_xlfn._xlws.";
    return std::binary_search(k_prefixed.begin(), k_prefixed.end(), name) ? "_xlfn." : "";
}

// The optional own_names holds names that must not be treated as built-in functions. They have to
// be stored in capitals, because the lookup uses the capitalised name; a null pointer means there
// are none.
std::string add_future_prefixes(std::string_view body, const std::unordered_set<std::string>* own_names) {
    std::string out;
    out.reserve(body.size());
    bool in_string = false, in_quoted = false;
    size_t quoted_open = std::string::npos, quoted_close = std::string::npos;
    size_t i = 0;
    while (i < body.size()) {
        char c = body[i];
        // A doubled quote inside a string flips the flag twice, so the scan is still inside the
        // string after it.
        if (c == '"' && !in_quoted) {
            in_string = !in_string;
            out += c;
            ++i;
            continue;
        }
        if (c == '\'' && !in_string) {
            in_quoted = !in_quoted;
            // A doubled quote closes and reopens: the name began earlier.
            if (in_quoted && !(out.size() == quoted_close)) quoted_open = out.size();
            // This is the output's length once the quote is appended, so a quote that follows
            // directly finds it equal. In 'It''s'!A1# the name closes at offset 3, quoted_close
            // becomes 4, the next quote sits at 4, and quoted_open stays 0.
            if (!in_quoted) quoted_close = out.size() + 1;
            out += c;
            ++i;
            continue;
        }
        if (in_string || in_quoted) {
            out += c;
            ++i;
            continue;
        }
        if (c == '#') {
            // A spill reference: the anchor cell followed by "#".
            size_t start = reference_start(out, quoted_open);
            if (start != std::string::npos) {
                // The reference is copied out before the output is cut back to its start, then put
                // inside the call: A1# becomes _xlfn.ANCHORARRAY(A1).
                std::string ref = out.substr(start);
                out.resize(start);
                out += "_xlfn.ANCHORARRAY(" + ref + ")";
                ++i;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        if (!letter(c) && c != '_') {
            out += c;
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < body.size() &&
               (letter(body[end]) || digit(body[end]) || body[end] == '.' || body[end] == '_'))
            ++end;
        std::string_view ident = body.substr(i, end - i);
        size_t look = end;
        while (look < body.size() && body[look] == ' ') ++look;
        // Only a name followed by a parenthesis counts as a function, so cell references and
        // defined names keep their spelling. Spaces in between are looked past but still copied
        // later.
        bool called = look < body.size() && body[look] == '(';
        // Dots and underscores belong to the identifier, so "_xlfn.IFS" is read as one piece and
        // does not get a second prefix.
        bool prefixed = ident.starts_with("_xl");
        bool qualified = i > 0 && (body[i - 1] == '!' || body[i - 1] == '$');
        if (called && !prefixed && !qualified) {
            std::string upper(ident);
            for (char& u : upper)
                if (u >= 'a' && u <= 'z') u = static_cast<char>(u - 'a' + 'A');
            // The formula's own spelling is kept here, whereas built-in functions come out in
            // capitals: ifs( turns into _xlfn.IFS(.
            if (own_names && own_names->count(upper)) {
                out += ident;
            } else {
                out += future_prefix(upper);
                out += upper;
            }
        } else {
            out += ident;
        }
        i = end;
    }
    return out;
}

}  // namespace qiro::xlsx_export
