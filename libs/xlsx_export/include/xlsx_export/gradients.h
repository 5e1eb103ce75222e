#pragma once
// Gradient fills, which the xlsx writer cannot write: each distinct gradient
// of a cell style gets a solid placeholder colour the book does not use, the
// writer writes that colour, and the styles part then gets the real
// gradientFill in place of every fill that holds it.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "exchange/json_text.h"
#include "xlsx_export/result.h"

struct lxw_format;

namespace qiro::xlsx_export {

inline constexpr uint32_t first_placeholder_colour = 0xFE0000;
inline constexpr size_t most_gradients = 4096;

// The export thread's table, for one export: emptied with the colours the
// book already uses before any cell format is made.
void reset_gradient_placeholders(std::set<uint32_t> used);
// The colour of this gradient record (equal records share one), or none
// once the table holds `most_gradients`.
std::optional<uint32_t> gradient_placeholder_colour(const exchange::json_text& grad);
using gradient_table = std::vector<std::pair<uint32_t, exchange::json_text>>;
gradient_table gradient_placeholders();

// Whether a style's `grad` may be written: 2 to 16 stops of a position in
// [0, 1] and a "#rrggbb" colour, a linear degree in [0, 360] or a path box of
// four fractions, and a `base` equal to the style's `fill`.
bool usable_gradient(const exchange::json_text& style, const exchange::json_text& grad);
// The format's background becomes the placeholder of a usable gradient.
void apply_gradient(lxw_format* f, const exchange::json_text& style);

// <fill><gradientFill …>…</gradientFill></fill> for one record.
std::string gradient_fill_text(const exchange::json_text& grad);
// Every <fill> holding a placeholder's rgb="FF…" becomes its gradient.
void swap_gradient_text(std::string& styles, const gradient_table& table);
// The package with xl/styles.xml swapped; the bytes as they are when the
// table is empty.
result<std::vector<uint8_t>> swap_gradient_fills(std::span<const uint8_t> bytes);

}  // namespace qiro::xlsx_export
