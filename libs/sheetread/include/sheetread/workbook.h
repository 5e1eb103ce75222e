#pragma once
// The spreadsheet reader: opens a workbook file of one of the kinds below,
// gives its sheet names in workbook order and, per sheet, the cell values and
// formula texts as two ranges. Each kind is one implementation of `workbook`;
// a kind that cannot be read yet fails to open with a reason.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheetread/range.h"
#include "sheetread/result.h"
#include "zip/limits.h"

namespace qiro::sheetread {

enum class file_format { xls, xlsx, xlsb, ods };

enum class sheet_state : uint8_t { shown, hidden, very_hidden };

// The only fixed reason: no kind opened a file whose extension names none.
inline constexpr const char* cannot_detect = "Cannot detect file format";

struct read_options {
    // Limits of the zip package's parts (the opened-anyway set for a large import).
    zip::package_limits limits = zip::excel_package_limits();
    // Most cells that hold something in one sheet; a sheet with more fails to read.
    uint64_t max_cells = 5'000'000;
};

class workbook {
  public:
    virtual ~workbook() = default;
    virtual file_format format() const = 0;
    // Sheets that hold cells, in workbook order (chart and dialog sheets are not among them).
    virtual const std::vector<std::string>& sheet_names() const = 0;
    // One sheet's values and formulas, or why they cannot be read.
    virtual result<sheet> read_sheet(size_t index) = 0;
    result<sheet> read_sheet(std::string_view name);
    // Whether the file counts date serials from 1904 (xlsx); its serials are given as stored.
    virtual bool date1904() const { return false; }
    // Whether any shared string of an xlsx has run settings (rPr); other kinds say true.
    virtual bool strings_have_run_settings() const { return true; }
    // Per sheet of sheet_names(): shown, hidden or very hidden, where the kind
    // says (xls, xlsb, ods); empty where it does not (xlsx, whose package
    // reader says).
    virtual const std::vector<sheet_state>& sheet_states() const;
    // The sheet that was open when the file was saved, by its place in
    // sheet_names(), where the kind says and it is a sheet of cells.
    virtual std::optional<size_t> active_sheet() const { return std::nullopt; }
};

// The kind an extension names, exactly as written ("XLSX" names none).
std::optional<file_format> format_for_extension(std::string_view path);

// Opens by extension; without a known one, tries xls, xlsx, xlsb and ods in turn.
result<std::unique_ptr<workbook>> open_workbook(const std::string& path,
                                                const read_options& opts = {});
result<std::unique_ptr<workbook>> open_workbook_as(const std::string& path, file_format kind,
                                                   const read_options& opts = {});
// The file's bytes in memory, which must outlive the workbook.
result<std::unique_ptr<workbook>> open_workbook_bytes(std::span<const uint8_t> bytes,
                                                      file_format kind, std::string where,
                                                      const read_options& opts = {});

}  // namespace qiro::sheetread
