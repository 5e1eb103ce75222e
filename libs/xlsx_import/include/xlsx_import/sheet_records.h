#pragma once
// The keep records of a sheet part: the automatic filter with its sort, the
// hyperlinks, the conditional formats, the data validations and the sheet
// protection. The sheet part reader hands each its elements' events; what
// cannot be kept is counted in the sheet's loss tally, one text per kind.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/records.h"
#include "import_state/part_ops.h"
#include "xml/attributes.h"
#include "xlsx_import/colours.h"
#include "xlsx_import/package_out.h"
#include "xlsx_import/styles.h"
#include "xlsx_package/ranges.h"

namespace qiro::xlsx_import {

using loss_tally = std::map<std::string, uint32_t, std::less<>>;
// Adds n under `what`, the count stopping at its largest value.
void add_loss(loss_tally& tally, std::string_view what, uint64_t n = 1);

inline constexpr const char* filter_loss = "automatic filters of a kind QiroSheet cannot keep";
inline constexpr const char* filter_condition_loss =
    "automatic filter conditions of a kind QiroSheet cannot keep (the filter's range is kept)";
inline constexpr const char* link_loss = "hyperlinks of a kind QiroSheet cannot keep";
inline constexpr const char* rule_loss = "conditional formatting rules of a kind QiroSheet cannot keep";
inline constexpr const char* validation_loss = "data validation rules of a kind QiroSheet cannot keep";
inline constexpr const char* password_loss =
    "sheet protection passwords QiroSheet cannot keep (the sheet is saved protected with no password)";

// The first value of each listed local name, in one walk over the tag, each
// as xml::attr_value gives it: a plain ASCII value without references as
// it stands, any other through attr_value itself.
template <size_t N>
std::array<std::optional<std::string>, N> attrs_of(std::string_view attrs,
                                                   const std::array<std::string_view, N>& names) {
    std::array<std::optional<std::string>, N> out;
    xml::attribute_cursor cursor(attrs);
    xml::attribute at;
    while (cursor.next(at)) {
        std::string_view n = at.name;
        if (size_t colon = n.find(':'); colon != n.npos) n = n.substr(colon + 1);
        for (size_t i = 0; i < N; ++i) {
            if (n != names[i]) continue;
            if (!out[i]) {
                bool plain = true;
                for (char c : at.value) plain = plain && c != '&' && static_cast<unsigned char>(c) < 0x80;
                out[i] = plain ? std::string(at.value) : xml::attr_value(attrs, n);
            }
            break;
        }
    }
    return out;
}

// Whether every rectangle lies on the sheet: the export refuses a whole
// book with one that does not.
bool within_sheet(const std::vector<xlsx::Rect>& list);
bool within_sheet(const exchange::rect& r);

// ---- The automatic filter and its sort (filter_reader.cpp)

inline constexpr size_t most_filter_values = 10'000;
inline constexpr size_t most_custom_filters = 2;
inline constexpr size_t most_sort_conditions = 64;

struct filter_reading {
    std::optional<exchange::AutoFilter> filter;  // in progress
    bool refused = false;
    std::optional<exchange::FilterColumn> column;
    std::optional<exchange::SortState> sort;
    bool sort_refused = false;
};

// The Start and End of autoFilter, filterColumn and the elements inside
// them, by local name; the finished filter goes to `out`.
void filter_start(filter_reading& st, std::string_view name, std::string_view attrs, loss_tally& tally);
void filter_end(filter_reading& st, std::string_view name, std::optional<exchange::AutoFilter>& out,
                loss_tally& tally);

// ---- Hyperlinks (hyperlinks_reader.cpp)

inline constexpr uint64_t most_link_cells = 10'000;
inline constexpr size_t most_link_chars = 2'079;
inline constexpr size_t most_tip_chars = 255;

struct hyperlink_read {
    xlsx::Rect at;
    exchange::json_text link;  // {"url"} or {"loc"}, with "tip"
};
// One hyperlink tag with the sheet part's Id-to-Target map (none: no
// relationships); none when it cannot be kept.
std::optional<hyperlink_read> link_of_hyperlink(std::string_view attrs, const import::rel_map* rels);

// Whether a target's scheme (the text before its first ':') runs script
// or carries a document of its own: javascript, vbscript, data.
bool is_script_target(std::string_view target);

// Gives every cell of the rectangle an entry naming one shared link record,
// while the sheet's linked cells stay within `most`; the cells past it are
// added to `excess`.
void place_link(PackageSheet& rec, const hyperlink_read& link, uint32_t most, uint32_t& linked, uint32_t& excess);

// ---- Conditional formats (cond_formats_reader.cpp)

inline constexpr size_t most_sheet_rules = 5'000;
inline constexpr size_t most_rule_formula_chars = 8'192;
inline constexpr size_t most_rule_text_chars = 255;
// No keepable rule has more points or colours than the largest icon set,
// nor more formulas than the file format allows.
inline constexpr size_t most_rule_points = 5;
inline constexpr size_t most_rule_formulas = 3;

using ranked_rule = std::pair<uint32_t, exchange::CondRule>;  // priority, rule
// A differential format's index to its look's keys, none when it keeps nothing.
using dxf_looks = std::unordered_map<uint64_t, std::optional<exchange::json_text>>;

// A text trimmed of white space at both ends as it arrives in pieces,
// holding no more than `most` characters: past them it is too long.
struct trimmed_capture {
    explicit trimmed_capture(size_t limit) : most(limit) {}
    size_t most = 0;
    std::string text;       // from the first character that is not white space
    size_t chars = 0;
    std::string pending;    // white space after the last other character
    size_t pending_chars = 0;
    bool pending_cut = false;  // more white space than fits was seen
    bool too_long = false;

