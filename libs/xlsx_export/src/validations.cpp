/*
 * Hands a sheet's data validations to libxlsxwriter and records what its call cannot carry.
 * write_validations sorts each one by kind: comparisons go through comparison_type and
 * validation_rule, lists and custom rules need just their first formula, and other kinds are
 * dropped. A validation that cannot be written is passed over without an error, so the rest of the
 * sheet still goes out.
 */
#include <xlsxwriter.h>

#include "xlsx_export/sheet_records.h"

namespace qiro::xlsx_export {

// The operator must match a table name exactly; a missing or unknown one gives nullopt, and the
// caller drops the validation. Whether value2 is set tells the caller if there are two bounds or
// one.
std::optional<validation_rule_out> validation_rule(const exchange::Validation& v) {
    if (!v.operator_) return std::nullopt;
    static const struct {
        std::string_view name;
        uint8_t criteria;
        bool two;
    } table[] = {
        {"equal", LXW_VALIDATION_CRITERIA_EQUAL_TO, false},
        {"notEqual", LXW_VALIDATION_CRITERIA_NOT_EQUAL_TO, false},
        {"greaterThan", LXW_VALIDATION_CRITERIA_GREATER_THAN, false},
        {"greaterThanOrEqual", LXW_VALIDATION_CRITERIA_GREATER_THAN_OR_EQUAL_TO, false},
        {"lessThan", LXW_VALIDATION_CRITERIA_LESS_THAN, false},
        {"lessThanOrEqual", LXW_VALIDATION_CRITERIA_LESS_THAN_OR_EQUAL_TO, false},
        {"between", LXW_VALIDATION_CRITERIA_BETWEEN, true},
        {"notBetween", LXW_VALIDATION_CRITERIA_NOT_BETWEEN, true},
    };
    for (const auto& row : table) {
        if (*v.operator_ != row.name) continue;
        validation_rule_out out;
        out.criteria = row.criteria;
        out.value1 = writer_formula(v.formula1);
        // A range rule needs both ends, so a missing second formula becomes the text 0.
        if (row.two) out.value2 = v.formula2 ? writer_formula(*v.formula2) : std::string("0");
        return out;
    }
    return std::nullopt;
}

namespace {

// The _FORMULA types make the writer read the bounds from its formula strings, not its number or
// date fields. NONE means "not a comparison" here, which takes in list and custom.
uint8_t comparison_type(std::string_view kind) {
    if (kind == "whole") return LXW_VALIDATION_TYPE_INTEGER_FORMULA;
    if (kind == "decimal") return LXW_VALIDATION_TYPE_DECIMAL_FORMULA;
    if (kind == "date") return LXW_VALIDATION_TYPE_DATE_FORMULA;
    if (kind == "time") return LXW_VALIDATION_TYPE_TIME_FORMULA;
    if (kind == "textLength") return LXW_VALIDATION_TYPE_LENGTH_FORMULA;
    return LXW_VALIDATION_TYPE_NONE;
}

// A rect is first column, first row, last column, last row. With the order checked, limits on the
// last two bound the first two as well.
bool range_ok(const exchange::rect& r) {
    return r[0] <= r[2] && r[1] <= r[3] && r[2] <= exchange::k_last_col &&
           r[3] <= exchange::k_last_row;
}

}  // namespace

void write_validations(lxw_worksheet* ws, const exchange::XlsxSheet& sheet,
                       sheet_patch_list& patches) {
    // Counts what the writer took, not what was read: if the second of three is refused, the third
    // gets number 1, its zero-based place among those written.
    size_t written = 0;
    for (const exchange::Validation& v : sheet.validations) {
        if (v.ranges.empty() || !range_ok(v.ranges.front())) continue;
        lxw_data_validation dv{};
        std::string value1, value2;
        if (uint8_t type = comparison_type(v.kind); type != LXW_VALIDATION_TYPE_NONE) {
            auto rule = validation_rule(v);
            if (!rule) continue;
            dv.validate = type;
            dv.criteria = rule->criteria;
            // dv holds bare pointers, so they are taken after this move: a short string's
            // characters change address when it moves.
            value1 = std::move(rule->value1);
            if (rule->value2) {
                value2 = std::move(*rule->value2);
                dv.minimum_formula = value1.data();
                dv.maximum_formula = value2.data();
            } else {
                dv.value_formula = value1.data();
            }
        } else if (v.kind == "list" || v.kind == "custom") {
            dv.validate = v.kind == "list" ? LXW_VALIDATION_TYPE_LIST_FORMULA
                                           : LXW_VALIDATION_TYPE_CUSTOM_FORMULA;
            value1 = writer_formula(v.formula1);
            dv.value_formula = value1.data();
        } else {
            continue;
        }
        // The library reads 0 as "use the default", which is on for these switches, so a false has
        // to be passed as OFF.
        dv.ignore_blank = v.allow_blank ? LXW_VALIDATION_ON : LXW_VALIDATION_OFF;
        dv.show_input = v.show_input ? LXW_VALIDATION_ON : LXW_VALIDATION_OFF;
        dv.show_error = v.show_error ? LXW_VALIDATION_ON : LXW_VALIDATION_OFF;
        dv.dropdown = v.hide_dropdown ? LXW_VALIDATION_OFF : LXW_VALIDATION_ON;
        if (v.error_style == "warning")
            dv.error_type = LXW_VALIDATION_ERROR_TYPE_WARNING;
        else if (v.error_style == "information")
            dv.error_type = LXW_VALIDATION_ERROR_TYPE_INFORMATION;
        else
            dv.error_type = LXW_VALIDATION_ERROR_TYPE_STOP;
        // The writer checks the lengths and refuses the whole validation.
        auto text = [](const std::optional<std::string>& s) {
            return s ? const_cast<char*>(s->c_str()) : nullptr;
        };
        dv.input_title = text(v.input_title);
        dv.input_message = text(v.input_message);
        dv.error_title = text(v.error_title);
        dv.error_message = text(v.error_message);
        const exchange::rect& r = v.ranges.front();
        if (worksheet_data_validation_range(ws, r[1], static_cast<lxw_col_t>(r[0]), r[3],
                                            static_cast<lxw_col_t>(r[2]), &dv) != LXW_NO_ERROR)
            continue;
        // The writer's sqref holds one range: the others are patched in.
        if (v.ranges.size() > 1)
            patches.validation_sqrefs.emplace_back(written, sqref_text(v.ranges));
        ++written;
    }
}

}  // namespace qiro::xlsx_export
