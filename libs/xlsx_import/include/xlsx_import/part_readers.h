#pragma once
// The seams between the package reader and its part readers: what each is
// lent and gives back. The workbook, relationships, content types and core
// properties are read here in full; the custom properties and the capture
// of kept parts are one function each, which their own readers fill in.
// The sheet part, drawings, tables and comments have readers of their own.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/records.h"
#include "import_state/part_ops.h"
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
// The shared strings' runs as one shared copy each, made when a sheet first
// uses one, so every cell and sheet that shows it refers to the same text.
class rich_shares {
  public:
    explicit rich_shares(const RichStrings& rich) : rich_(rich) {}
    // None when the string has no runs.
    std::shared_ptr<const exchange::json_text> get(uint32_t index);

  private:
    const RichStrings& rich_;
    std::unordered_map<uint32_t, std::shared_ptr<const exchange::json_text>> made_;
};

struct sheet_context {
    const zip::package& pkg;
    const Styles& styles;
    const ColourTables& colours;
    xlsx::LossReport& report;
    LookCache& looks;          // one per import, shared by all sheets
    const RichStrings& rich;   // the shared strings' runs by index
    rich_shares* shares = nullptr;
    // The sheet part's relationships, Id to Target; set for each sheet.
    const import::rel_map* rels = nullptr;
};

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
