#pragma once
// Looks of cell formats: the page's style keys of one cell or differential
// format, worked out from the styles part's tables, with the three loss
// flags for what the keys cannot carry.

#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/json_text.h"
#include "xlsx_import/colours.h"
#include "xlsx_import/styles.h"
#include "xlsx_package/loss_report.h"

namespace qiro::xlsx_import {

inline constexpr const char* border_loss_text = "border line styles with no equivalent here";
inline constexpr const char* fill_loss_text = "gradient fills with palette colours and palette colours";
inline constexpr const char* colour_loss_text = "palette colours";
// The page draws at most this many stops of a gradient.
inline constexpr size_t most_drawn_stops = 16;

struct Look {
    exchange::json_text keys = exchange::json_text::object();
    std::optional<std::string> style_name;
    bool border_loss = false, fill_loss = false, colour_loss = false;
    std::vector<std::string> losses;
};

// One part of a cell format's look (a font, fill, border or number format)
// as rendered members `"key":value`, worked out once per index and shared
// by every format that names it.
struct look_member {
    std::string key;
    std::string text;
};
struct part_look {
    std::vector<look_member> members;
    bool border_loss = false, fill_loss = false, colour_loss = false;
};
struct PartLooks {
    std::vector<std::optional<part_look>> fonts, fills, borders;
    std::unordered_map<uint32_t, part_look> num_fmts;
    std::unordered_map<std::string, part_look> alignments;  // by the alignment's fields
    // The first named style of each format index of the named styles, made on first use.
    std::optional<std::unordered_map<uint64_t, size_t>> style_of_xf;
};

Look look_of_format(const Styles& styles, const ColourTables& tables, const CellXf& xf, bool differential);
// The same, sharing the parts' looks of earlier cell formats.
Look look_of_format(const Styles& styles, const ColourTables& tables, const CellXf& xf, bool differential,
                    PartLooks& parts);
// Entry n of cell_xfs; past the end, the look of an all-zero format with
// its keys, style name and losses emptied (its flags kept).
Look look_at(const Styles& styles, const ColourTables& tables, size_t n);
// One count per set flag and per further loss text, with the sheet as place,
// for each of `uses` uses of the look.
void report_look_losses(xlsx::LossReport& report, std::string_view sheet, const Look& look, uint32_t uses = 1);

// One look per cell-format index for the whole import, computed on first
// use; every index past the end shares one empty look.
struct LookCache {
    std::vector<std::optional<Look>> looks;
    std::optional<Look> past_end;
    PartLooks parts;
};
const Look& cache_look(LookCache& cache, size_t index, const Styles& styles, const ColourTables& tables);

}  // namespace qiro::xlsx_import
