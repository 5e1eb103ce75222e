#include "xlsx_import/anchor.h"

#include <algorithm>
#include <cmath>

namespace qiro::xlsx_import {

namespace {

constexpr double most_u32 = 4294967295.0;

double clamp_index(double v) {
    if (!std::isfinite(v)) return v > 0 ? most_u32 : 0;  // NaN and -inf give 0
    return std::trunc(std::clamp(v, 0.0, most_u32));
}

// Sizes of one axis on import: own size, the sheet's default, else the
// program's; never below 1 px, so every step of a walk makes headway.
struct axis {
    const std::map<uint32_t, double>& sizes;
    double fallback;
    double size(double i) const {
        double v = fallback;
        if (i <= most_u32) {
            auto it = sizes.find(uint32_t(i));
            if (it != sizes.end()) v = it->second;
        }
        return v >= 1 ? v : 1;  // NaN too
    }
    // (index reached, offset into it)
    std::array<double, 2> walk(double start, double distance) const {
        double i = clamp_index(start);
        if (!(distance > 0)) return {i, 0};
        for (uint32_t step = 0; step < most_walk_steps; ++step) {
            double w = size(i);
            if (w > distance) return {i, distance};
            distance -= w;
            i += 1;
            if (distance <= 0) return {i, 0};
        }
        return {i, 0};
    }
};

}  // namespace

AnchorCorners place_anchor(const DrawingAnchor& a, const PackageSheet& sheet,
                           std::array<double, 2> default_size) {
    if (a.kind == "twoCellAnchor") return {a.from, a.to};
    axis cols{sheet.widths, sheet.default_col_px ? double(*sheet.default_col_px) : 64.0};
    axis rows{sheet.heights, sheet.default_row_px ? double(*sheet.default_row_px) : 20.0};
    exchange::corner from = a.from;
    if (a.kind == "absoluteAnchor") {
        auto [c, dx] = cols.walk(0, a.pos[0]);
        auto [r, dy] = rows.walk(0, a.pos[1]);
        from = {c, r, dx, dy};
    }
    std::array<double, 2> size = a.ext.value_or(default_size);
    auto [c, dx] = cols.walk(from[0], from[2] + size[0]);
    auto [r, dy] = rows.walk(from[1], from[3] + size[1]);
    return {from, {c, r, dx, dy}};
}

}  // namespace qiro::xlsx_import
