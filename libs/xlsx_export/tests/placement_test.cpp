/*
 * Checks how two anchors, each a column, a row and fractions of a cell, become a start cell, pixel
 * offsets and a size.
 */
#include "xlsx_export/placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qiro::xlsx_export {
namespace {

TEST(Placement, AnchorToPixels) {
    exchange::XlsxSheet plain;
    // With cells of 64 by 20 pixels, columns 1.5 to 3.5 make 2 * 64 = 128 and rows 2.25 to 4.5
    // make 2.25 * 20 = 45.
    auto p = anchor_to_pixels({1, 2, 0.5, 0.25}, {3, 4, 0.5, 0.5}, plain, std::nullopt);
    EXPECT_EQ(p, (AnchorPlacement{2, 1, 32, 5, 128, 45}));

    exchange::XlsxSheet wide;
    wide.widths[2] = 100.4;
    // 32 + 100.4 + 32 = 164.4, which gives 164.
    EXPECT_EQ(anchor_to_pixels({1, 2, 0.5, 0.25}, {3, 4, 0.5, 0.5}, wide, std::nullopt).width, 164u);

    exchange::Defaults book;
    book.col_width_px = 70;
    exchange::XlsxSheet own;
    own.default_col_px = 80;
    EXPECT_EQ(anchor_to_pixels({0, 0, 0, 0}, {1, 0, 0, 0}, own, book).width, 80u);
    EXPECT_EQ(anchor_to_pixels({0, 0, 0, 0}, {1, 0, 0, 0}, plain, book).width, 70u);

    EXPECT_EQ(anchor_to_pixels({3, 3, 0.5, 0.5}, {3, 3, 0.5, 0.5}, plain, std::nullopt),
              (AnchorPlacement{3, 3, 32, 10, 1, 1}));
    auto clamped = anchor_to_pixels({-4, NAN, 1.7, -1}, {1, 1, 0, 0}, plain, std::nullopt);
    // 1.7 is held to 1, so the offset is 64 and the width 64 - 64 = 0 is raised to 1; -4 and NAN
    // become 0.
    EXPECT_EQ(clamped, (AnchorPlacement{0, 0, 64, 0, 1, 20}));
    // The to corner before the from corner is measured within the from cell.
    EXPECT_EQ(anchor_to_pixels({5, 5, 0.25, 0}, {1, 1, 0.75, 0.5}, plain, std::nullopt),
              (AnchorPlacement{5, 5, 16, 0, 32, 10}));
    // A column past 65,535 saturates rather than wrapping to column 5.
    EXPECT_EQ(anchor_to_pixels({65541, 0, 0, 0}, {65541, 1, 0, 0}, plain, std::nullopt).column, 0xFFFFu);
}

}  // namespace
}  // namespace qiro::xlsx_export
