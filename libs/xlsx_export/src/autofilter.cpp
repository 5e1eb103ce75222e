/*
 * Writes a sheet's automatic filter through the xlsx writer and leaves its sort state as XML text
 * in the sheet's patch list. write_autofilter sets the filter range first, then passes the columns
 * one by one to write_filter_column, which sets a value list, one rule or two joined rules. The
 * sort state is stored last, so a refused range or column leaves it unset.
 */
#include <xlsxwriter.h>

#include "xlsx_export/cell_rules.h"
#include "xlsx_export/sheet_records.h"

namespace qiro::xlsx_export {

namespace {

uint8_t filter_criteria(std::string_view op) {
    if (op == "notEqual") return LXW_FILTER_CRITERIA_NOT_EQUAL_TO;
    if (op == "lessThan") return LXW_FILTER_CRITERIA_LESS_THAN;
    if (op == "greaterThan") return LXW_FILTER_CRITERIA_GREATER_THAN;
    if (op == "lessThanOrEqual") return LXW_FILTER_CRITERIA_LESS_THAN_OR_EQUAL_TO;
    if (op == "greaterThanOrEqual") return LXW_FILTER_CRITERIA_GREATER_THAN_OR_EQUAL_TO;
    return LXW_FILTER_CRITERIA_EQUAL_TO;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The rule points into the condition's own text instead of holding a copy, so `condition` must
// outlive the writer call that takes the rule.
lxw_filter_rule filter_rule(const exchange::text_pair& condition) {
    lxw_filter_rule rule{};
    rule.criteria = filter_criteria(condition[0]);
    const std::string& value = condition[1];
    std::optional<double> number;
    // An operand with white space at either end stays text: "5" compares as a number, " 5" as a
    // string.
    if (!value.empty() && !is_space(value.front()) && !is_space(value.back()))
        number = read_plain_number(value);
    if (number)
        rule.value = *number;
    else
        rule.value_string = const_cast<char*>(value.c_str());
    return rule;
}

// Nothing to set counts as accepted; a refusal stops the filter columns.
bool write_filter_column(lxw_worksheet* ws, const exchange::FilterColumn& fc) {
    if (fc.col > exchange::k_last_col) return false;
    lxw_col_t col = static_cast<lxw_col_t>(fc.col);
    // A value list or the blank flag goes before custom rules; when both are given, the custom
    // rules are not read.
    if (!fc.list.empty() || fc.blanks) {
        std::vector<char*> list;
        for (const std::string& v : fc.list) list.push_back(const_cast<char*>(v.c_str()));
        // The writer reads the text "Blanks" as the blank flag.
        static char blanks[] = "Blanks";
        if (fc.blanks) list.push_back(blanks);
        // The writer finds the end of the list by this null pointer.
        list.push_back(nullptr);
        return worksheet_filter_list(ws, col, list.data()) == LXW_NO_ERROR;
    }
    if (fc.custom.empty()) return true;
    lxw_filter_rule first = filter_rule(fc.custom[0]);
    if (fc.custom.size() == 1) return worksheet_filter_column(ws, col, &first) == LXW_NO_ERROR;
    // Two rules are the most a column takes here; entries after the second are not read.
    lxw_filter_rule second = filter_rule(fc.custom[1]);
    uint8_t join = fc.or_ ? LXW_FILTER_OR : LXW_FILTER_AND;
    return worksheet_filter_column2(ws, col, &first, &second, join) == LXW_NO_ERROR;
}

}  // namespace

std::string sort_state_text(const exchange::AutoFilter& filter) {
    if (!filter.sort) return {};
    const exchange::SortState& s = *filter.sort;
    const exchange::rect& f = filter.range;
    const exchange::rect& r = s.range;
    // A rect holds first column, first row, last column, last row. The sort range must lie wholly
    // inside the filter's, else no sort state is written.
    if (r[0] < f[0] || r[1] < f[1] || r[2] > f[2] || r[3] > f[3]) return {};
    if (r[2] < r[0] || r[3] < r[1]) return {};
    std::string conditions;
    size_t made = 0;
    for (const exchange::SortCondition& c : s.conditions) {
        // The cap counts conditions written, so those skipped for a column outside the range do
        // not use it up.
        if (made == 64) break;
        if (c.col < r[0] || c.col > r[2]) continue;
        conditions += "<sortCondition";
        if (c.descending) conditions += " descending=\"1\"";
        // Each condition covers its column over the sort range's rows: in C2:E9, column 3 gives
        // ref="D2:D9".
        conditions +=
            " ref=\"" + a1_ref_text(c.col, r[1]) + ":" + a1_ref_text(c.col, r[3]) + "\"/>";
        ++made;
    }
    if (made == 0) return {};
    std::string out = "<sortState";
    if (s.case_sensitive) out += " caseSensitive=\"1\"";
    out += " ref=\"" + a1_ref_text(r[0], r[1]) + ":" + a1_ref_text(r[2], r[3]) + "\">";
    out += conditions;
    out += "</sortState>";
    return out;
}

// The writer hides no filtered rows of its own: the rows the page's filter
// hides go with the other row settings (`filter_hidden`).
void write_autofilter(lxw_worksheet* ws, const exchange::XlsxSheet& sheet,
                      sheet_patch_list& patches) {
    if (!sheet.autofilter) return;
    const exchange::AutoFilter& filter = *sheet.autofilter;
    const exchange::rect& r = filter.range;
    // The bounds are checked before the casts to the narrower lxw_col_t; the first column is
    // covered because it is no greater than the last.
    if (r[2] < r[0] || r[3] < r[1] || r[2] > exchange::k_last_col || r[3] > exchange::k_last_row)
        return;
    if (worksheet_autofilter(ws, r[1], static_cast<lxw_col_t>(r[0]), r[3],
                             static_cast<lxw_col_t>(r[2])) != LXW_NO_ERROR)
        return;
    for (const exchange::FilterColumn& fc : filter.columns)
        if (!write_filter_column(ws, fc)) return;
    patches.sort_state = sort_state_text(filter);
}

}  // namespace qiro::xlsx_export
