#pragma once
// Anchors both ways. Export: a chart's or picture's two-cell anchor, as the
// page sends it, turned into the placement the xlsx writer takes (the from
// cell, the offset inside it and the size, in pixels of the sheet being
// written). Import: a drawing's anchor of any kind turned into the two
// corners the page places an object by, over the sheet's own sizes.

#include <cstdint>
#include <optional>

#include "exchange/records.h"
#include "xlsx_import/drawings.h"
#include "xlsx_import/package_out.h"

namespace qiro::xlsx_import {

struct AnchorPlacement {
    uint32_t row = 0;
    uint16_t column = 0;
    uint32_t x_offset = 0;
    uint32_t y_offset = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    bool operator==(const AnchorPlacement&) const = default;
};

// Every input is clamped; the answer is at least 1 x 1 px.
AnchorPlacement anchor_to_pixels(const exchange::corner& from, const exchange::corner& to,
                                 const exchange::XlsxSheet& sheet,
                                 const std::optional<exchange::Defaults>& defaults);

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
