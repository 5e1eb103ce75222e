#pragma once
// A chart's or picture's two-cell anchor, as the page sends it, turned into
// the placement the xlsx writer takes: the from cell, the offset inside it
// and the size, in pixels of the sheet being written.

#include <cstdint>
#include <optional>

#include "exchange/records.h"

namespace qiro::xlsx_export {

struct AnchorPlacement {
    uint32_t row = 0;
    uint16_t column = 0;
    uint32_t x_offset = 0;
    uint32_t y_offset = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    bool operator==(const AnchorPlacement&) const = default;
};

// Every input is clamped; the answer is at least 1 x 1 px. A column past
// what the placement holds saturates, so the writer refuses it rather than
// putting the object in a wrapped-around column.
AnchorPlacement anchor_to_pixels(const exchange::corner& from, const exchange::corner& to,
                                 const exchange::XlsxSheet& sheet,
                                 const std::optional<exchange::Defaults>& defaults);

}  // namespace qiro::xlsx_export
