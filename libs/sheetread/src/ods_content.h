#pragma once
// The cells of an ods file's content.xml: every table, in document order.

#include <cstdint>
#include <string>
#include <vector>

#include "sheetread/range.h"
#include "sheetread/result.h"
#include "xml/tokenizer.h"

namespace qiro::sheetread::detail {

struct ods_table {
    std::string name;
    result<sheet> cells = error{};
    bool hidden = false;  // its table style says it is not displayed
};

// Tables read before damage keep their cells; the table the damage falls in
// fails with the reason, and the tables after it cannot be seen. Fails as a
// whole when the part is no spreadsheet or breaks before its first table.
result<std::vector<ods_table>> read_ods_content(xml::tokenizer& tok, std::string_view part,
                                                uint64_t max_cells);

}  // namespace qiro::sheetread::detail
