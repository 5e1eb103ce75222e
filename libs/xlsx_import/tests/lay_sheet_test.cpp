/*
 * Checks how a sheet record read from a package is laid over a table of value cells, and how
 * default sizes are settled across sheets. Most tests fill a PackageSheet by hand, with entries
 * that point by index into its shared looks, runs, links and notes, then build a cell_table, run
 * lay_sheet and read the merged style back as text. The table is changed in place, while freeze
 * and hidden settings land in the XlsxSheet. Positions are column first in the helpers and entries
 * but row first in cell_table::find, so the order must be watched when adding cases.
 */
#include "xlsx_import/lay_sheet.h"

#include <gtest/gtest.h>

namespace qiro::xlsx_import {
namespace {

using exchange::json_text;
using exchange::XlsxCell;

json_text js(const char* t) { return json_text::parse(t).value(); }

// Without a style argument the style stays unset, which is a different state from an empty JSON
// object.
XlsxCell cell(uint32_t c, uint32_t r, std::string src, const char* style = nullptr) {
    XlsxCell x;
    x.c = c;
    x.r = r;
    x.src = std::move(src);
    if (style) x.style = js(style);
    return x;
}

cell_entry plain_at(uint32_t c, uint32_t r) {
    cell_entry e{.col = c, .row = r};
    e.plain = true;
    return e;
}

cell_entry look_at(uint32_t c, uint32_t r, uint32_t look) { return cell_entry{.col = c, .row = r, .look = look}; }

// Takes column then row and swaps them for find. "no cell" means laying made nothing at the
// position; "none" means a cell is there without a look, so the two outcomes can't be confused.
std::string style_at(const cell_table& t, uint32_t c, uint32_t r) {
    const XlsxCell* x = t.find(r, c);
    if (!x) return "no cell";
    return x->look() ? x->look()->text() : "none";
}

TEST(LaySheet, StyleRuns) {
    json_text s = js(R"({"b":true})"), t = js(R"({"fill":"#ff0000"})");
    // The indices come unsorted: 2, 3 and 4 join into one run, and the gap at 5 keeps 6 in a run
    // of its own.
    auto runs = style_runs({{6, s}, {3, s}, {2, s}, {4, s}});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (exchange::Run{2, 4, s}));
    EXPECT_EQ(runs[1], (exchange::Run{6, 6, s}));
    // Neighbours with different styles must not join.
    EXPECT_EQ(style_runs({{2, s}, {3, t}}).size(), 2u);
}

TEST(LaySheet, PlainMarker) {
    PackageSheet rec;
    rec.col_styles = {{1, js(R"({"fill":"#00ff00"})")}, {3, js(R"({"fmt":"0.00"})")}};
    // The first element names the pair type, so the bare braces after it can convert to it.
    for (auto [c, r] : {std::pair{0u, 0u}, {0u, 1u}, {1u, 5u}, {3u, 5u}}) rec.cells.push_back(plain_at(c, r));
    cell_table t({cell(0, 0, "5")});
    exchange::XlsxSheet sheet;
    lay_sheet(rec, t, sheet);
    EXPECT_EQ(style_at(t, 0, 0), R"({"pl":true})");   // holds a value
    EXPECT_EQ(style_at(t, 0, 1), "no cell");           // empty, plain column
    EXPECT_EQ(style_at(t, 1, 5), R"({"pl":true})");   // empty under a filled column
    EXPECT_EQ(style_at(t, 3, 5), "no cell");           // number format only shows nothing
}

TEST(LaySheet, CellStylesKeepTheDateFormat) {
    PackageSheet rec;
    rec.looks = {js(R"({"b":true})"), js(R"({"fmt":"0.00%","b":true})"), js(R"({"cs":"Good"})")};
    // Columns 0 and 1 hold dates and column 3 holds text; column 2 has a look but no value cell.
    rec.cells = {look_at(0, 0, 0), look_at(1, 0, 1), look_at(2, 0, 2), look_at(3, 0, 2)};
    cell_table t({cell(0, 0, "19431", R"({"fmt":"date"})"), cell(1, 0, "19431", R"({"fmt":"date"})"),
                  cell(3, 0, "x")});
    exchange::XlsxSheet sheet;
    lay_sheet(rec, t, sheet);
    // The look has no number format, so the cell's own date format survives beside the bold. In
    // the next column the look brings 0.00%, which replaces the date format.
    EXPECT_EQ(style_at(t, 0, 0), R"({"b":true,"fmt":"date"})");
    EXPECT_EQ(style_at(t, 1, 0), R"({"b":true,"fmt":"0.00%"})");
    // A look holding just a cell style name makes no cell where there was no value; on the
    // existing cell in column 3 it is kept.
    EXPECT_EQ(style_at(t, 2, 0), "no cell");
    EXPECT_EQ(style_at(t, 3, 0), R"({"cs":"Good"})");
}

// Entries of one position join, in any order the readers added them; the
// shared tables are referred to, never copied into the record.
TEST(LaySheet, EntriesJoinByPosition) {
    PackageSheet rec;
    rec.looks = {js(R"({"i":true})")};
    rec.runs = {std::make_shared<const json_text>(js(R"([{"t":"a","b":true}])"))};
    rec.links = {js(R"({"url":"https://example.org"})")};
    rec.notes = {js(R"({"text":"n"})")};
    cell_entry rich = look_at(0, 1, 0);
    rich.rich = 0;
    cell_entry link{.col = 0, .row = 1, .link = 0};
    cell_entry note{.col = 4, .row = 0, .note = 0};
    cell_entry plain_link = plain_at(2, 2);
    plain_link.link = 0;
    cell_entry past{.col = 5, .row = 5, .look = 7, .rich = 9};  // indices past the tables
    // The two entries for column 0, row 1 are kept apart by the note, so joining can't rely on
    // neighbours in the list.
    rec.cells = {rich, note, link, plain_link, past};
    rec.col_styles = {{2, js(R"({"fill":"#00ff00"})")}};
    cell_table t({cell(0, 1, "a", R"({"fmt":"date"})"), cell(2, 2, "x")});
    exchange::XlsxSheet sheet;
    ASSERT_TRUE(lay_sheet(rec, t, sheet));
    EXPECT_EQ(style_at(t, 0, 1),
              R"({"fmt":"date","i":true,"link":{"url":"https://example.org"},"rich":[{"b":true,"t":"a"}]})");
    // A note is enough to make a cell at an empty position, unlike the out-of-range entry at 5,5.
    EXPECT_EQ(style_at(t, 4, 0), R"({"note":{"text":"n"}})");
    EXPECT_EQ(style_at(t, 2, 2), R"({"link":{"url":"https://example.org"},"pl":true})");
    EXPECT_EQ(style_at(t, 5, 5), "no cell");
}

// The stepping find answers as the searching one over walks of every
// stride: short steps, jumps past its few steps, cells made since, the end.
TEST(CellTable, FindsInOrderAsTheSearchDoes) {
    std::vector<XlsxCell> ordered;
    // The column step is 1, 2 or 3 by row, so rows hold six, three or two cells and a walk meets
    // both hits and gaps.
    for (uint32_t r = 0; r < 40; ++r)
        for (uint32_t c = 0; c < 6; c += 1 + r % 3) ordered.push_back(cell(c, r, "v"));
    cell_table t(std::move(ordered));
    t.get_or_make(3, 1).src = "made";
    t.get_or_make(50, 0).src = "past the end";
    for (uint32_t stride : {1u, 2u, 7u, 13u, 61u}) {
        // The position is carried through one walk and starts over with each stride, because every
        // walk begins again at the top.
        size_t at = 0;
        // Covers 52 rows of six columns, past the 40 filled rows, so lookups beyond the ordered
        // cells are compared too.
        for (uint32_t i = 0; i < 52 * 6; i += stride) {
            uint32_t r = i / 6, c = i % 6;
            // Compares pointers: both finds must give the very same cell, or both null.
            EXPECT_EQ(t.find_from(at, r, c), t.find(r, c)) << "stride " << stride << " at " << r << "," << c;
        }
    }
}

// Styles are counted as they are made: one rich text of many cells stops
// the laying at the budget instead of being copied into every cell first.
TEST(LaySheet, StylesStopAtTheBudget) {
    PackageSheet rec;
    rec.runs = {std::make_shared<const json_text>(json_text::array_of({json_text::string(std::string(1000, 'x'))}))};
    for (uint32_t r = 0; r < 400; ++r) {
        cell_entry e{.col = 0, .row = r, .rich = 0};
        rec.cells.push_back(e);
    }
    cell_table t;
    exchange::XlsxSheet sheet;
    // Each style repeats a text of 1,000 characters, so 100 of them would already pass 100,000;
    // laying must stop with fewer than 100 cells made.
    reply_budget budget{0, 100'000};
    EXPECT_FALSE(lay_sheet(rec, t, sheet, &budget));
    EXPECT_GT(budget.used, budget.limit);
    EXPECT_LT(t.size(), 100u);
    // 400 styles of a little over 1,000 characters come to some 400,000, well inside this limit,
    // so every row gets its cell.
    reply_budget wide{0, 1'000'000};
    cell_table u;
    EXPECT_TRUE(lay_sheet(rec, u, sheet, &wide));
    EXPECT_EQ(u.size(), 400u);
}

TEST(LaySheet, MergedBordersMoveToTheAnchor) {
    PackageSheet rec;
    // Rectangles are first column, first row, last column, last row: A1:C3 and F1:F3.
    rec.merges = {{0, 0, 2, 2}, {5, 0, 5, 2}};
    cell_table t({cell(0, 0, "a"), cell(2, 0, "", R"({"borders":{"r":"thin"}})"),
                  cell(5, 0, "", R"({"borders":{"r":"thin","b":"thin"}})"),
                  cell(0, 2, "", R"({"borders":{"b":"thick"}})")});
    exchange::XlsxSheet sheet;
    lay_sheet(rec, t, sheet);
    // The right edge comes from C1 and the bottom edge from A3, the far corners of the merge.
    EXPECT_EQ(style_at(t, 0, 0), R"({"borders":{"b":"thick","r":"thin"}})");
    // One column: only the bottom edge is taken, and F3 has none.
    EXPECT_EQ(style_at(t, 5, 0), R"({"borders":{"r":"thin"}})");
}

TEST(LaySheet, ArrayFormulasAndCopies) {
    PackageSheet rec;
    // The second position has no cell in the table, and an array mark alone must not make one.
    rec.array_cells = {{0, 0}, {9, 9}};
    // A range carries its rectangle, the column and row of its formula cell, and whether it is
    // dynamic.
    rec.array_ranges = {{{0, 0, 0, 3}, 0, 0, true}, {{1, 0, 1, 0}, 1, 0, false}};
    rec.frozen = exchange::Frozen{2, 0};
    rec.hidden = true;
    cell_table t({cell(0, 0, "=SEQUENCE(4)"), cell(1, 0, "7")});
    exchange::XlsxSheet sheet;
    lay_sheet(rec, t, sheet);
    EXPECT_TRUE(t.find(0, 0)->array);
    ASSERT_TRUE(t.find(0, 0)->array_ref);
    EXPECT_TRUE(t.find(0, 0)->array_ref->dynamic);
    // Row 0, column 1 is B1, which holds the value 7 and no formula; the range recorded for it is
    // not attached.
    EXPECT_FALSE(t.find(0, 1)->array_ref);
    EXPECT_EQ(t.find(9, 9), nullptr);
    EXPECT_EQ(sheet.frozen, rec.frozen);
    EXPECT_TRUE(sheet.hidden);
}

TEST(LaySheet, DefaultSizes) {
    PackageOut pkg;
    pkg.sheets.resize(3);
    pkg.sheets[0].name = "Same";
    pkg.sheets[0].default_col_px = 80;
    pkg.sheets[1].name = "Own";
    pkg.sheets[1].default_col_px = 72;
    pkg.sheets[2].name = "None";
    std::vector<exchange::XlsxSheet> sheets(3);
    sheets[0].name = "Same";
    sheets[1].name = "Own";
    sheets[2].name = "None";
    pkg.defaults = exchange::Defaults{};
    pkg.defaults->col_width_px = 80;
    set_default_sizes(sheets, pkg);
    // A width equal to the package default is left unset, as the default already covers it.
    EXPECT_EQ(sheets[0].default_col_px, std::nullopt);
    EXPECT_EQ(sheets[1].default_col_px, 72u);
    // This sheet names no width, so the package's 80 would wrongly apply to it; Excel's usual 64
    // is written out instead.
    EXPECT_EQ(sheets[2].default_col_px, 64u);
    EXPECT_EQ(sheets[2].default_row_px, std::nullopt);
    pkg.defaults.reset();
    // With no package default there is nothing to override, so the 64 set by the first call is
    // cleared again.
    set_default_sizes(sheets, pkg);
    EXPECT_EQ(sheets[1].default_col_px, 72u);
    EXPECT_EQ(sheets[2].default_col_px, std::nullopt);
}

}  // namespace
}  // namespace qiro::xlsx_import
