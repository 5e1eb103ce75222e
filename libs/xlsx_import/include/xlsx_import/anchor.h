#pragma once
// A drawing's anchor of any kind turned into the two corners the page
// places an object by, over the sheet's own sizes.

#include <cstdint>
#include <optional>

#include "exchange/records.h"
#include "xlsx_import/drawings.h"
#include "xlsx_import/package_out.h"

namespace qiro::xlsx_import {

struct AnchorCorners {
    exchange::corner from{};
    exchange::corner to{};
    bool operator==(const AnchorCorners&) const = default;
};

inline constexpr std::array<double, 2> picture_default_size{96, 96};
inline constexpr std::array<double, 2> chart_default_size{480, 288};
// How many columns or rows one walk passes at most.
inline constexpr uint32_t most_walk_steps = 20000;

// Two-cell corners as read; a one-cell or absolute anchor walks its size
// (its ext, else `default_size`) over the sheet's widths and heights.
AnchorCorners place_anchor(const DrawingAnchor& anchor, const PackageSheet& sheet,
                           std::array<double, 2> default_size);

}  // namespace qiro::xlsx_import
