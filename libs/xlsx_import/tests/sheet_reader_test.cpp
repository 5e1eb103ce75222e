// The sheet part reader on small hand-written sheet parts: sizes, hidden and
// grouped lines, looks, rich text, array formulas, merges, panes, defaults,
// page setup, and what it notes as lost.

#include "xlsx_import/sheet_reader.h"

#include <gtest/gtest.h>

#include "xlsx_import/workbook_results.h"
#include "xlsx_import/looks.h"
#include "zip_maker.h"

namespace qiro::xlsx_import {
namespace {

// Cell format 0 is the default look, 1 is bold, and 2 is bold and tied to the named style Heading
// through xfId. The s and style attributes in the sheets below pick among these three.
const char* styles_part = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>
<borders count="1"><border/></borders>
<cellStyleXfs count="2"><xf fontId="0"/><xf fontId="1"/></cellStyleXfs>
<cellXfs count="3"><xf fontId="0"/><xf fontId="1" applyFont="1"/><xf fontId="1" xfId="1" applyFont="1"/></cellXfs>
<cellStyles count="2"><cellStyle name="Normal" xfId="0" builtinId="0"/><cellStyle name="Heading" xfId="1"/></cellStyles>
</styleSheet>)";

// Shared string 7 has a bold run; the others are plain.
std::string strings_part() {
    // Cells refer to strings by position, so the seven plain items are what puts the rich one at
    // 7.
    std::string s = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    for (int i = 0; i < 7; ++i) s += "<si><t>plain</t></si>";
    return s + "<si><r><rPr><b/></rPr><t>bold</t></r></si></sst>";
}

// The outcome of one read: the sheet's record and the finished list of losses, with lookups that
// give a fixed answer when nothing matches, so a table row can expect absence as easily as a
// value.
struct sheet_run {
    PackageSheet rec;
    std::vector<exchange::LossItem> lost;

