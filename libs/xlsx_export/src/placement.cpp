/*
 * Turns a picture's two anchor corners into a start cell, pixel offsets within it and a pixel
 * size. Each corner holds column, row and the fractions of that column and row; they are clamped
 * into range first, then measured with the track sizes of the sheet. The result has an extent of
 * at least 1 px even when the corners coincide or are reversed.
 */
#include "xlsx_export/placement.h"

#include <algorithm>
#include <cmath>

namespace qiro::xlsx_export {

namespace {

constexpr double most_u32 = 4294967295.0;

double round_away(double v) { return std::round(v); }  // std::round takes halves away from zero

double clamp_index(double v) {
    if (!std::isfinite(v)) return v > 0 ? most_u32 : 0;  // NaN and -inf give 0
    return std::trunc(std::clamp(v, 0.0, most_u32));
}

double clamp_fraction(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }

// Column or row sizes by index: a listed size is rounded and at least 1 px, any other track has
// the fallback as it is.
struct tracks {
    const std::map<uint32_t, double>& sizes;
    double fallback;
    double size(uint32_t i) const {
        auto it = sizes.find(i);
        if (it == sizes.end()) return fallback;
        return std::max(1.0, round_away(it->second));
    }
    // The sizes of tracks [a, b), walking only the listed ones.
    double sum(uint32_t a, uint32_t b) const {
        // Needs a <= b, since the difference is unsigned. With fallback 64 and only track 2
        // listed, at 100, sum(0, 4) is 256 + 36 = 292.
        double total = double(b - a) * fallback;
        for (auto it = sizes.lower_bound(a); it != sizes.end() && it->first < b; ++it)
            total += size(it->first) - fallback;
        return total;
    }
};

}  // namespace

AnchorPlacement anchor_to_pixels(const exchange::corner& from, const exchange::corner& to,
                                 const exchange::XlsxSheet& sheet,
                                 const std::optional<exchange::Defaults>& defaults) {
    double col_default = 64, row_default = 20;
    if (sheet.default_col_px) col_default = *sheet.default_col_px;
    else if (defaults && defaults->col_width_px) col_default = *defaults->col_width_px;
    if (sheet.default_row_px) row_default = *sheet.default_row_px;
    else if (defaults && defaults->row_height_px) row_default = *defaults->row_height_px;
    tracks cols{sheet.widths, col_default}, rows{sheet.heights, row_default};

    uint32_t c0 = uint32_t(clamp_index(from[0])), r0 = uint32_t(clamp_index(from[1]));
    // An end before the start is pulled up to it, which keeps the range given to sum from
    // wrapping.
    uint32_t c1 = std::max(c0, uint32_t(clamp_index(to[0])));
    uint32_t r1 = std::max(r0, uint32_t(clamp_index(to[1])));
    double fx0 = clamp_fraction(from[2]), fy0 = clamp_fraction(from[3]);
    double fx1 = clamp_fraction(to[2]), fy1 = clamp_fraction(to[3]);

    double x = cols.size(c0) * fx0, y = rows.size(r0) * fy0;
    // With all columns at 64, from column 1 at 0.5 to column 3 at 0.25 gives 128 + 16 - 32 = 112.
    double w = cols.sum(c0, c1) + cols.size(c1) * fx1 - x;
    double h = rows.sum(r0, r1) + rows.size(r1) * fy1 - y;

    auto offset = [](double v) { return uint32_t(std::clamp(round_away(v), 0.0, most_u32)); };
    auto extent = [](double v) {
        double r = round_away(v);
        // Written as a negation so that NaN becomes 1 as well.
        if (!(r >= 1)) r = 1;
        return uint32_t(std::min(r, most_u32));
    };
    return AnchorPlacement{r0, uint16_t(std::min<uint32_t>(c0, 0xFFFF)), offset(x), offset(y), extent(w), extent(h)};
}

}  // namespace qiro::xlsx_export
