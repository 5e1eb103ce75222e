#pragma once
// Whole-part questions about an Excel package: how many elements of some
// names a part holds, and whether a file is such a package at all.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "zip/package.h"

namespace qiro::xlsx {

// Start and empty-element tags of `part` whose local name is listed, read
// under the running import's limits and cancel test; a missing or oversized
// part counts 0, an XML error ends the count with what was counted.
uint64_t count_elements(const zip::package& pkg, std::string_view part,
                        std::initializer_list<std::string_view> names);

// Whether the file is a zip package that passes the end-record check and
// holds xl/workbook.xml (in any ASCII case, with or without a leading '/').
// Leaves nothing open and reports nothing.
bool open_xlsx_file(const std::string& path);

}  // namespace qiro::xlsx
