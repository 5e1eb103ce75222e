#pragma once
// Rich-text runs of shared strings (`si`) and inline strings (`is`): the
// page's "rich" key, a list of runs each with its text and a few settings.
// Only items with at least one formatted run are kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/json_text.h"
#include "import_state/part_ops.h"
#include "xlsx_import/colours.h"
#include "zip/package.h"

namespace qiro::xlsx_import {

inline constexpr size_t most_runs = 200;
inline constexpr int64_t most_rich_chars = 32'768;  // kept below this
inline constexpr size_t most_rich_items = 100'000;

// The reader's state for one string item.
struct RichState {
    bool in_run = false;
    std::vector<std::pair<std::string, exchange::json_text>> run;
    bool in_props = false;
    bool in_text = false;
    std::string text;
    std::vector<exchange::json_text> runs;
    int64_t chars = 0;
    bool formatted = false;  // a kept run has a setting besides its text
};

// The steps of one item; `name` is a local name, `attrs` a start tag's attributes.
void rich_start(RichState& state, std::string_view name, std::string_view attrs, const ColourTables& colours);
void rich_end(RichState& state, std::string_view name);
void rich_text(RichState& state, std::string_view text);
// The item's runs as one JSON array, or none; the state is cleared.
std::optional<exchange::json_text> rich_finish(RichState& state);

// Shared string index to its runs, in index order, each held once.
class RichStrings {
  public:
    const exchange::json_text* find(uint32_t index) const;
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void add(uint32_t index, exchange::json_text runs) { items_.emplace_back(index, std::move(runs)); }
    const std::vector<std::pair<uint32_t, exchange::json_text>>& items() const { return items_; }

  private:
    std::vector<std::pair<uint32_t, exchange::json_text>> items_;  // ascending index
};

struct shared_strings_reading {
    RichStrings rich;
    RichState item;
    bool in_item = false;
    uint64_t index = 0;
};
void shared_strings_event(shared_strings_reading& state, const import::part_event& ev, const ColourTables& colours);

// The shared-strings part as the cell reader finds it: the workbook's
// sharedStrings relationship, else xl/sharedStrings.xml.
std::optional<std::string> shared_strings_part(const zip::package& pkg);
RichStrings read_rich_strings(const zip::package& pkg, const ColourTables& colours);

}  // namespace qiro::xlsx_import
