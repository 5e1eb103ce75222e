// Data validations of a sheet part: each dataValidation with its formula1
// and formula2 children becomes one validation record of a kind the export
// writes back, or is counted as a loss. A formula is held only while it can
// still be kept, so an endless one costs no memory.

#include <algorithm>

#include "xlsx_import/sheet_records.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/typed_attributes.h"

namespace qiro::xlsx_import {

namespace {

using xlsx::attr_value;
using xlsx::char_count;

// Both limits count characters through char_count rather than bytes, and a text past its limit
// refuses the whole rule instead of being cut.
constexpr size_t most_title_chars = 32;
constexpr size_t most_prompt_chars = 255;

template <size_t N>
bool one_of(std::string_view text, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), text) != std::end(names);
}

constexpr std::string_view kinds[] = {"list", "date", "time", "whole", "custom", "decimal", "textLength"};
// "between" is left out on purpose: validation_reader handles it together with an absent operator,
// because both mean the same.
constexpr std::string_view operators[] = {"equal", "notEqual", "greaterThan", "greaterThanOrEqual",
                                          "lessThan", "lessThanOrEqual", "notBetween"};

// The lower bound of 1 also refuses a rule whose formula1 child never came, since its formula1 is
// then still empty.
bool formula_keepable(const std::string& f) {
    size_t n = char_count(f);
    return n >= 1 && n <= most_validation_formula_chars;
}

}  // namespace

// Builds the record from the attributes alone; the formulas are filled in later by validation_end.
// A value that can't be kept refuses the rule as a whole, so the caller counts one loss rather
// than keeping half a rule.
std::optional<exchange::Validation> validation_reader(std::string_view attrs) {
    // These enumerators index both `names` and `a`, so their order must match the list of names
    // below exactly.
    enum { type, op, style, sqref, blank, input, error_shown, title, prompt, error_title, error, dropdown };
    static constexpr std::array<std::string_view, 12> names{
        "type", "operator", "errorStyle", "sqref", "allowBlank", "showInputMessage", "showErrorMessage",
        "promptTitle", "prompt", "errorTitle", "error", "showDropDown"};
    auto a = attrs_of(attrs, names);
    auto is_set = [&](int i) { return a[i] && xlsx::is_true_text(*a[i]); };
    // Absent or empty gives none; past `most` characters refuses.
    auto text = [&](int i, size_t most, std::optional<std::string>& out) {
        if (!a[i] || a[i]->empty()) return true;
        if (char_count(*a[i]) > most) return false;
        out = std::move(*a[i]);
        return true;
    };
    exchange::Validation v;
    if (!a[type] || !one_of(*a[type], kinds)) return std::nullopt;
    v.kind = std::move(*a[type]);
    // For list and custom the operator stays unset, because validation_end demands a second
    // formula from anything marked "between", and these two kinds would then be lost.
    if (!a[op] || *a[op] == "between") {
        if (v.kind != "list" && v.kind != "custom") v.operator_ = "between";
    } else if (one_of(*a[op], operators)) {
        v.operator_ = std::move(*a[op]);
    } else {
        return std::nullopt;
    }
    // "stop" is treated like an absent style and leaves error_style unset; an unknown style
    // refuses the rule.
    if (a[style] && (*a[style] == "warning" || *a[style] == "information")) v.error_style = std::move(*a[style]);
    else if (a[style] && *a[style] != "stop") return std::nullopt;
    auto ranges = a[sqref] ? xlsx::sqref_rects(*a[sqref]) : std::nullopt;
    // Ranges past the sheet's edge could not be written back.
    if (!ranges || !within_sheet(*ranges)) return std::nullopt;
    v.ranges.reserve(ranges->size());
    for (const auto& r : *ranges) v.ranges.push_back(r.wire());
    v.allow_blank = is_set(blank);
    v.show_input = is_set(input);
    v.show_error = is_set(error_shown);
    if (!text(title, most_title_chars, v.input_title) || !text(prompt, most_prompt_chars, v.input_message) ||
        !text(error_title, most_title_chars, v.error_title) || !text(error, most_prompt_chars, v.error_message))
        return std::nullopt;
    v.hide_dropdown = is_set(dropdown);
    return v;
}

// Opens a rule or one of its formulas. A refused rule leaves st.current empty, so its formula
// children are passed over and validation_end returns early, which keeps the loss counted here
// from being counted twice.
void validation_start(validation_reading& st, std::string_view name, std::string_view attrs, loss_tally& tally) {
    if (name == "dataValidation") {
        st.current = validation_reader(attrs);
        st.at = validation_reading::slot::none;
        st.first_too_long = st.second_too_long = false;
        if (!st.current) add_loss(tally, validation_loss);
        return;
    }
    if (!st.current) return;
    st.at = name == "formula1" ? validation_reading::slot::first : validation_reading::slot::second;
    st.formula.clear();
    st.chars = 0;
    st.too_long = false;
}

// Text may arrive in several pieces, so the running count in st.chars decides, not the length of
// one piece. Once the limit would be passed, the held text is dropped and later pieces are ignored
// until the formula closes.
void validation_text(validation_reading& st, std::string_view text) {
    if (st.at == validation_reading::slot::none || st.too_long) return;
    size_t n = char_count(text);
    if (st.chars + n > most_validation_formula_chars) {
        st.too_long = true;
        st.formula.clear();
        return;
    }
    st.formula.append(text);
    st.chars += n;
}

void validation_end(validation_reading& st, std::string_view name, std::vector<exchange::Validation>& out,
                    loss_tally& tally) {
    if (name == "formula1" || name == "formula2") {
        if (st.current && st.at != validation_reading::slot::none) {
            if (st.at == validation_reading::slot::first) {
                st.current->formula1 = std::move(st.formula);
                // The flag is copied per formula because st.too_long is cleared below for the next
                // one.
                st.first_too_long = st.too_long;
            } else {
                st.current->formula2 = std::move(st.formula);
                st.second_too_long = st.too_long;
            }
        }
        st.at = validation_reading::slot::none;
        st.formula.clear();
        st.chars = 0;
        st.too_long = false;
        return;
    }
    if (name != "dataValidation" || !st.current) return;
    exchange::Validation v = std::move(*st.current);
    st.current.reset();
    st.at = validation_reading::slot::none;
    // A whole-number rule "greaterThan" with formula1 "5" passes without formula2, while the same
    // rule with "between" is a loss.
    bool two = v.operator_ == "between" || v.operator_ == "notBetween";
    // A present formula2 must be keepable even when the operator doesn't need it. Rules that come
    // after the sheet's limit is reached are each counted as a loss.
    bool keep = !st.first_too_long && formula_keepable(v.formula1) &&
                (!v.formula2 || (!st.second_too_long && formula_keepable(*v.formula2))) && (!two || v.formula2) &&
                out.size() < most_sheet_validations;
    if (keep) out.push_back(std::move(v));
    else add_loss(tally, validation_loss);
}

}  // namespace qiro::xlsx_import
