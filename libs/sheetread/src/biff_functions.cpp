// Excel's built-in function numbers, shared by xls and xlsb: the name of each
// and, for those written with a fixed argument count, that count (-1 where
// the token always carries its own count).

#include "biff_formula.h"

namespace qiro::sheetread::detail {

namespace {

// A row's position in the table is its function number, so a row can't be moved, and a number
// without a function still needs a placeholder row. Counting from 0, COUNT is 0, SUM is 4 and
// ROUND, with its two arguments, is 27. The number isn't stored in the row, so nothing inside a
// row shows that it has slipped out of place.
struct fn {
    // Points at a string literal, which ends in a zero byte and lives as long as the program. An
    // unused number has "" here, not a null pointer, because builtin_function reads the first
    // character without testing the pointer.
    const char* name;
    // Has to be a signed type for -1 to survive, which plain char doesn't promise on all
    // platforms. The fixed counts in the table run from 0 (PI, NOW) to 4 (REPLACE, NORMDIST). A
    // function with optional arguments, such as LOG, has -1 because no single number would fit it.
    int8_t args;
};

// Index = function number. Empty names are numbers Excel does not use.
constexpr fn table[] = {
    {"COUNT", -1}, {"IF", -1}, {"ISNA", 1}, {"ISERROR", 1}, {"SUM", -1},
    {"AVERAGE", -1}, {"MIN", -1}, {"MAX", -1}, {"ROW", -1}, {"COLUMN", -1},
    {"NA", 0}, {"NPV", -1}, {"STDEV", -1}, {"DOLLAR", -1}, {"FIXED", -1},
    {"SIN", 1}, {"COS", 1}, {"TAN", 1}, {"ATAN", 1}, {"PI", 0},
    {"SQRT", 1}, {"EXP", 1}, {"LN", 1}, {"LOG10", 1}, {"ABS", 1},
    {"INT", 1}, {"SIGN", 1}, {"ROUND", 2}, {"LOOKUP", -1}, {"INDEX", -1},
    {"REPT", 2}, {"MID", 3}, {"LEN", 1}, {"VALUE", 1}, {"TRUE", 0},
    {"FALSE", 0}, {"AND", -1}, {"OR", -1}, {"NOT", 1}, {"MOD", 2},
    {"DCOUNT", 3}, {"DSUM", 3}, {"DAVERAGE", 3}, {"DMIN", 3}, {"DMAX", 3},
    {"DSTDEV", 3}, {"VAR", -1}, {"DVAR", 3}, {"TEXT", 2}, {"LINEST", -1},
    {"TREND", -1}, {"LOGEST", -1}, {"GROWTH", -1}, {"GOTO", -1}, {"HALT", -1},
    {"RETURN", -1}, {"PV", -1}, {"FV", -1}, {"NPER", -1}, {"PMT", -1},
    {"RATE", -1}, {"MIRR", 3}, {"IRR", -1}, {"RAND", 0}, {"MATCH", -1},
    {"DATE", 3}, {"TIME", 3}, {"DAY", 1}, {"MONTH", 1}, {"YEAR", 1},
    {"WEEKDAY", -1}, {"HOUR", 1}, {"MINUTE", 1}, {"SECOND", 1}, {"NOW", 0},
    {"AREAS", 1}, {"ROWS", 1}, {"COLUMNS", 1}, {"OFFSET", -1}, {"ABSREF", 2},
    {"RELREF", 2}, {"ARGUMENT", -1}, {"SEARCH", -1}, {"TRANSPOSE", 1}, {"ERROR", -1},
    {"STEP", 0}, {"TYPE", 1}, {"ECHO", -1}, {"SET.NAME", -1}, {"CALLER", 0},
    {"DEREF", 1}, {"WINDOWS", -1}, {"SERIES", -1}, {"DOCUMENTS", -1}, {"ACTIVE.CELL", 0},
    {"SELECTION", 0}, {"RESULT", -1}, {"ATAN2", 2}, {"ASIN", 1}, {"ACOS", 1},
    {"CHOOSE", -1}, {"HLOOKUP", -1}, {"VLOOKUP", -1}, {"LINKS", -1}, {"INPUT", -1},
    {"ISREF", 1}, {"GET.FORMULA", 1}, {"GET.NAME", -1}, {"SET.VALUE", 2}, {"LOG", -1},
    {"EXEC", -1}, {"CHAR", 1}, {"LOWER", 1}, {"UPPER", 1}, {"PROPER", 1},
    {"LEFT", -1}, {"RIGHT", -1}, {"EXACT", 2}, {"TRIM", 1}, {"REPLACE", 4},
    {"SUBSTITUTE", -1}, {"CODE", 1}, {"NAMES", -1}, {"DIRECTORY", -1}, {"FIND", -1},
    {"CELL", -1}, {"ISERR", 1}, {"ISTEXT", 1}, {"ISNUMBER", 1}, {"ISBLANK", 1},
    {"T", 1}, {"N", 1}, {"FOPEN", -1}, {"FCLOSE", 1}, {"FSIZE", 1},
    {"FREADLN", 1}, {"FREAD", 2}, {"FWRITELN", 2}, {"FWRITE", 2}, {"FPOS", -1},
    {"DATEVALUE", 1}, {"TIMEVALUE", 1}, {"SLN", 3}, {"SYD", 4}, {"DDB", -1},
    {"GET.DEF", -1}, {"REFTEXT", -1}, {"TEXTREF", -1}, {"INDIRECT", -1}, {"REGISTER", -1},
    {"CALL", -1}, {"ADD.BAR", -1}, {"ADD.MENU", -1}, {"ADD.COMMAND", -1}, {"ENABLE.COMMAND", -1},
    {"CHECK.COMMAND", -1}, {"RENAME.COMMAND", -1}, {"SHOW.BAR", -1}, {"DELETE.MENU", -1},
    {"DELETE.COMMAND", -1},
    {"GET.CHART.ITEM", -1}, {"DIALOG.BOX", -1}, {"CLEAN", 1}, {"MDETERM", 1}, {"MINVERSE", 1},
    {"MMULT", 2}, {"FILES", -1}, {"IPMT", -1}, {"PPMT", -1}, {"COUNTA", -1},
    {"CANCEL.KEY", -1}, {"FOR", -1}, {"WHILE", 1}, {"BREAK", 0}, {"NEXT", 0},
    {"INITIATE", 2}, {"REQUEST", 2}, {"POKE", 3}, {"EXECUTE", 2}, {"TERMINATE", 1},
    {"RESTART", -1}, {"HELP", -1}, {"GET.BAR", -1}, {"PRODUCT", -1}, {"FACT", 1},
    {"GET.CELL", -1}, {"GET.WORKSPACE", 1}, {"GET.WINDOW", -1}, {"GET.DOCUMENT", -1},
    {"DPRODUCT", 3},
    {"ISNONTEXT", 1}, {"GET.NOTE", -1}, {"NOTE", -1}, {"STDEVP", -1}, {"VARP", -1},
    {"DSTDEVP", 3}, {"DVARP", 3}, {"TRUNC", -1}, {"ISLOGICAL", 1}, {"DCOUNTA", 3},
    {"DELETE.BAR", 1}, {"UNREGISTER", 1}, {"", -1}, {"", -1}, {"USDOLLAR", -1},
    {"FINDB", -1}, {"SEARCHB", -1}, {"REPLACEB", 4}, {"LEFTB", -1}, {"RIGHTB", -1},
    {"MIDB", 3}, {"LENB", 1}, {"ROUNDUP", 2}, {"ROUNDDOWN", 2}, {"ASC", 1},
    {"DBCS", 1}, {"RANK", -1}, {"", -1}, {"", -1}, {"ADDRESS", -1},
    {"DAYS360", -1}, {"TODAY", 0}, {"VDB", -1}, {"ELSE", 0}, {"ELSE.IF", 1},
    {"END.IF", 0}, {"FOR.CELL", -1}, {"MEDIAN", -1}, {"SUMPRODUCT", -1}, {"SINH", 1},
    {"COSH", 1}, {"TANH", 1}, {"ASINH", 1}, {"ACOSH", 1}, {"ATANH", 1},
    {"DGET", 3}, {"CREATE.OBJECT", -1}, {"VOLATILE", -1}, {"LAST.ERROR", 0},
    {"CUSTOM.UNDO", -1},
    {"CUSTOM.REPEAT", -1}, {"FORMULA.CONVERT", -1}, {"GET.LINK.INFO", -1}, {"TEXT.BOX", -1},
    {"INFO", 1},
    {"GROUP", 0}, {"GET.OBJECT", -1}, {"DB", -1}, {"PAUSE", -1}, {"", -1},
    {"", -1}, {"RESUME", -1}, {"FREQUENCY", 2}, {"ADD.TOOLBAR", -1}, {"DELETE.TOOLBAR", 1},
    {"", -1}, {"RESET.TOOLBAR", 1}, {"EVALUATE", 1}, {"GET.TOOLBAR", -1}, {"GET.TOOL", -1},
    {"SPELLING.CHECK", -1}, {"ERROR.TYPE", 1}, {"APP.TITLE", -1}, {"WINDOW.TITLE", -1},
    {"SAVE.TOOLBAR", -1},
    {"ENABLE.TOOL", 3}, {"PRESS.TOOL", 3}, {"REGISTER.ID", -1}, {"GET.WORKBOOK", -1},
    {"AVEDEV", -1},
    {"BETADIST", -1}, {"GAMMALN", 1}, {"BETAINV", -1}, {"BINOMDIST", 4}, {"CHIDIST", 2},
    {"CHIINV", 2}, {"COMBIN", 2}, {"CONFIDENCE", 3}, {"CRITBINOM", 3}, {"EVEN", 1},
    {"EXPONDIST", 3}, {"FDIST", 3}, {"FINV", 3}, {"FISHER", 1}, {"FISHERINV", 1},
    {"FLOOR", 2}, {"GAMMADIST", 4}, {"GAMMAINV", 3}, {"CEILING", 2}, {"HYPGEOMDIST", 4},
    {"LOGNORMDIST", 3}, {"LOGINV", 3}, {"NEGBINOMDIST", 3}, {"NORMDIST", 4}, {"NORMSDIST", 1},
    {"NORMINV", 3}, {"NORMSINV", 1}, {"STANDARDIZE", 3}, {"ODD", 1}, {"PERMUT", 2},
    {"POISSON", 3}, {"TDIST", 3}, {"WEIBULL", 4}, {"SUMXMY2", 2}, {"SUMX2MY2", 2},
    {"SUMX2PY2", 2}, {"CHITEST", 2}, {"CORREL", 2}, {"COVAR", 2}, {"FORECAST", 3},
    {"FTEST", 2}, {"INTERCEPT", 2}, {"PEARSON", 2}, {"RSQ", 2}, {"STEYX", 2},
    {"SLOPE", 2}, {"TTEST", 4}, {"PROB", -1}, {"DEVSQ", -1}, {"GEOMEAN", -1},
    {"HARMEAN", -1}, {"SUMSQ", -1}, {"KURT", -1}, {"SKEW", -1}, {"ZTEST", -1},
    {"LARGE", 2}, {"SMALL", 2}, {"QUARTILE", 2}, {"PERCENTILE", 2}, {"PERCENTRANK", -1},
    {"MODE", -1}, {"TRIMMEAN", 2}, {"TINV", 2}, {"", -1}, {"MOVIE.COMMAND", -1},
    {"GET.MOVIE", -1}, {"CONCATENATE", -1}, {"POWER", 2}, {"PIVOT.ADD.DATA", -1},
    {"GET.PIVOT.TABLE", -1},
    {"GET.PIVOT.FIELD", -1}, {"GET.PIVOT.ITEM", -1}, {"RADIANS", 1}, {"DEGREES", 1},
    {"SUBTOTAL", -1},
    {"SUMIF", -1}, {"COUNTIF", 2}, {"COUNTBLANK", 1}, {"SCENARIO.GET", -1},
    {"OPTIONS.LISTS.GET", -1},
    {"ISPMT", 4}, {"DATEDIF", 3}, {"DATESTRING", 1}, {"NUMBERSTRING", 2}, {"ROMAN", -1},
    {"OPEN.DIALOG", -1}, {"SAVE.DIALOG", -1}, {"VIEW.GET", -1}, {"GETPIVOTDATA", -1},
    {"HYPERLINK", -1},
    {"PHONETIC", 1}, {"AVERAGEA", -1}, {"MAXA", -1}, {"MINA", -1}, {"STDEVPA", -1},
    {"VARPA", -1}, {"STDEVA", -1}, {"VARA", -1}, {"BAHTTEXT", 1}, {"THAIDAYOFWEEK", 1},
    {"THAIDIGIT", 1}, {"THAIMONTHOFYEAR", 1}, {"THAINUMSOUND", 1}, {"THAINUMSTRING", 1},
    {"THAISTRINGLENGTH", 1},
    {"ISTHAIDIGIT", 1}, {"ROUNDBAHTDOWN", 1}, {"ROUNDBAHTUP", 1}, {"THAIYEAR", 1}, {"RTD", -1},
};

// Worked out from the initialiser, so the bounds test in builtin_function follows the table when
// rows are added.
constexpr size_t table_size = sizeof(table) / sizeof(table[0]);
// Numbers start at 0, so 380 rows put the last one, RTD, at 379. A row lost or added in the middle
// would shift the functions after it by one, and formulas would decode to the wrong names with no
// other sign; this stops the build instead. It checks the count alone: two swapped rows, or one
// added and another dropped, still compile. After an edit, check a late entry as well, for example
// that USDOLLAR is still at 204.
static_assert(table_size == 380, "function numbers run 0 to 379");

}  // namespace

// A direct index into the table, with no search. The name in the result is a view of the table's
// own literal, so a caller may keep it without copying. For 27 the result is "ROUND" with 2, for 1
// it is "IF" with -1, and for 202, an unused number, there is none.
std::optional<function_info> builtin_function(uint16_t number) {
    // The range test has to come first, since number comes from outside and can be as high as
    // 65535, while the table ends at 379. For an unused number name[0] is the terminating zero of
    // "", so both cases give the same empty result and the caller needs one test.
    if (number >= table_size || table[number].name[0] == 0) return std::nullopt;
    // The view's length is found here by scanning to the terminating zero, and args widens from
    // int8_t to int with -1 kept as it is.
    return function_info{table[number].name, table[number].args};
}

}  // namespace qiro::sheetread::detail
