#pragma once
// The pictures of a sheet through the xlsx writer: the image bytes decoded
// from Base64, placed by their anchor and scaled to the placement's size.
// A picture that does not decode, that the writer cannot read or that it
// refuses to place is left out; the export goes on.

#include <cstdint>
#include <optional>

#include "exchange/records.h"

struct lxw_worksheet;

namespace qiro::xlsx_export {

// How much an image of `own` pixels (at least 1) is stretched to `placed`;
// 1 when that is no finite number.
double picture_scale(uint32_t placed, double own);

// Gives how many pictures the writer took.
size_t write_pictures(lxw_worksheet* ws, const exchange::XlsxSheet& sheet,
                      const std::optional<exchange::Defaults>& defaults);

}  // namespace qiro::xlsx_export
