#pragma once
// The xlsb reader's entry for one sheet part's bytes, with no workbook
// around it (what the fuzz target feeds).

#include <cstdint>
#include <span>

#include "sheetread/workbook.h"

namespace qiro::sheetread::detail {

result<sheet> read_xlsb_sheet_bytes(std::span<const uint8_t> bytes, const read_options& opts);

}  // namespace qiro::sheetread::detail
