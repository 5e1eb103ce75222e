#pragma once
// Excel stores functions newer than its file format with "_xlfn." (and
// FILTER and SORT with "_xlfn._xlws."); a newer name without it is a name
// Excel does not know. Formulas on the page carry no prefixes.

#include <string>
#include <string_view>

namespace qiro::xlsx_export {

// The formula body (no leading "="): called function names upper-cased,
// the prefixed ones with their prefix, and A1# as _xlfn.ANCHORARRAY(A1).
std::string add_future_prefixes(std::string_view body);
// The prefix Excel writes before this upper-case function name, or "".
std::string_view future_prefix(std::string_view name);

}  // namespace qiro::xlsx_export