    void clear();
    void append(std::string_view piece);
};

struct cond_reading {
    std::optional<std::vector<xlsx::Rect>> ranges;
    std::optional<ranked_rule> rule;
    bool overflow = false;  // more points, colours or formulas than a keepable rule has
    bool in_formula = false;
    trimmed_capture formula{most_rule_formula_chars};
    std::vector<ranked_rule> kept;
    dxf_looks looks;
};

// The attributes of one cfRule start tag, with the current ranges; none
// when refused. `looks` keeps the differential formats' looks worked out.
std::optional<ranked_rule> cond_rule_reader(std::string_view attrs,
                                            const std::optional<std::vector<xlsx::Rect>>& ranges,
                                            const Styles& styles, const ColourTables& colours,
                                            dxf_looks* looks = nullptr);
bool rule_keepable(const exchange::CondRule& rule);
bool threshold_keepable(std::string_view type, std::string_view value);
bool all_thresholds_keepable(const std::vector<exchange::text_pair>& points);

void cond_start(cond_reading& st, std::string_view name, std::string_view attrs, const Styles& styles,
                const ColourTables& colours, loss_tally& tally);
void cond_text(cond_reading& st, std::string_view text);
void cond_end(cond_reading& st, std::string_view name, loss_tally& tally);
// The kept rules in priority order, lowest first, equal ones in document order.
std::vector<exchange::CondRule> rules_in_order(std::vector<ranked_rule> kept);

// ---- Data validations (validations_reader.cpp)

inline constexpr size_t most_sheet_validations = 10'000;
inline constexpr size_t most_validation_formula_chars = 255;

struct validation_reading {
    std::optional<exchange::Validation> current;
    enum class slot { none, first, second } at = slot::none;
    std::string formula;
    size_t chars = 0;
    bool too_long = false;  // the open formula passed its limit
    bool first_too_long = false, second_too_long = false;
};

// The attributes of one dataValidation start tag; none when refused.
std::optional<exchange::Validation> validation_reader(std::string_view attrs);

void validation_start(validation_reading& st, std::string_view name, std::string_view attrs, loss_tally& tally);
void validation_text(validation_reading& st, std::string_view text);
void validation_end(validation_reading& st, std::string_view name, std::vector<exchange::Validation>& out,
                    loss_tally& tally);

// ---- Sheet protection (protection_reader.cpp)

struct protection_read {
    std::optional<exchange::text_map> map;  // none: not protected
    bool passwords_dropped = false;
};
protection_read sheet_protection_reader(std::string_view attrs);

}  // namespace qiro::xlsx_import
