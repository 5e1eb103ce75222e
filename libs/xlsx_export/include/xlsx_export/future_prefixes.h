#pragma once
// Excel stores functions newer than its file format with "_xlfn." (and
// FILTER and SORT with "_xlfn._xlws."); a newer name without it is a name
// Excel does not know. Formulas on the page carry no prefixes.

#include <string>
#include <string_view>
#include <unordered_set>

namespace qiro::xlsx_export {

// The formula body (no leading "="): called function names upper-cased,
// the prefixed ones with their prefix, and A1# as _xlfn.ANCHORARRAY(A1).
// A call of one of `own_names` (the workbook's defined names, upper-cased),
// a LAMBDA kept in a name, keeps the letters it was written with.
std::string add_future_prefixes(std::string_view body,
                                const std::unordered_set<std::string>* own_names = nullptr);
// The prefix Excel writes before this upper-case function name, or "".
std::string_view future_prefix(std::string_view name);

}  // namespace qiro::xlsx_export
