#pragma once
// Edits of "xl/workbook.xml" and "xl/styles.xml" after the xlsx writer wrote
// them: calculation settings, kept workbook settings, structure protection,
// very hidden sheets and the book's default font.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/records.h"

namespace qiro::xlsx_export {

// ` calcMode="…" iterate="…" …`, each only when the field is given.
std::string calc_pr_attributes(const exchange::Calc& calc);
bool is_workbook_protection_attr(std::string_view name);
std::string workbook_protection_attrs(const std::map<std::string, std::string>& protect);
void patch_workbook_part(std::string& doc, const std::map<std::string, std::string>& settings);
// The calcPr attributes, the settings (those `portable` lets through) and the
// workbookProtection element, in this order.
void patch_workbook_calc(std::string& doc, const exchange::Calc& calc);
// Sets state="veryHidden" on the sheet elements of these 1-based positions.
void set_very_hidden(std::string& doc, const std::vector<size_t>& positions);
// The first font of the styles part: the name and size of the book's
// default format (each only when given).
void patch_default_font(std::string& doc, const std::optional<std::string>& name,
                        const std::optional<double>& size);

// The writer has no quote prefix: formats that need one are set to extend
// their font (nothing else sets it), which keeps them apart and writes this
// element; the pass takes it out again and gives their xf quotePrefix="1".
inline constexpr std::string_view quote_prefix_marker = "<extend val=\"0\"/>";
void patch_quote_prefix(std::string& doc);

// The writer gives a run without a colour the theme's text colour, which
// reads back as black: the shared strings lose that element again.
inline constexpr std::string_view default_run_colour = "<color theme=\"1\"/>";
// A run without a size or a font gets these, so that it keeps showing the
// cell's; the pass takes them out again. The size is one no font may have,
// the text of the lone run's twin one no cell text is written as (a literal
// "_xFFFF_" goes as "_x005F_xFFFF_").
inline constexpr double run_size_marker = 0.25;
inline constexpr std::string_view run_size_text = "<sz val=\"0.25\"/>";
inline constexpr std::string_view run_font_marker = "QiroSheet run font";
inline constexpr std::string_view run_font_text = "<rFont val=\"QiroSheet run font\"/><family val=\"2\"/>";
inline constexpr std::string_view lone_run_marker = "_xFFFF_";
inline constexpr std::string_view lone_run_text = "<r><t>_xFFFF_</t></r>";
// An empty text cell's string, written as the lone run's marker text.
inline constexpr std::string_view empty_text_marker = "_xFFFF_";
inline constexpr std::string_view empty_text_item = "<si><t>_xFFFF_</t></si>";
// Takes out the theme colour, the markers and the rPr they leave empty,
// and empties the empty text's string.
void drop_default_run_colour(std::string& doc);

// Whether a kept element@attribute setting may be written back: the
// import's own rule of what it carries quietly.
bool is_portable_setting(std::string_view key, std::string_view value);

// The shortest decimal that reads back as the same double, without exponent.
std::string shortest_plain_decimal(double v);

}  // namespace qiro::xlsx_export
