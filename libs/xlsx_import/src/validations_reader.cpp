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

constexpr size_t most_title_chars = 32;
constexpr size_t most_prompt_chars = 255;

template <size_t N>
bool one_of(std::string_view text, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), text) != std::end(names);
}

constexpr std::string_view kinds[] = {"list", "date", "time", "whole", "custom", "decimal", "textLength"};
constexpr std::string_view operators[] = {"equal", "notEqual", "greaterThan", "greaterThanOrEqual",
                                          "lessThan", "lessThanOrEqual", "notBetween"};

bool flag(std::string_view attrs, std::string_view name) { return xlsx::bool_attr(attrs, name); }

// Absent or empty gives none; past `most` characters refuses.
bool optional_text(std::string_view attrs, std::string_view name, size_t most, std::optional<std::string>& out) {
    auto v = xlsx::attr_value_limited(attrs, name, most);
    if (v.what == xlsx::limited_text::state::too_long) return false;
    if (v.what == xlsx::limited_text::state::value) out = std::move(v.text);
    return true;
}

bool formula_keepable(const std::string& f) {
    size_t n = char_count(f);
    return n >= 1 && n <= most_validation_formula_chars;
}

}  // namespace

std::optional<exchange::Validation> validation_reader(std::string_view attrs) {
    exchange::Validation v;
    auto type = attr_value(attrs, "type");
    if (!type || !one_of(*type, kinds)) return std::nullopt;
    v.kind = std::move(*type);
    auto op = attr_value(attrs, "operator");
    if (!op || *op == "between") {
        if (v.kind != "list" && v.kind != "custom") v.operator_ = "between";
    } else if (one_of(*op, operators)) {
        v.operator_ = std::move(*op);
    } else {
        return std::nullopt;
    }
    auto style = attr_value(attrs, "errorStyle");
    if (style && (*style == "warning" || *style == "information")) v.error_style = std::move(*style);
    else if (style && *style != "stop") return std::nullopt;
    auto sqref = attr_value(attrs, "sqref");
    auto ranges = sqref ? xlsx::sqref_rects(*sqref) : std::nullopt;
    // Ranges past the sheet's edge could not be written back.
    if (!ranges || !within_sheet(*ranges)) return std::nullopt;
    for (const auto& r : *ranges) v.ranges.push_back(r.wire());
    v.allow_blank = flag(attrs, "allowBlank");
    v.show_input = flag(attrs, "showInputMessage");
    v.show_error = flag(attrs, "showErrorMessage");
    if (auto title = attr_value(attrs, "promptTitle"); title && !title->empty()) {
        if (char_count(*title) > most_title_chars) return std::nullopt;
        v.input_title = std::move(*title);
    }
    if (auto prompt = attr_value(attrs, "prompt"); prompt && !prompt->empty()) {
        if (char_count(*prompt) > most_prompt_chars) return std::nullopt;
        v.input_message = std::move(*prompt);
    }
    if (!optional_text(attrs, "errorTitle", most_title_chars, v.error_title)) return std::nullopt;
    if (!optional_text(attrs, "error", most_prompt_chars, v.error_message)) return std::nullopt;
    v.hide_dropdown = flag(attrs, "showDropDown");
    return v;
}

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
    bool two = v.operator_ == "between" || v.operator_ == "notBetween";
    bool keep = !st.first_too_long && formula_keepable(v.formula1) &&
                (!v.formula2 || (!st.second_too_long && formula_keepable(*v.formula2))) && (!two || v.formula2) &&
                out.size() < most_sheet_validations;
    if (keep) out.push_back(std::move(v));
    else add_loss(tally, validation_loss);
}

}  // namespace qiro::xlsx_import