    // Gives 0 for a loss that was never noted, so expecting 0 asserts that nothing was reported
    // under that name.
    uint32_t lost_count(std::string_view what) const {
        for (const auto& l : lost)
            if (l.what == what) return l.count;
        return 0;
    }
    std::string lost_detail(std::string_view what) const {
        for (const auto& l : lost)
            if (l.what == what) return l.detail;
        return "none";
    }
    // Describes the first entry at a position. "no entry" means the reader stored nothing there,
    // "plain" that it marked the cell as having the default look, and "no look" that the entry is
    // there for something else, such as rich text, with a look index outside the table.
    std::string look_at(uint32_t col, uint32_t row) const {
        for (const auto& e : rec.cells)
            if (e.col == col && e.row == row) {
                if (e.plain) return "plain";
                return e.look < rec.looks.size() ? rec.looks[e.look].text() : "no look";
            }
        return "no entry";
    }
};

// `raw` is the whole part as written; otherwise `inner` goes inside a worksheet.
sheet_run read(const std::string& inner, bool raw = false) {
    std::string part = raw ? inner
                           : R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                                 inner + "</worksheet>";
    // Builds a whole package in memory, because the sheet reader needs the styles and shared
    // strings that its indices point into.
    zip::testing::maker m;
    m.add("xl/styles.xml", styles_part);
    m.add("xl/sharedStrings.xml", strings_part());
    m.add("xl/worksheets/sheet1.xml", part);
    std::string bytes = m.build();
    auto opened = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(opened.ok());
    // A reference into the opened result, which must therefore outlive all the reading below.
    const zip::package& pkg = opened.value();
    xlsx::LossReport report;
    // The order matters: the palette is made from the styles, and the rich strings need the
    // finished colours to resolve their runs.
    Styles styles = read_styles_part(pkg, report);
    ColourTables colours{read_theme_part(pkg), make_palette(styles)};
    RichStrings rich = read_rich_strings(pkg, colours);
    LookCache looks;
    rich_shares shares(rich);
    sheet_context ctx{pkg, styles, colours, report, looks, rich, &shares};
    sheet_run out;
    // Set before reading, as loss details name the sheet, for example "sortState in Sheet1".
    out.rec.name = "Sheet1";
    read_sheet_part(ctx, "xl/worksheets/sheet1.xml", out.rec);
    // Finished last, since reading the styles and the sheet both add to the report.
    out.lost = xlsx::finish_loss_report(report);
    return out;
}

std::string cols(const std::string& c) { return "<cols>" + c + "</cols>"; }

TEST(SheetReader, Columns) {
    // Here hidden and widths are numbers of columns stored one by one, and run_px is the default
    // width that a long run turns into.
    struct row {
        const char* col;
        size_t hidden, widths;
        std::optional<uint32_t> run_px;
        uint32_t long_hidden;  // the count noted for a long hidden run
    };
    // Columns 3 to 704 are 702 columns and are stored singly; 3 to 705 are 703, so the run is
    // noted as a loss instead. A long run with a width becomes the sheet's default: 9.14 × 7 is
    // 63.98, rounded to 64. A missing max means one column, while a zero or missing min, or a max
    // below min, voids the element. From 16000 to the last column, 16384, there are 385.
    const row table[] = {
        {R"(<col min="1" max="16384" hidden="1"/>)", 0, 0, {}, 16384},
        {R"(<col min="1" max="16384" customWidth="1" width="9.14"/>)", 0, 0, 64, 0},
        {R"(<col min="3" max="704" hidden="1"/>)", 702, 0, {}, 0},
        {R"(<col min="3" max="705" hidden="1"/>)", 0, 0, {}, 703},
        {R"(<col min="5" max="2" hidden="1" customWidth="1" width="3" outlineLevel="1"/>)", 0, 0, {}, 0},
        {R"(<col min="4" hidden="1" customWidth="1" width="3"/>)", 1, 1, {}, 0},
        {R"(<col min="0" max="3" hidden="1"/>)", 0, 0, {}, 0},
        {R"(<col max="3" hidden="1"/>)", 0, 0, {}, 0},
        // Runs are cut at the last column; past it there is nothing.
        {R"(<col min="16000" max="4294967295" hidden="1" customWidth="1" width="2"/>)", 385, 385, {}, 0},
        {R"(<col min="16385" max="16390" hidden="1" customWidth="1" width="2"/>)", 0, 0, {}, 0},
    };
    for (const auto& t : table) {
        auto r = read(cols(t.col));
        EXPECT_EQ(r.rec.hidden_cols.size(), t.hidden) << t.col;
        EXPECT_EQ(r.rec.widths.size(), t.widths) << t.col;
        EXPECT_EQ(r.rec.default_col_px, t.run_px) << t.col;
        EXPECT_EQ(r.lost_count("hidden columns (a run across most of the sheet)"), t.long_hidden) << t.col;
    }
    // Column numbers in the file start at 1, so the last column, 16384, has index 16383.
    auto last = read(cols(R"(<col min="16000" max="4294967295" customWidth="1" width="2"/>)"));
    EXPECT_EQ(last.rec.widths.rbegin()->first, 16383u);
}

TEST(SheetReader, SizesStayWithinExcelsLimits) {
    auto r = read(cols(R"(<col min="2" max="3" customWidth="1" width="1e308"/><col min="5" customWidth="1" width="-4"/>)") +
                  R"(<sheetFormatPr defaultColWidth="1e308" defaultRowHeight="1e308" customHeight="1"/>)"
                  R"(<sheetData><row r="1" ht="1e308" customHeight="1"/><row r="2" ht="15" customHeight="1"/><row r="3" ht="15"/></sheetData>)");
    // Widths stop at Excel's 255 characters, and 255 × 7 is 1785 pixels.
    EXPECT_EQ(r.rec.widths.at(1), 1785);
    // A negative width becomes 0 and is still stored.
    EXPECT_EQ(r.rec.widths.at(4), 0);
    // Heights stop at 409 points; at 96 pixels to 72 points that is 545.33, stored as 545. By the
    // same rule 15 points are 20 pixels.
    EXPECT_EQ(r.rec.heights.at(0), 545);
    EXPECT_EQ(r.rec.heights.at(1), 20);
    EXPECT_EQ(r.rec.heights.at(2), 20);  // fitted, and not the (cut) default
    EXPECT_EQ(r.rec.default_col_px, 1785u);
    EXPECT_EQ(r.rec.default_row_px, 545u);
}

TEST(SheetReader, RepeatedColumnsStayBounded) {
    std::string many;
    // Storing every repeat would make 140.4 million entries for each setting; keyed by column,
    // each container stays at 702.
    for (int i = 0; i < 200'000; ++i) many += R"(<col min="1" max="702" hidden="1" outlineLevel="2" customWidth="1" width="5"/>)";
    auto r = read(cols(many));
    EXPECT_EQ(r.rec.hidden_cols.size(), 702u);
    EXPECT_EQ(r.rec.col_levels.size(), 702u);
    EXPECT_EQ(r.rec.widths.size(), 702u);
}

TEST(SheetReader, Rows) {
    auto r = read(R"(<sheetData>)"
                  R"(<row r="1" hidden="1" outlineLevel="3"/>)"
                  R"(<row r="2" customFormat="1" s="0"><c r="A2" s="0"/></row>)"
                  R"(<row r="3" customFormat="1" s="1"><c r="A3" s="0"/><c r="B3"/></row>)"
                  R"(<row r="4" thickBot="1" ph="1"><c r="A4" s="0"/></row>)"
                  R"(<row r="1048577" hidden="1" ht="20" customHeight="1" outlineLevel="1"/>)"
                  R"(<row hidden="1"/><row r="0" hidden="1"/>)"
                  R"(</sheetData>)");
    // Row 1048577 is one past the last. The two rows after it have no usable number and follow on
    // from it, so they fall outside the sheet as well.
    EXPECT_EQ(r.rec.hidden_rows, (std::set<uint32_t>{0}));
    EXPECT_EQ(r.rec.row_levels, (std::map<uint32_t, uint8_t>{{0, 3}}));
    // The one height in this sheet belongs to the row past the end and goes with it.
    EXPECT_TRUE(r.rec.heights.empty());
    // Row 2 names format 0, the default, which is no style worth recording; row 3's bold is the
    // one kept.
    ASSERT_EQ(r.rec.row_styles.size(), 1u);
    EXPECT_EQ(r.rec.row_styles[0].index, 2u);
    EXPECT_EQ(r.rec.row_styles[0].style.text(), R"({"b":true})");
    // A default cell needs no entry when its row is default too.
    EXPECT_EQ(r.look_at(0, 1), "no entry");
    // Row 3 is bold, so its default cells must be marked plain or the row's style would show
    // through. B3, which names no format at all, is treated the same.
    EXPECT_EQ(r.look_at(0, 2), "plain");
    EXPECT_EQ(r.look_at(1, 2), "plain");
    EXPECT_EQ(r.look_at(0, 3), "no entry");
    // The two attributes stand on one row and are counted separately.
    EXPECT_EQ(r.lost_count("row display settings (thick borders, phonetic text)"), 2u);
}

TEST(SheetReader, CellLooks) {
    // Column C is bold. E1 names the largest 64-bit number as its format and F1 one more than
    // that, which no longer fits, so both ends of the number parsing are tried.
    auto r = read(cols(R"(<col min="3" max="3" style="1"/>)") +
                  R"(<sheetData><row r="1">)"
                  R"(<c r="A1" s="1"/><c r="B1" s="2"/><c r="C1" s="0"/><c r="D1" s="0"/>)"
                  R"(<c r="E1" s="18446744073709551615"/><c r="F1" s="18446744073709551616"/>)"
                  R"(<c r="XFE1" s="1"/><c r="G1" s="1" vm="1"/>)"
                  R"(</row></sheetData>)");
    EXPECT_EQ(r.look_at(0, 0), R"({"b":true})");
    EXPECT_EQ(r.look_at(1, 0), R"({"b":true,"cs":"Heading"})");
    EXPECT_EQ(r.look_at(2, 0), "plain");  // under a styled column
    EXPECT_EQ(r.look_at(3, 0), "no entry");
    EXPECT_EQ(r.look_at(4, 0), "no entry");  // the shared empty look past the end
    EXPECT_EQ(r.look_at(5, 0), "no entry");
    // XFE is one column past the last, XFD, so even a bold cell there is dropped.
    EXPECT_EQ(r.look_at(16384, 0), "no entry");
    // The rich-data mark on G1 costs the cell nothing else: its look is kept and the loss is noted
    // below.
    EXPECT_EQ(r.look_at(6, 0), R"({"b":true})");
    EXPECT_TRUE(r.rec.array_cells.empty());
    EXPECT_TRUE(r.rec.runs.empty());
    EXPECT_EQ(r.rec.looks.size(), 2u);  // each look once, however many cells use it
    EXPECT_EQ(r.lost_count("rich-data cells (pictures or data types in a cell, written back as plain cells)"), 1u);
}

// Heights as the file saved them: with customHeight, and without it (the
// height Excel fitted to wrapped text), unless it is the sheet's default.
TEST(SheetReader, RowHeightsAsSaved) {
    // An empty px expects no stored height, which is different from a height of 0.
    struct row {
        const char* format;  // sheetFormatPr attributes
        const char* row;     // the row's own attributes
        std::optional<double> px;
    };
    // Pixels are points × 4/3: 45 gives 60, and 25.6 gives 34.13, stored as 34. 15.05 gives 20.07,
    // the same 20 pixels as the default, so it is dropped. Where the sheet names no default, even
    // 15 is stored. -5 becomes 0 and 1000 is cut to the limit, but text that is not wholly a
    // finite number, such as 30pt, nan or 1e999, stores nothing.
    const row table[] = {
        {R"(defaultRowHeight="15")", R"(ht="15" customHeight="1")", 20},
        {R"(defaultRowHeight="15")", R"(ht="15")", {}},
        {R"(defaultRowHeight="15")", R"(ht="45")", 60},
        {R"(defaultRowHeight="15")", R"(ht="15.05")", {}},  // the same pixels as the default
        {R"(defaultRowHeight="15")", R"(ht="45" customHeight="0")", 60},
        {R"(defaultRowHeight="12.8")", R"(ht="12.8" customHeight="false")", {}},
        {R"(defaultRowHeight="12.8")", R"(ht="25.6" customHeight="false")", 34},
        {"", R"(ht="15")", 20},
        {R"(defaultRowHeight="15")", R"(ht="-5")", 0},
        {R"(defaultRowHeight="15")", R"(ht="1000")", 545},
        {R"(defaultRowHeight="15")", R"(ht="1e999")", {}},
        {R"(defaultRowHeight="15")", R"(ht="nan")", {}},
        {R"(defaultRowHeight="15")", R"(ht="inf" customHeight="1")", {}},
        {R"(defaultRowHeight="15")", R"(ht="")", {}},
        {R"(defaultRowHeight="15")", R"(ht="30pt")", {}},
    };
    for (const auto& t : table) {
        std::string part = std::string("<sheetFormatPr ") + t.format + "/><sheetData><row r=\"3\" " + t.row +
                           "/></sheetData>";
        auto r = read(part);
        // Row 3 has index 2. The key is looked for first because at() throws when it is missing.
        auto got = r.rec.heights.count(2) ? std::optional<double>(r.rec.heights.at(2)) : std::nullopt;
        EXPECT_EQ(got, t.px) << part;
        // Guards against the height also landing on another row.
        EXPECT_LE(r.rec.heights.size(), 1u) << part;
    }
}

// Widths likewise: one the file saved without customWidth stays unless it
// is the sheet's default width (Excel's 64 px when the sheet names none).
TEST(SheetReader, ColumnWidthsAsSaved) {
    // The same shape as for rows: attributes of the sheet's format, attributes of the column, and
    // the width expected, if one is stored at all.
    struct row {
        const char* format;
        const char* col;
        std::optional<double> px;
    };
    // A width of 20 gives 140 pixels. 9.140625 gives 63.98, rounded to 64, which is Excel's
    // default and is dropped unless customWidth asks for it. Once the sheet's own default is 12,
    // or 84 pixels, the same 64 differs from it and is stored.
    const row table[] = {
        {"", R"(width="20")", 140},
        {"", R"(width="9.140625")", {}},
        {"", R"(width="9.140625" customWidth="1")", 64},
        {R"(defaultColWidth="12")", R"(width="12")", {}},
        {R"(defaultColWidth="12")", R"(width="9.140625")", 64},
        {"", R"(width="-3")", 0},
        {"", R"(width="1e308")", 1785},
        {"", R"(width="wide")", {}},
    };
    for (const auto& t : table) {
        std::string part = std::string("<sheetFormatPr ") + t.format + "/>" +
                           cols(std::string(R"(<col min="2" max="2" )") + t.col + "/>");
        auto r = read(part);
        auto got = r.rec.widths.count(1) ? std::optional<double>(r.rec.widths.at(1)) : std::nullopt;
        EXPECT_EQ(got, t.px) << part;
    }
    // A long run without customWidth at the default sets no default width.
    EXPECT_FALSE(read(cols(R"(<col min="1" max="16384" width="9.140625" style="1"/>)")).rec.default_col_px);
    // A width of 20 differs from Excel's 64 pixels, so over a long run it becomes the sheet's
    // default, with no customWidth needed.
    EXPECT_EQ(read(cols(R"(<col min="1" max="16384" width="20"/>)")).rec.default_col_px, 140u);
}

// Rows and cells written without `r` (as some writers do) are numbered by
// their order, as the values are: a cell follows the one before it in its
// row, the first opens the row, and a row follows the row before it or the
// row its last cell moved the reading to.
TEST(SheetReader, CellsPlacedByPosition) {
    // The first row fills A2, B2, E2 and then F2, which follows E2. The unnumbered row after it is
    // row 3. In row 5, the cell named B7 moves the reading to row 7, so the next cell is C7 and
    // the next row is 8. A row numbered 0 counts as unnumbered and becomes row 9.
    auto r = read(R"(<sheetData>)"
                  R"(<row r="2"><c s="1"/><c s="1" t="s"><v>7</v></c><c r="E2" s="1"/><c s="2"/></row>)"
                  R"(<row ht="30"><c s="1"/><c/><c s="1"/></row>)"
                  R"(<row r="5"><c r="B7" s="1"/><c s="1"/></row>)"
                  R"(<row hidden="1"><c s="1" cm="1"/></row>)"
                  R"(<row r="0"><c s="1"/></row>)"
                  R"(</sheetData>)");
    struct want {
        uint32_t col, row;
        const char* look;
    };
    // Indices start at 0, so 1, 6 stands for B7. The two last positions are A5 and A6, which the
    // jump to row 7 must leave empty.
    const want table[] = {
        {0, 1, R"({"b":true})"}, {1, 1, R"({"b":true})"}, {4, 1, R"({"b":true})"},
        {5, 1, R"({"b":true,"cs":"Heading"})"}, {0, 2, R"({"b":true})"}, {1, 2, "no entry"},
        {2, 2, R"({"b":true})"}, {1, 6, R"({"b":true})"}, {2, 6, R"({"b":true})"},
        {0, 7, R"({"b":true})"}, {0, 8, R"({"b":true})"}, {0, 4, "no entry"}, {0, 5, "no entry"},
    };
    for (const auto& t : table) EXPECT_EQ(r.look_at(t.col, t.row), t.look) << t.col << "," << t.row;
    // 30 points are 40 pixels, stored on row 3, the row that was given no number.
    EXPECT_EQ(r.rec.heights.at(2), 40);
    EXPECT_EQ(r.rec.hidden_rows, (std::set<uint32_t>{7}));
    // The cm attribute marks the cell as an array cell, and the mark has to land at the counted
    // position, A8.
    ASSERT_EQ(r.rec.array_cells.size(), 1u);
    EXPECT_EQ(r.rec.array_cells[0], (position{0, 7}));
    // look_at doesn't tell of rich text, so the entry at B2 is searched for directly.
    bool rich_at_b2 = false;
    for (const auto& e : r.rec.cells)
        if (e.col == 1 && e.row == 1) rich_at_b2 = e.rich != no_entry;
    EXPECT_TRUE(rich_at_b2);
    // A cell past the last column finds no place.
    std::string row = R"(<sheetData><row r="1"><c r="XFD1"/><c s="1"/></row></sheetData>)";
    // XFD1 has no style and leaves no entry, and the styled cell after it would need column 16385.
    EXPECT_EQ(read(row).rec.cells.size(), 0u);
}

TEST(SheetReader, StyledCellsPastAMillion) {
    std::string rows = "<sheetData>";
    // The count stays below 1,048,576, so the remainder never wraps and each cell has a row of its
    // own.
    for (uint32_t i = 1; i <= 1'000'003; ++i) rows += "<row r=\"" + std::to_string(i % 1'048'576) + "\"><c r=\"A" + std::to_string(i % 1'048'576) + "\" s=\"1\"/></row>";
    auto r = read(rows + "</sheetData>");
    // Entries stop at one million; the three cells beyond are counted as lost and not stored.
    EXPECT_EQ(r.rec.cells.size(), 1'000'000u);
    EXPECT_EQ(r.lost_count("styled cells beyond the first million"), 3u);
}

TEST(SheetReader, RichText) {
    // C1 has a blank before its index, D1 points to a plain string and E1 holds the number 7, so
    // these three get no rich text. The cell without a reference follows F1 and is G1.
    auto r = read(R"(<sheetData><row r="1">)"
                  R"(<c r="A1" t="s"><v>7</v></c><c r="B1" t="s" s="1"><v>7</v></c><c r="C1" t="s"><v> 7</v></c>)"
                  R"(<c r="D1" t="s"><v>6</v></c><c r="E1"><v>7</v></c>)"
                  R"(<c r="F1" t="inlineStr"><is><r><rPr><i/></rPr><t>it</t></r></is></c>)"
                  R"(<c t="inlineStr"><is><r><rPr><b/></rPr><t>placed</t></r></is></c>)"
                  R"(</row></sheetData>)");
    // The three are string 7, then the inline texts of F1 and G1, in reading order.
    ASSERT_EQ(r.rec.runs.size(), 3u);  // string 7 once for both of its cells
    ASSERT_EQ(r.rec.cells.size(), 4u);
    EXPECT_EQ(r.rec.cells[3].col, 6u);  // after F1, where the values reader puts it
    EXPECT_EQ(r.rec.cells[3].rich, 2u);
    EXPECT_EQ(r.rec.cells[0].rich, 0u);
    EXPECT_EQ(r.rec.cells[1].rich, 0u);
    // B1's look and its rich text share one entry.
    EXPECT_NE(r.rec.cells[1].look, no_entry);
    EXPECT_EQ(r.rec.cells[2].col, 5u);
    EXPECT_NE(r.rec.runs[1]->text().find("\"i\":true"), std::string::npos);
}

TEST(SheetReader, ArrayFormulas) {
    // C1 names two areas and D1 reaches past the last column, so neither has a range that can be
    // kept. The cm attribute on B1 is what makes its array dynamic.
    auto r = read(R"(<sheetData><row r="1">)"
                  R"(<c r="A1"><f t="array" ref="A1:A3">ROW(1:3)</f><v>1</v></c>)"
                  R"(<c r="B1" cm="1"><f t="array" ref="B1:B4">SEQUENCE(4)</f><v>1</v></c>)"
                  R"(<c r="C1"><f t="array" ref="C1 D1">X</f></c>)"
                  R"(<c r="D1"><f t="array" ref="D1:XFE1">X</f></c>)"
                  R"(<c r="E1"><f t="dataTable" ref="E1:E2"/></c>)"
                  R"(</row></sheetData>)");
    ASSERT_EQ(r.rec.array_ranges.size(), 2u);
    EXPECT_EQ(r.rec.array_ranges[0].range, (exchange::rect{0, 0, 0, 2}));
    EXPECT_FALSE(r.rec.array_ranges[0].dynamic);
    EXPECT_EQ(r.rec.array_ranges[1].range, (exchange::rect{1, 0, 1, 3}));
    EXPECT_TRUE(r.rec.array_ranges[1].dynamic);
    // A1, B1, C1 and D1. The cells whose range was refused are still marked as arrays; the data
    // table in E1 is not.
    EXPECT_EQ(r.rec.array_cells.size(), 4u);  // B1 once for its cm and its formula
    // Counts C1 and D1, whose ranges could not be used.
    EXPECT_EQ(r.lost_count("array formulas QiroSheet cannot keep (written back as ordinary formulas)"), 2u);
    EXPECT_EQ(r.lost_count("what-if data tables"), 1u);
}

TEST(SheetReader, Merges) {
    std::string many;
    // Makes 150,000 merges of two cells, each in its own row, to show that a long list is not cut
    // short.
    for (int i = 1; i <= 150'000; ++i) many += "<mergeCell ref=\"A" + std::to_string(i) + ":B" + std::to_string(i) + "\"/>";
    auto r = read(R"(<mergeCells><mergeCell ref="B3:A1"/><mergeCell ref="A1"/><mergeCell ref="$A$1:B2"/>)"
                  R"(<mergeCell ref="A1:XFE2"/><mergeCell ref="A1:B1048577"/><mergeCell/>)" +
                  many + "</mergeCells>");
    // Of the six references written by hand just one yields a merge. The others are a single cell,
    // one with dollar signs, two that reach past the sheet and one that is missing.
    ASSERT_EQ(r.rec.merges.size(), 150'001u);
    // B3:A1 has its corners the wrong way round and is stored from the top left: columns 0 to 1,
    // rows 0 to 2.
    EXPECT_EQ(r.rec.merges[0], (exchange::rect{0, 0, 1, 2}));
}

TEST(SheetReader, Panes) {
    // The counts tell whether a view that gives no frozen pane was noted as scrolled, noted as
    // split, or passed over in silence.
    struct row {
        const char* view;
        std::optional<exchange::Frozen> frozen;
        uint32_t scrolled, split;
    };
    // Frozen holds rows before columns, so xSplit 2 and ySplit 1 give {1, 2}. A pane without a
    // state counts as split. Fractions are cut, 2.9 to 2, and negatives become 0; a freeze of
    // nothing either way is no freeze and no loss. Huge values stop at 1,048,575 rows and 16,383
    // columns.
    const row table[] = {
        {R"(<sheetView><pane state="frozen" xSplit="2" ySplit="1"/></sheetView>)", exchange::Frozen{1, 2}, 0, 0},
        {R"(<sheetView topLeftCell="A1"><pane state="frozen" xSplit="2" ySplit="1"/></sheetView>)", exchange::Frozen{1, 2}, 0, 0},
        {R"(<sheetView topLeftCell="C5"><pane state="frozen" xSplit="2" ySplit="1"/></sheetView>)", {}, 1, 0},
        {R"(<sheetView><pane state="split" xSplit="2"/></sheetView>)", {}, 0, 1},
        {R"(<sheetView><pane xSplit="2"/></sheetView>)", {}, 0, 1},
        {R"(<sheetView><pane state="frozen" xSplit="2.9" ySplit="-1"/></sheetView>)", exchange::Frozen{0, 2}, 0, 0},
        {R"(<sheetView><pane state="frozen" xSplit="0" ySplit="0"/></sheetView>)", {}, 0, 0},
        // Cut to all lines but the last, so the split can be written back.
        {R"(<sheetView><pane state="frozenSplit" xSplit="1e9" ySplit="1e12"/></sheetView>)", exchange::Frozen{1048575, 16383}, 0, 0},
    };
    for (const auto& t : table) {
        auto r = read(std::string("<sheetViews>") + t.view + "</sheetViews>");
        EXPECT_EQ(r.rec.frozen, t.frozen) << t.view;
        EXPECT_EQ(r.lost_count("frozen panes in a sheet scrolled away from A1"), t.scrolled) << t.view;
        EXPECT_EQ(r.lost_count("split panes"), t.split) << t.view;
    }
}

TEST(SheetReader, DefaultsAndTabColour) {
    auto r = read(R"(<sheetPr><tabColor rgb="ff92d050"/></sheetPr><sheetFormatPr defaultColWidth="8.43" defaultRowHeight="15" customHeight="1"/>)");
    // 8.43 × 7 is 59.01, rounded to 59.
    EXPECT_EQ(r.rec.default_col_px, 59u);
    EXPECT_EQ(r.rec.default_row_px, 20u);
    // The colour is stored in capitals, however the file wrote it.
    EXPECT_EQ(r.rec.tab_color, "FF92D050");
    auto t = read(R"(<sheetPr><tabColor theme="4"/></sheetPr><sheetPr><tabColor theme="5"/></sheetPr><sheetFormatPr defaultRowHeight="15"/>)");
    // Without customHeight the default row height is not taken as a setting of the sheet.
    EXPECT_EQ(t.rec.default_row_px, std::nullopt);
    // A theme colour is not resolved to a fixed one; it is left unset and noted as lost.
    EXPECT_EQ(t.rec.tab_color, std::nullopt);
    EXPECT_EQ(t.lost_count("sheet tab colours (theme colours)"), 2u);
}

TEST(SheetReader, PageSetup) {
    struct row {
        const char* xml;
        bool page;
    };
    // A page is recorded when some setting differs from Excel's defaults, so the usual margins and
    // a scale of 100 give none. The second row lacks the footer margin, and an incomplete set is
    // dropped even though its left margin differs. A fitToWidth of 0 is a setting in its own right
    // and not an absent one.
    const row table[] = {
        {R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)", false},
        {R"(<pageMargins left="1" right="0.7" top="0.75" bottom="0.75" header="0.3"/>)", false},
        {R"(<pageSetup scale="100"/>)", false},
        {R"(<pageSetup paperSize="0"/>)", false},
        {R"(<pageSetup paperSize="300"/>)", false},
        {R"(<pageSetup scale="85"/>)", true},
        {R"(<pageSetup fitToWidth="0"/>)", true},
    };
    for (const auto& t : table) EXPECT_EQ(read(t.xml).rec.page.has_value(), t.page) << t.xml;

    auto r = read(R"(<printOptions gridLines="1" horizontalCentered="true"/>)"
                  R"(<pageMargins left="1" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                  R"(<pageSetup paperSize="9" orientation="landscape" scale="85" fitToWidth="0"/><pageSetup/>)"
                  R"(<headerFooter><oddHeader>&amp;CTom &amp; Jerry</oddHeader><oddFooter>  </oddFooter>)"
                  R"(<evenHeader>a&amp;b</evenHeader></headerFooter>)");
    ASSERT_TRUE(r.rec.page);
    const auto& p = *r.rec.page;
    EXPECT_EQ(p.scale, 85u);  // a later pageSetup without a scale leaves it
    // The later, empty pageSetup clears paper size, orientation and fit, in contrast to the scale.
    EXPECT_EQ(p.paper_size, std::nullopt);
    EXPECT_FALSE(p.landscape);
    EXPECT_EQ(p.fit_width, std::nullopt);
    EXPECT_TRUE(p.print_gridlines);
    EXPECT_TRUE(p.center_h);
    // The order is left, right, top, bottom, header, footer.
    EXPECT_EQ(p.margins, (std::array<double, 6>{1, 0.7, 0.75, 0.75, 0.3, 0.3}));
    // The entities are decoded, while the header's own code &C stays in the text.
    EXPECT_EQ(p.header, "&CTom & Jerry");
    // A footer of blanks counts as no footer.
    EXPECT_EQ(p.footer, std::nullopt);
    EXPECT_EQ(r.lost_count("print settings"), 3u);  // one per text event of the even-page header
}

TEST(SheetReader, Breaks) {
    std::string rows = "<rowBreaks>";
    // Break ids from 1 to 2000 go past most_breaks, so the row list has to be cut.
    for (int i = 1; i <= 2000; ++i) rows += "<brk id=\"" + std::to_string(i) + "\" man=\"1\"/>";
    rows += R"(<brk id="5"/><brk id="0" man="1"/></rowBreaks>)";
    auto r = read(rows + R"(<colBreaks><brk id="3" man="1"/><brk id="16383" man="1"/><brk id="16384" man="1"/></colBreaks>)");
    ASSERT_TRUE(r.rec.page);
    EXPECT_EQ(r.rec.page->row_breaks.size(), most_breaks);
    // 16383 is the last column break kept; 16384 would stand after the last column.
    EXPECT_EQ(r.rec.page->col_breaks, (std::vector<uint32_t>{3, 16383}));
    // Adds up the row breaks over the bound, the two odd entries after them (one without man, one
    // with id 0) and column break 16384.
    EXPECT_EQ(r.lost_count("print settings"), 2000 - most_breaks + 2 + 1);
    // A break outside rowBreaks and colBreaks belongs to neither list and is noted as lost.
    EXPECT_EQ(read(R"(<brk id="3" man="1"/>)").lost_count("print settings"), 1u);
}

TEST(SheetReader, OtherContentAndExtensions) {
    auto r = read(R"(<sheetData/><ignoredErrors><ignoredError sqref="A1"/></ignoredErrors><sortState ref="A1:A2"/>)"
                  R"(<extLst><ext uri="{05C60535-1F16-4FD2-B633-F4F36F0B64E0}"/><ext/><ext uri="{x}"/></extLst>)");
    // An unknown element is counted once, and the ignoredError nested inside is not counted again.
    EXPECT_EQ(r.lost_count("other sheet content"), 2u);
    EXPECT_EQ(r.lost_detail("other sheet content"), "ignoredErrors in Sheet1, sortState in Sheet1");
    // Three extensions are given and two are noted; the first is passed over.
    EXPECT_EQ(r.lost_count("sheet extensions (newer features)"), 2u);
    // The extension without a uri gives an empty name, hence the detail that starts with a blank.
    EXPECT_EQ(r.lost_detail("sheet extensions (newer features)"), " in Sheet1, {x} in Sheet1");
}

TEST(SheetReader, CutPartKeepsWhatWasRead) {
    // The text ends inside an attribute, so it is passed as a raw part; closing the worksheet
    // after it would change what is being tried.
    auto r = read(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                  R"(<cols><col min="2" max="2" customWidth="1" width="10"/></cols><sheetData><row r="1"><c r="A1" s="1"/>)"
                  R"(<c r="B1" s="1"><v>1</v></c></row><mergeCells><mergeCell ref="A1:B2"/><mergeCell ref="C)",
                  true);
    // What was complete before the cut stays: a width of 10 is 70 pixels, both bold cells are
    // there, and the finished merge is kept without the broken one.
    EXPECT_EQ(r.rec.widths.at(1), 70);
    EXPECT_EQ(r.look_at(1, 0), R"({"b":true})");
    EXPECT_EQ(r.rec.merges.size(), 1u);
    EXPECT_EQ(r.lost_count("sheets whose formatting could not be read"), 1u);
    // A part that is merely empty is not reported as unreadable.
    EXPECT_EQ(read("<sheetData/>").lost_count("sheets whose formatting could not be read"), 0u);
}

}  // namespace
}  // namespace qiro::xlsx_import
