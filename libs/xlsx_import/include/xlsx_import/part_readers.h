#pragma once
// The seams between the package reader and its part readers: what each is
// lent and gives back. The workbook, relationships, content types and core
// properties are read here in full; the drawings, comments, tables, custom
// properties and the capture of kept parts are one function each, which
// their own readers fill in; the tables and comments have theirs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/records.h"
#include "xlsx_import/keep_state.h"
#include "xlsx_import/looks.h"
#include "xlsx_import/package_out.h"
#include "xlsx_import/rich_strings.h"
#include "xlsx_import/styles.h"
#include "xlsx_package/loss_report.h"
#include "xlsx_package/relationships.h"
#include "zip/package.h"

namespace qiro::xlsx_import {

struct sheet_entry {
    std::string name;
    std::string rel_id;
    bool hidden = false;
    bool very_hidden = false;
};

struct defined_name_entry {
    bool scoped = false;
    uint32_t sheet_index = 0;
    std::string name;
    std::string formula;
};

struct workbook_read {
    std::vector<sheet_entry> sheets;
    std::vector<defined_name_entry> names;
};

// xl/workbook.xml: the sheets and defined names in file order, the 1904 flag.
workbook_read read_workbook_xml(const zip::package& pkg, std::optional<exchange::Calc>& calc,
                                bool& date1904, xlsx::LossReport& report);

// The styles part, the theme's colours and the palette, and the rich runs of
// the shared strings: colours.h, styles.h, looks.h and rich_strings.h.
capture_result capture_opaque(const zip::package& pkg,
                              const std::vector<std::pair<std::string, std::string>>& sheet_parts);
// What the sheet reader reports besides what it writes into the record.
struct sheet_read {
    bool pane = false;
    uint32_t row_split = 0, col_split = 0;
    bool scrolled = false;  // the pane's top-left cell is away from the split
    std::optional<uint32_t> col_px_preferred, col_px_fallback;
    std::optional<double> row_points;
    bool custom_row_height = false;
    std::optional<exchange::rect> filter_range;
    std::vector<std::pair<uint32_t, exchange::CondRule>> rules;  // with their priorities
    std::vector<std::pair<std::string, uint32_t>> losses;
    uint32_t styled_beyond_million = 0;
};

struct sheet_context {
    const zip::package& pkg;
    const Styles& styles;
    const ColourTables& colours;
    xlsx::LossReport& report;
    LookCache& looks;          // one per import, shared by all sheets
    const RichStrings& rich;   // the shared strings' runs by index
};

// Reads one sheet part into its record; true when read to its end.
bool read_sheet_part(const sheet_context& ctx, const std::string& part, PackageSheet& record,
                     sheet_read& out);
// Adds the sheet's charts and pictures; records the pictures taken in.
void read_drawings(const sheet_context& ctx, const std::string& part, PackageSheet& record,
                   uint64_t& picture_bytes, std::set<std::string>& pictures,
                   const std::set<std::string>& kept, KeepState& keep);
// Places the sheet's comments as notes (comments.h); gives the number of
// legacy comments placed, and the threads that became notes.
uint64_t read_sheet_comments(const sheet_context& ctx, const std::string& part,
                             PackageSheet& record, std::vector<exchange::ThreadRef>& threads,
                             xlsx::persons_once& persons);

struct table_read {
    bool accepted = false;
    exchange::Table table;
    uint32_t header_rows = 0, totals_rows = 0;
    bool filter_conditions = false;
    bool style_not_kept = false;
};
// Reads one table part (table_part.h); none when it was not read to its end.
std::optional<table_read> read_table(const sheet_context& ctx, const std::string& part);

// docProps/custom.xml: the kept properties and how many could not be kept.
uint32_t read_custom_properties(const zip::package& pkg, std::vector<exchange::CustomProp>& out);
// docProps/core.xml: title, author and creation time.
void read_core_properties(const zip::package& pkg, PackageOut& out);

}  // namespace qiro::xlsx_import
