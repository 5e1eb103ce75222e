#pragma once
// The readers of the parts of an xlsx package that the cells need: the
// shared strings, the cell formats' date kinds and one worksheet.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "date_format.h"
#include "sheetread/range.h"
#include "sheetread/result.h"
#include "store.h"
#include "xml/tokenizer.h"

namespace qiro::sheetread::detail {

struct xlsx_context {
    std::shared_ptr<const text_table> strings;  // never null
    std::optional<std::string> strings_failure;  // why the shared strings could not be read
    std::vector<date_kind> cell_dates;           // by cell format index
    uint64_t max_cells = 5'000'000;
};

// Every <si> of the shared strings, rich runs joined, phonetic runs left out.
result<std::shared_ptr<text_table>> read_shared_strings(xml::tokenizer& tok,
                                                        std::string_view part);
// The date kind of each cell format of the styles part; what was read before
// damage stands (the numbers after it read as plain numbers).
std::vector<date_kind> read_cell_dates(xml::tokenizer& tok);
// One worksheet part.
result<sheet> read_xlsx_sheet(xml::tokenizer& tok, std::string_view part, const xlsx_context& ctx);

}  // namespace qiro::sheetread::detail
