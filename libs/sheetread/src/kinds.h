#pragma once
// The readers behind `workbook`, one per kind of file, each given the open
// zip package (or, for a kind read from a compound file, the bytes).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sheetread/workbook.h"
#include "zip/package.h"

namespace qiro::sheetread::detail {

result<std::unique_ptr<workbook>> open_xlsx(zip::package pkg, const read_options& opts);
result<std::unique_ptr<workbook>> open_ods(zip::package pkg, const read_options& opts);
result<std::unique_ptr<workbook>> open_xlsb(zip::package pkg, const read_options& opts);

// The entry of a part: by part_key, or else written with '\' for '/' as some
// Windows writers do.
std::optional<std::string> locate_part(const zip::package& pkg, std::string_view name);

// A package part read whole under its size limit; the reason names the part.
result<std::string> read_small_part(const zip::package& pkg, std::string_view name,
                                    const read_options& opts);

struct relationship {
    std::string id, type, target;  // target resolved against the owning part's folder
};
// The relationships of `part` ("xl/workbook.xml" reads "xl/_rels/workbook.xml.rels");
// a missing or damaged relationships part gives none.
std::vector<relationship> read_relationships(const zip::package& pkg, std::string_view part,
                                             const read_options& opts);
std::string resolve_target(std::string_view owner, std::string_view target);

// Whether a relationship type ends in "/<last>" ("/styles", "/officeDocument").
bool type_is(std::string_view type, std::string_view last);
// Whether a sheet of this relationship type holds cells: chart and dialog
// sheets hold none, and macro sheets are not read.
bool holds_cells(std::string_view type);
// The workbook part the package's officeDocument relationship names, or else
// `fallback` where the package holds it; "" when there is neither.
std::string workbook_part(const zip::package& pkg, std::string_view fallback, const read_options& opts);

}  // namespace qiro::sheetread::detail
