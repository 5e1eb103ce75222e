#pragma once
// What the package reader hands the import driver: everything of an Excel
// package but its cells, with one record per sheet of the workbook.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "exchange/records.h"

namespace qiro::xlsx_import {

struct indexed_style {
    uint32_t index = 0;
    exchange::json_text style = exchange::json_text::object();
    uint32_t last = 0;  // the last line of the look when past `index`
};

struct array_range {
    exchange::rect range{};
    uint32_t col = 0, row = 0;
    bool dynamic = false;
};

struct position {
    uint32_t col = 0, row = 0;
    auto operator<=>(const position&) const = default;
};

inline constexpr uint32_t no_entry = UINT32_MAX;

// What the package gives one cell beside its value: each field an index into
// one of the sheet's tables, so a look, a rich text, a link or a note that
// many cells share is held once until the reply is written.
struct cell_entry {
    uint32_t col = 0, row = 0;
    uint32_t look = no_entry;  // PackageSheet::looks
    uint32_t rich = no_entry;  // PackageSheet::runs
    uint32_t link = no_entry;  // PackageSheet::links
    uint32_t note = no_entry;  // PackageSheet::notes
    bool plain = false;        // written in the default format in a styled row or column
};

// One sheet of the package: the fields the driver copies into the sheet of
// the same meaning, and the lists it turns into runs and cell styles.
struct PackageSheet {
    std::string name;
    bool hidden = false;
    bool very_hidden = false;
    std::optional<exchange::text_map> protect;
    std::optional<exchange::Page> page;
    std::vector<exchange::rect> merges;
    std::vector<exchange::ChartIn> charts;
    std::vector<exchange::PictureIn> pictures;
    std::vector<exchange::Validation> validations;
    std::vector<exchange::CondRule> conditional;
    std::vector<exchange::Table> tables;
    std::optional<exchange::AutoFilter> autofilter;
    std::optional<std::string> tab_color;
    std::map<uint32_t, double> widths;
    std::map<uint32_t, double> heights;
    exchange::text_map settings;
    std::set<uint32_t> hidden_rows;
    std::set<uint32_t> hidden_cols;
    std::map<uint32_t, uint8_t> row_levels;
    std::map<uint32_t, uint8_t> col_levels;
    std::optional<exchange::Frozen> frozen;

    std::vector<indexed_style> col_styles;
    std::vector<indexed_style> row_styles;
    std::vector<position> array_cells;
    std::vector<array_range> array_ranges;
    // In document order, mostly by row then column; a position may come
    // more than once (a link or note added after the cells), a later field
    // replacing an earlier one.
    std::vector<cell_entry> cells;
    std::vector<exchange::json_text> looks;  // a cell format's keys with its "cs"
    std::vector<std::shared_ptr<const exchange::json_text>> runs;  // a "rich" value
    std::vector<exchange::json_text> links;  // a "link" value
    std::vector<exchange::json_text> notes;  // a "note" value
    std::optional<uint32_t> default_col_px;
    std::optional<uint32_t> default_row_px;
};

struct PackageOut {
    std::optional<exchange::Calc> calc;
    std::optional<exchange::Defaults> defaults;
    std::vector<PackageSheet> sheets;
    std::vector<exchange::PkgName> names;
    std::vector<exchange::LossItem> lost;
    std::optional<std::string> title, author, created;
    bool date1904 = false;

    // The first sheet record of exactly that name.
    const PackageSheet* sheet(std::string_view name) const {
        for (const auto& s : sheets)
            if (s.name == name) return &s;
        return nullptr;
    }
};

}  // namespace qiro::xlsx_import
