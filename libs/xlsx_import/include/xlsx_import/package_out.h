#pragma once
// What the package reader hands the import driver: everything of an Excel
// package but its cells, with one record per sheet of the workbook.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "exchange/records.h"

namespace qiro::xlsx_import {

struct indexed_style {
    uint32_t index = 0;
    exchange::json_text style = exchange::json_text::object();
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
    std::vector<uint32_t> hidden_rows;
    std::vector<uint32_t> hidden_cols;
    std::map<uint32_t, uint8_t> row_levels;
    std::map<uint32_t, uint8_t> col_levels;
    std::optional<exchange::Frozen> frozen;

    std::vector<indexed_style> col_styles;
    std::vector<indexed_style> row_styles;
    std::vector<position> array_cells;
    std::vector<array_range> array_ranges;
    std::map<position, exchange::json_text> cell_styles;
    std::set<position> plain_cells;  // written in the default format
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
