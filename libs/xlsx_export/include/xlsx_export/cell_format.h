#pragma once
// The one translation from a page cell style (its style keys) and the
// book's default font to a cell format of the xlsx writer. It never fails:
// a key with a value of the wrong type or outside its set is left out.

#include <cstdint>
#include <optional>
#include <set>

#include "exchange/records.h"

struct lxw_format;

namespace qiro::xlsx_export {

// Sets on `format` (fresh from the writer) what the style and defaults say.
void format_for_style(lxw_format* format, const exchange::json_text* style,
                      const exchange::Defaults* defaults);

// "#1F4E79", "1f4e79", "##1F4E79", "#1a4" (doubled): up to 32 bits, or none.
std::optional<uint32_t> parse_hex_colour(const exchange::json_text* value);
// Every "#rrggbb" text anywhere inside the value.
void colours_in_value(const exchange::json_text& value, std::set<uint32_t>& used);

}  // namespace qiro::xlsx_export
