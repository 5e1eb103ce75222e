#pragma once
// The keep records of a sheet through the xlsx writer: tables, data
// validations, the automatic filter with its sort state, conditional
// formats and sheet protection. Each is best effort: a record the writer
// refuses, or that cannot be written, is left out and the export goes on.
// What the writer cannot express goes to the sheet's patch list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/records.h"
#include "xlsx_export/patch_pass.h"

struct lxw_worksheet;
struct lxw_format;

namespace qiro::xlsx_export {

// A record's formula for the writer: one leading "{" and then "=" off, a
// trailing "}" only with the leading "{" (an array constant at the end
// stays), then the prefixes of newer functions unless some are written.
std::string writer_formula(std::string_view text);

// Column letters and row + 1: (2, 6) is C7.
std::string a1_ref_text(uint32_t col, uint32_t row);

// ---- tables

// One writer column: header, totals label or function, column formula; a
// custom totals formula the writer has no field for goes to the patch.
struct table_column_out {
    std::string header;
    std::optional<std::string> total_label;
    uint8_t total_function = 0;  // lxw_table_total_functions
    std::optional<std::string> formula;
    std::optional<std::string> custom_total;
};
std::vector<table_column_out> table_columns(const std::vector<exchange::TableCol>& columns);

struct table_style_out {
    uint8_t type = 1;  // lxw_table_style_type; light 0 is none
    uint8_t number = 0;
};
table_style_out table_style(const std::optional<std::string>& style);

// `tables_written` counts the writer's tables of the whole book, which
// numbers its table parts.
void write_tables(lxw_worksheet* ws, const exchange::XlsxSheet& sheet, size_t& tables_written,
                  patch_lists& lists);

// ---- data validations

struct validation_rule_out {
    uint8_t criteria = 0;  // lxw_validation_criteria
    std::string value1;
    std::optional<std::string> value2;
};
std::optional<validation_rule_out> validation_rule(const exchange::Validation& v);

void write_validations(lxw_worksheet* ws, const exchange::XlsxSheet& sheet,
                       sheet_patch_list& patches);

// The sqref of several ranges, built in one pass.
std::string sqref_text(const std::vector<exchange::rect>& ranges);

// ---- the automatic filter

// The sortState element of a filter, or "" when none is written.
std::string sort_state_text(const exchange::AutoFilter& filter);
void write_autofilter(lxw_worksheet* ws, const exchange::XlsxSheet& sheet,
                      sheet_patch_list& patches);

// ---- sheet protection

void write_protection(lxw_worksheet* ws, const exchange::XlsxSheet& sheet,
                      sheet_patch_list& patches);

// ---- conditional formats

// Nothing when written, else the failure text. `look` is the rule's format
// (none without a look). `written` counts the rules the writer took on this
// sheet, which is the priority it gives the next one.
std::optional<std::string> write_conditional_format(lxw_worksheet* ws,
                                                    const exchange::CondRule& rule,
                                                    lxw_format* look, uint32_t& written,
                                                    sheet_patch_list& patches);
// The writer's colour for "#rrggbb" (black as the writer's own value), or none.
std::optional<uint32_t> cond_colour(std::string_view text);

}  // namespace qiro::xlsx_export
