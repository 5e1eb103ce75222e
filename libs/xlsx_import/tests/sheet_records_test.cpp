// The keep records of a sheet part on small hand-written parts: the
// automatic filter and its sort, hyperlinks, conditional formats, data
// validations and sheet protection, with what each refuses and counts.

#include "xlsx_import/sheet_records.h"

#include <gtest/gtest.h>

#include "xlsx_import/sheet_reader.h"
#include "xlsx_import/workbook_results.h"
#include "zip_maker.h"

namespace qiro::xlsx_import {
namespace {

// dxf 0 is bold with a red fill; dxf 1 sets nothing the page keeps.
const char* styles_part = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>
<borders count="1"><border/></borders><cellXfs count="1"><xf/></cellXfs>
<dxfs count="2"><dxf><font><b/></font><fill><patternFill><bgColor rgb="FFFF0000"/></patternFill></fill></dxf><dxf/></dxfs>
</styleSheet>)";

// Pairs the record one sheet part was read into with the finished loss list of the same run, so a
// test can check both what was kept and what was counted as dropped. The two helpers turn absence
// into a plain value, which lets tables compare against 0 or "none" without a separate branch.
struct sheet_run {
    PackageSheet rec;
    std::vector<exchange::LossItem> lost;

    // Returns the count of the first entry with this exact text and 0 when there is none, so a 0
    // in a test means the loss was not reported.
    uint32_t lost_count(std::string_view what) const {
        for (const auto& l : lost)
            if (l.what == what) return l.count;
        return 0;
    }
    // The link record of a cell, or "none".
    std::string link_at(uint32_t col, uint32_t row) const {
        std::string out = "none";
        // The loop does not stop at the first match, so if a cell had several records with a link,
        // the last would be returned. The link field is an index into rec.links, with no_entry for
        // cells without one; at() throws on an index past the end instead of reading beyond it.
        for (const auto& e : rec.cells)
            if (e.col == col && e.row == row && e.link != no_entry) out = rec.links.at(e.link).text();
        return out;
    }
};

// Stands for the sheet's relationships: id on the left, target on the right. It is handed to the
// reader directly, so the package built in read() holds no relationships part. The ids differ by
// case where needed (rMail and rMAIL are two entries), and rNowhere, which the link table uses,
// has no entry here, so it acts as a dangling id.
const import::rel_map sheet_rels = {
    {"rWeb", "https://example.org/page"}, {"rTel", "tel:+15550100"},       {"rDrive", "C:\\folder\\book.xlsx"},
    {"rFile", "other.xlsx"},              {"rMail", "mailto:ann@example.org"}, {"rMAIL", "MAILTO:ann@example.org"},
    {"rJs", "javascript://%0aalert(1)"},  {"rJs2", "JavaScript:alert(1)"},   {"rVb", "VBScript://x"},
    {"rData", "data://text/html,hi"},     {"rEmpty", ""},
};

// Runs the sheet reader over a small real package. The inner text is pasted as it stands between
// the worksheet tags, so callers must pass well-formed XML with entities already escaped, and they
// may use the r: prefix because the wrapper binds it. The package holds the styles and the sheet;
// the relationships come from sheet_rels.
sheet_run read(const std::string& inner) {
    std::string part = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
                       inner + "</worksheet>";
    zip::testing::maker m;
    m.add("xl/styles.xml", styles_part);
    m.add("xl/worksheets/sheet1.xml", part);
    std::string bytes = m.build();
    auto opened = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // EXPECT and not ASSERT, since the fatal form returns without a value and so cannot be used in
    // a function that returns one.
    EXPECT_TRUE(opened.ok());
    const zip::package& pkg = opened.value();
    xlsx::LossReport report;
    // The styles come first because the palette in the colour tables is made from them. They write
    // to the same report as the sheet, so a loss found in the styles would also show up in the
    // run's list.
    Styles styles = read_styles_part(pkg, report);
    ColourTables colours{read_theme_part(pkg), make_palette(styles)};
    RichStrings rich;
    LookCache looks;
    rich_shares shares(rich);
    // The context gathers everything set up above, and shares is built on rich, so all of these
    // locals have to stay alive until read_sheet_part has returned.
    sheet_context ctx{pkg, styles, colours, report, looks, rich, &shares, &sheet_rels};
    sheet_run out;
    // The name is set before reading because the reader puts it into the detail of its losses, as
    // in "in Sheet1".
    out.rec.name = "Sheet1";
    read_sheet_part(ctx, "xl/worksheets/sheet1.xml", out.rec);
    // The report is finished only after the sheet has been read, since this turns the collected
    // losses into the list that lost_count searches.
    out.lost = xlsx::finish_loss_report(report);
    return out;
}

std::string rep(char c, size_t n) { return std::string(n, c); }

// ---- The automatic filter

TEST(SheetFilter, RangeColumnsAndRefusals) {
    // One filter and its outcome. An empty range means the whole filter was refused, in which case
    // columns is not checked. The two loss counts are kept apart: one for a filter or part of it
    // not read, one for conditions dropped from a filter whose range stays.
    struct row {
        std::string xml;
        std::optional<exchange::rect> range;
        size_t columns;
        uint32_t filter_losses, condition_losses;
    };
    // Rectangles are first column, first row, last column, last row, counted from 0 with both ends
    // included, so A1:C10 is {0, 0, 2, 9}. A colId counts from the filter's first column: in C1:E9
    // the ids 0 to 2 are valid, and 3 would be F, so that column goes and the range stays. A value
    // list with a date group keeps its plain values and counts one condition loss. Three
    // unsupported columns in one filter also count one. A filterColumn with nothing in it is
    // neither kept nor counted.
    const row rows[] = {
        {R"(<autoFilter ref="A1:C10"/>)", exchange::rect{0, 0, 2, 9}, 0, 0, 0},
        {R"(<autoFilter ref="$A$1:$C$10"/>)", exchange::rect{0, 0, 2, 9}, 0, 0, 0},
        {R"(<autoFilter/>)", std::nullopt, 0, 1, 0},
        {R"(<autoFilter ref="A1:B2 C3"/>)", std::nullopt, 0, 1, 0},
        {R"(<autoFilter ref="A1:XFE10"/>)", std::nullopt, 0, 1, 0},          // past the last column
        {R"(<autoFilter ref="A1:A1048577"/>)", std::nullopt, 0, 1, 0},       // past the last row
        {R"(<autoFilter ref="C1:E9"><filterColumn colId="3"><filters><filter val="x"/></filters></filterColumn></autoFilter>)",
         exchange::rect{2, 0, 4, 8}, 0, 0, 1},
        {R"(<autoFilter ref="C1:E9"><filterColumn colId="-1"><filters><filter val="x"/></filters></filterColumn></autoFilter>)",
         exchange::rect{2, 0, 4, 8}, 0, 0, 1},
        {R"(<autoFilter ref="A1:C9"><filterColumn colId="0"><top10 val="3"/></filterColumn></autoFilter>)",
         exchange::rect{0, 0, 2, 8}, 0, 0, 1},
        {R"(<autoFilter ref="A1:C9"><filterColumn colId="0"><filters><filter val="1"/><dateGroupItem year="2020" dateTimeGrouping="year"/></filters></filterColumn></autoFilter>)",
         exchange::rect{0, 0, 2, 8}, 1, 0, 1},
        {R"(<autoFilter ref="A1:C9"><filterColumn colId="1"><dynamicFilter type="today"/></filterColumn><filterColumn colId="2"><colorFilter dxfId="0"/></filterColumn><filterColumn colId="0"><iconFilter iconSet="3Arrows"/></filterColumn></autoFilter>)",
         exchange::rect{0, 0, 2, 8}, 0, 0, 1},
        {R"(<autoFilter ref="A1:C9"><filterColumn colId="0"/></autoFilter>)", exchange::rect{0, 0, 2, 8}, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.xml);
        auto run = read(r.xml);
        // Fatal, because the checks below dereference the range and the filter. A failure here
        // ends the test, so the later rows do not run.
        ASSERT_EQ(run.rec.autofilter.has_value(), r.range.has_value());
        if (r.range) {
            EXPECT_EQ(run.rec.autofilter->range, *r.range);
            EXPECT_EQ(run.rec.autofilter->columns.size(), r.columns);
            // None of these rows has a sortState, so a sort here would have been made up by the
            // reader.
            EXPECT_FALSE(run.rec.autofilter->sort);
        }
        EXPECT_EQ(run.lost_count(filter_loss), r.filter_losses);
        EXPECT_EQ(run.lost_count(filter_condition_loss), r.condition_losses);
    }
}

TEST(SheetFilter, ColumnConditions) {
    // Four columns, one for each way a condition can be partly usable. The colIds are given as 1,
    // 0, 2, 3 to show that the columns are kept in the order of the file and not sorted.
    auto run = read(R"(<autoFilter ref="C1:F20">)"
                    R"(<filterColumn colId="1"><filters blank="1"/></filterColumn>)"
                    R"(<filterColumn colId="0"><filters><filter val="a &amp; b"/><filter/><filter val="7"/></filters></filterColumn>)"
                    R"(<filterColumn colId="2"><customFilters><customFilter operator="greaterThan" val="10"/>)"
                    R"(<customFilter val="x*"/><customFilter operator="lessThan" val="30"/></customFilters></filterColumn>)"
                    R"(<filterColumn colId="3"><customFilters and="1"><customFilter operator="bigger" val="1"/>)"
                    R"(<customFilter operator="notEqual"/><customFilter operator="notEqual" val=""/></customFilters></filterColumn>)"
                    R"(</autoFilter>)");
    ASSERT_TRUE(run.rec.autofilter);
    const auto& cols = run.rec.autofilter->columns;
    // Fatal, because the checks below index up to cols[3].
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(cols[0].col, 3u);  // column D: colId 1 from C
    EXPECT_TRUE(cols[0].blanks);
    EXPECT_TRUE(cols[0].list.empty());
    // The entity is decoded, and the filter element without a val adds nothing to the list instead
    // of adding an empty text.
    EXPECT_EQ(cols[1].list, (std::vector<std::string>{"a & b", "7"}));
    EXPECT_FALSE(cols[1].blanks);
    // Three comparisons keep the first two; an absent `and` joins by or.
    EXPECT_EQ(cols[2].custom, (std::vector<exchange::text_pair>{{"greaterThan", "10"}, {"equal", "x*"}}));
    EXPECT_TRUE(cols[2].or_);
    // Of the three comparisons only the last survives: "bigger" is not a known operator, and the
    // first notEqual has no val. A val that is present but empty is a real comparison, so missing
    // and empty must not be treated alike.
    EXPECT_EQ(cols[3].custom, (std::vector<exchange::text_pair>{{"notEqual", ""}}));
    EXPECT_FALSE(cols[3].or_);
    EXPECT_EQ(run.lost_count(filter_condition_loss), 1u);  // once for the whole filter
}

TEST(SheetFilter, ValuesPastTheLimitKeepTheRange) {
    std::string many;
    // The loop runs to i == most_filter_values, which makes one value more than the limit. All
    // values are different numbers, so the count cannot shrink by duplicates being merged.
    for (size_t i = 0; i <= most_filter_values; ++i) many += "<filter val=\"" + std::to_string(i) + "\"/>";
    auto run = read(R"(<autoFilter ref="A1:A20000"><filterColumn colId="0"><filters>)" + many +
                    "</filters></filterColumn></autoFilter>");
    ASSERT_TRUE(run.rec.autofilter);
    EXPECT_EQ(run.rec.autofilter->range, (exchange::rect{0, 0, 0, 19999}));
    ASSERT_EQ(run.rec.autofilter->columns.size(), 1u);
    // The list is cut at the limit and the column stays, unlike a sort with too many conditions,
    // which is dropped whole.
    EXPECT_EQ(run.rec.autofilter->columns[0].list.size(), most_filter_values);
    EXPECT_EQ(run.lost_count(filter_condition_loss), 1u);
}

TEST(SheetFilter, Sorts) {
    // A sort inside the filter A1:C10, whether it is kept, and how many condition losses it costs.
    struct row {
        std::string sort;
        bool kept;
        uint32_t losses;
    };
    // A sort is kept whole or not at all. Its range must lie within the filter, so A2:D10 fails
    // because D is outside A1:C10. Each condition must cover one column over exactly the rows of
    // the sort: B2:B10 fits A2:C10, while B3:B10 starts a row late. Sorting by columns, by stroke,
    // by cell colour or by a custom list is refused, but the default spelled out, as sortMethod
    // "none" or sortBy "value", is accepted.
    const row rows[] = {
        {R"(<sortState ref="A2:C10"><sortCondition descending="1" ref="B2:B10"/><sortCondition ref="A2:A10"/></sortState>)", true, 0},
        {R"(<sortState ref="A2:C10" sortMethod="none"><sortCondition sortBy="value" ref="B2:B10"/></sortState>)", true, 0},
        {R"(<sortState ref="A2:C10"/>)", false, 0},  // no condition: dropped without a note
        {R"(<sortState ref="A2:C10" columnSort="1"><sortCondition ref="B2:B10"/></sortState>)", false, 1},
        {R"(<sortState ref="A2:C10" sortMethod="stroke"><sortCondition ref="B2:B10"/></sortState>)", false, 1},
        {R"(<sortState ref="A2:D10"><sortCondition ref="B2:B10"/></sortState>)", false, 1},    // not within the filter
        {R"(<sortState ref="A2:XFE10"><sortCondition ref="B2:B10"/></sortState>)", false, 1},  // past the edge
        {R"(<sortState><sortCondition ref="B2:B10"/></sortState>)", false, 1},
        {R"(<sortState ref="A2:C10"><sortCondition ref="A2:B10"/></sortState>)", false, 1},  // two columns
        {R"(<sortState ref="A2:C10"><sortCondition ref="B3:B10"/></sortState>)", false, 1},  // other rows
        {R"(<sortState ref="A2:C10"><sortCondition sortBy="cellColor" ref="B2:B10"/></sortState>)", false, 1},
        {R"(<sortState ref="A2:C10"><sortCondition customList="a,b" ref="B2:B10"/></sortState>)", false, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sort);
        auto run = read(R"(<autoFilter ref="A1:C10">)" + r.sort + "</autoFilter>");
        ASSERT_TRUE(run.rec.autofilter);
        // The filter keeps its range whatever becomes of the sort.
        EXPECT_EQ(run.rec.autofilter->range, (exchange::rect{0, 0, 2, 9}));
        EXPECT_EQ(run.rec.autofilter->sort.has_value(), r.kept);
        EXPECT_EQ(run.lost_count(filter_condition_loss), r.losses);
    }
    auto run = read(R"(<autoFilter ref="A1:C10"><sortState ref="A2:C10" caseSensitive="1">)"
                    R"(<sortCondition descending="1" ref="B2:B10"/><sortCondition ref="A2:A10"/></sortState></autoFilter>)");
    const auto& s = *run.rec.autofilter->sort;
    // A2:C10 starts in the second row, hence row 1 counted from 0.
    EXPECT_EQ(s.range, (exchange::rect{0, 1, 2, 9}));
    EXPECT_TRUE(s.case_sensitive);
    // Each condition is a column and whether it descends: B descending, then A ascending. The
    // order of the file is the order of precedence between the sort keys, so it must not change.
    EXPECT_EQ(s.conditions, (std::vector<exchange::SortCondition>{{1, true}, {0, false}}));
    std::string conditions;
    // Each of the 65 conditions would be accepted alone. Together they are too many, and the sort
    // is dropped instead of cut, since a sort on part of its keys would give another order.
    for (int i = 0; i < 65; ++i) conditions += R"(<sortCondition ref="A2:A10"/>)";
    EXPECT_FALSE(read(R"(<autoFilter ref="A1:C10"><sortState ref="A2:C10">)" + conditions + "</sortState></autoFilter>")
                     .rec.autofilter->sort);
}

TEST(SheetFilter, RowsUnderAFilterLeaveTheHiddenRows) {
    // Rows 1, 3, 10 and 12 are hidden, which is 0, 2, 9 and 11 counted from 0. The sheet data
    // stands before the filter, so the rows are already marked hidden by the time the filter is
    // read.
    const std::string rows = R"(<sheetData><row r="1" hidden="1"/><row r="3" hidden="1"/><row r="10" hidden="1"/><row r="12" hidden="1"/></sheetData>)";
    auto with_column = read(rows + R"(<autoFilter ref="A1:C10"><filterColumn colId="0"><filters><filter val="1"/></filters></filterColumn></autoFilter>)");
    // With a condition on a column, the rows below the filter's header no longer count as hidden
    // by hand: of the range's rows 0 to 9, the hidden 2 and 9 go. Row 0 is the header and row 11
    // lies outside the range, so both stay.
    EXPECT_EQ(with_column.rec.hidden_rows, (std::set<uint32_t>{0, 11}));
    auto without = read(rows + R"(<autoFilter ref="A1:C10"/>)");
    // A filter without a column condition hides nothing, so all four rows stay hidden.
    EXPECT_EQ(without.rec.hidden_rows, (std::set<uint32_t>{0, 2, 9, 11}));
}

TEST(SheetFilter, FilterDatabaseNameOfAFilteredSheet) {
    // Two sheets, each with the built-in filter name, and only the first with a filter record of
    // its own.
    std::vector<PackageSheet> sheets(2);
    sheets[0].name = "Filtered";
    // An empty filter is enough. The range in the name is not the one in this record, yet no loss
    // is counted for it, so what matters is that the sheet has a filter at all.
    sheets[0].autofilter = exchange::AutoFilter{};
    sheets[1].name = "Plain";
    std::vector<defined_name_entry> names = {{true, 0, "_xlnm._FilterDatabase", "Filtered!$A$1:$C$9"},
                                             {true, 1, "_xlnm._FilterDatabase", "Plain!$A$1:$C$9"}};
    xlsx::LossReport report;
    // The name on the filtered sheet is not a loss, since the filter itself is already kept. The
    // one on the plain sheet has no such record behind it and is the single loss counted below.
    keep_defined_names(names, 2, sheets, 0, report);
    auto lost = xlsx::finish_loss_report(report);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].what, "filter ranges and other built-in names");
    EXPECT_EQ(lost[0].count, 1u);
}

// ---- Hyperlinks

TEST(SheetLinks, TargetsAndLimits) {
    struct row {
        std::string attrs;
        std::string link;  // the record of A1, or "none" when refused
    };
    // One tooltip at the longest accepted length and one a character over it.
    const std::string tip255 = rep('t', 255), tip256 = rep('t', 256);
    // A relationship target and a location are joined with '#'. The limit of 2079 holds for the
    // joined text: the address of rWeb has 24 characters and '#' is one more, so 2054 are left for
    // the location. An id that leads nowhere or to an empty target falls back to the location, and
    // without one the link is refused. A tooltip that is too long costs the whole link, while an
    // empty one is just left out. The corners of ref may come in either order: CV is column 100,
    // so CV100:A1 is 100 by 100 cells.
    const row rows[] = {
        {R"(ref="A1" r:id="rWeb" location="Other!A1")", R"({"url":"https://example.org/page#Other!A1"})"},
        {R"(ref="A1" r:id="rWeb")", R"({"url":"https://example.org/page"})"},
        {R"(ref="A1" location="'Q1 Sales'!B2")", R"({"loc":"'Q1 Sales'!B2"})"},
        {R"(ref="A1" location="")", "none"},
        {R"(ref="A1" r:id="rTel")", "none"},
        {R"(ref="A1" r:id="rDrive")", R"({"url":"C:\\folder\\book.xlsx"})"},
        {R"(ref="A1" r:id="rFile")", R"({"url":"other.xlsx"})"},
        {R"(ref="A1" r:id="rMail")", R"({"url":"mailto:ann@example.org"})"},
        {R"(ref="A1" r:id="rMAIL")", "none"},
        {R"(ref="A1" r:id="rJs")", "none"},
        {R"(ref="A1" r:id="rJs2")", "none"},
        {R"(ref="A1" r:id="rVb")", "none"},
        {R"(ref="A1" r:id="rData")", "none"},
        {R"(ref="A1" r:id="rNowhere")", "none"},
        {R"(ref="A1" r:id="rNowhere" location="Named")", R"({"loc":"Named"})"},
        {R"(ref="A1" r:id="rEmpty" location="Named")", R"({"loc":"Named"})"},
        {R"(ref="A1" location="Named" tooltip=")" + tip255 + "\"", R"({"loc":"Named","tip":")" + tip255 + "\"}"},
        {R"(ref="A1" location="Named" tooltip=")" + tip256 + "\"", "none"},
        {R"(ref="A1" location="Named" tooltip="")", R"({"loc":"Named"})"},
        {R"(ref="A1" location=")" + rep('x', 2079) + "\"", R"({"loc":")" + rep('x', 2079) + "\"}"},
        {R"(ref="A1" location=")" + rep('x', 2080) + "\"", "none"},
        {R"(ref="A1" r:id="rWeb" location=")" + rep('x', 2079 - 25) + "\"", R"({"url":"https://example.org/page#)" + rep('x', 2079 - 25) + "\"}"},
        {R"(ref="A1" r:id="rWeb" location=")" + rep('x', 2080 - 25) + "\"", "none"},
        {R"(ref="$A$1" location="N")", R"({"loc":"N"})"},
        {R"(ref="A1:A1:A1" location="N")", "none"},
        {R"(location="N")", "none"},
        {R"(ref="CV100:A1" location="N")", R"({"loc":"N"})"},  // 10,000 cells
        {R"(ref="A1:CW100" location="N")", "none"},            // 10,100 cells
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.attrs);
        auto run = read("<hyperlinks><hyperlink " + r.attrs + "/></hyperlinks>");
        // Every accepted ref in the table covers A1, so looking at that one cell is enough.
        EXPECT_EQ(run.link_at(0, 0), r.link);
        // A refusal is counted exactly once, and a link that is kept costs nothing, even if its
        // relationship id was not found and only the location was used.
        EXPECT_EQ(run.lost_count(link_loss), r.link == "none" ? 1u : 0u);
    }
    // A link reaching past the sheet's edge is not kept.
    EXPECT_EQ(read(R"(<hyperlinks><hyperlink ref="XFD1:XFE1" location="N"/></hyperlinks>)").lost_count(link_loss), 1u);
    // A1048576 is the last row, so this range starts on the sheet and ends one row below it; the
    // whole link goes, not only the part outside.
    EXPECT_EQ(read(R"(<hyperlinks><hyperlink ref="A1048576:A1048577" location="N"/></hyperlinks>)").lost_count(link_loss), 1u);
}

TEST(SheetLinks, ScriptSchemesInAnyDisguise) {
    // The check ignores case and sees through a tab inside the scheme and a space before it,
    // because URL parsers in browsers drop those as well and would still run the script. The
    // slashes after the colon make no difference.
    for (std::string_view t : {"javascript:x", "JAVASCRIPT://x", "java\tscript://x", " javascript://x",
                               "vbscript://x", "VbScript:x", "data:text/html,x", "DATA://x"})
        EXPECT_TRUE(is_script_target(t)) << t;
    // The scheme must be the whole start of the target, up to the colon. The same words in a host
    // name, an address, a file name or a folder are ordinary text.
    for (std::string_view t : {"https://javascript.example", "mailto:javascript@example.org", "datafile.xlsx",
                               "C:\\data\\book.xlsx", "file:///tmp/x"})
        EXPECT_FALSE(is_script_target(t)) << t;
}

TEST(SheetLinks, EachCellNamesOneRecord) {
    // Only A1 has a cell element. The other three cells of A1:B2 occur just in the link's range,
    // and they must get their link too.
    auto run = read(R"(<sheetData><row r="1"><c r="A1"/></row></sheetData><hyperlinks>)"
                    R"(<hyperlink ref="A1:B2" location="First"/><hyperlink ref="B2" location="Second"/></hyperlinks>)");
    // One record per link, shared by all cells in its range: the first is not repeated for each of
    // its cells.
    EXPECT_EQ(run.rec.links.size(), 2u);
    EXPECT_EQ(run.link_at(0, 0), R"({"loc":"First"})");
    EXPECT_EQ(run.link_at(1, 0), R"({"loc":"First"})");
    EXPECT_EQ(run.link_at(0, 1), R"({"loc":"First"})");
    EXPECT_EQ(run.link_at(1, 1), R"({"loc":"Second"})");  // a later link replaces an earlier one
    EXPECT_EQ(run.link_at(2, 0), "none");

    // Past the cap of linked cells the rest are counted, not held.
    PackageSheet rec;
    // Both counters belong to the caller and carry over from call to call, which is what makes the
    // cap hold for the whole sheet and not for each link.
    uint32_t linked = 0, excess = 0;
    // Columns 0 to 2 and rows 0 to 2, so nine cells, against a cap of five.
    hyperlink_read link{xlsx::Rect{0, 0, 2, 2}, exchange::json_text::object()};
    place_link(rec, link, 5, linked, excess);
    place_link(rec, link, 5, linked, excess);
    EXPECT_EQ(rec.cells.size(), 5u);
    // The second call places no cell and adds no record either, so a link that comes after the cap
    // leaves nothing behind.
    EXPECT_EQ(rec.links.size(), 1u);
    EXPECT_EQ(linked, 5u);
    // The first call places 5 cells and counts 4; the second counts all 9, giving 13. Cells that
    // already have a link are counted as well once the cap is reached.
    EXPECT_EQ(excess, 13u);
    EXPECT_EQ(rec.cells.back().col, 1u);
    EXPECT_EQ(rec.cells.back().row, 1u);
}

TEST(SheetLinks, LossesAreTalliedOncePerSheet) {
    // A filter without a range, a link with a refused scheme and a link without any target: three
    // losses of two kinds.
    auto run = read(R"(<autoFilter/><hyperlinks><hyperlink ref="A1" r:id="rTel"/><hyperlink ref="A2"/></hyperlinks>)");
    EXPECT_EQ(run.lost_count(link_loss), 2u);
    EXPECT_EQ(run.lost_count(filter_loss), 1u);
    // The sheet is named once in the detail although two links were lost, because the counts are
    // summed for the sheet before they reach the report.
    for (const auto& l : run.lost)
        if (l.what == link_loss || l.what == filter_loss) EXPECT_EQ(l.detail, "in Sheet1");
}

// ---- Conditional formats

std::string cf(const std::string& sqref, const std::string& rules) {
    // Wraps rules in one formatting block. Both texts go in unescaped, so a formula with '<' or
    // '&' must be passed as entities.
    return "<conditionalFormatting sqref=\"" + sqref + "\">" + rules + "</conditionalFormatting>";
}

TEST(SheetRules, WhatIsKept) {
    // One rule and whether it is kept; there is no third outcome, since a rule is either held
    // whole or counted as lost.
    struct row {
        std::string rule;
        bool kept;
    };
    // A missing rank is fine, but a given one must be 1 to 1000, or at most 100 as a percentage.
    // The operator decides the number of formulas: "between" needs two, "equal" exactly one. A
    // colour scale needs as many colours as points, and an icon set as many points as its name
    // says, three when no name is given. Numbers must parse from the first character, so " 1"
    // fails while "INF" passes. White space alone is no formula. A colour that cannot be resolved,
    // such as theme 99, costs the rule.
    const row rows[] = {
        {R"(<cfRule type="top10" priority="1"/>)", true},
        {R"(<cfRule type="top10" rank="0"/>)", false},
        {R"(<cfRule type="top10" rank="150" percent="1"/>)", false},
        {R"(<cfRule type="top10" rank="100" percent="1"/>)", true},
        {R"(<cfRule type="top10" rank="1000"/>)", true},
        {R"(<cfRule type="top10" rank="1001"/>)", false},
        {R"(<cfRule type="cellIs"><formula>1</formula></cfRule>)", false},
        {R"(<cfRule type="cellIs" operator="between"><formula>1</formula></cfRule>)", false},
        {R"(<cfRule type="cellIs" operator="between"><formula>1</formula><formula>2</formula></cfRule>)", true},
        {R"(<cfRule type="cellIs" operator="equal"><formula>1</formula><formula>2</formula></cfRule>)", false},
        {R"(<cfRule type="cellIs" operator="bigger"><formula>1</formula></cfRule>)", false},
        {R"(<cfRule type="aboveAverage" aboveAverage="0" stdDev="2"/>)", true},
        {R"(<cfRule type="aboveAverage" stdDev="4"/>)", false},
        {R"(<cfRule type="aboveAverage" stdDev="1" equalAverage="1"/>)", false},
        {R"(<cfRule type="containsText" text=")" + rep('a', 255) + R"("><formula>1</formula></cfRule>)", true},
        {R"(<cfRule type="containsText" text=")" + rep('a', 256) + R"("/>)", false},
        {R"(<cfRule type="beginsWith" text=""/>)", false},
        {R"(<cfRule type="endsWith"/>)", false},
        {R"(<cfRule type="timePeriod" timePeriod="last7Days"><formula>1</formula></cfRule>)", true},
        {R"(<cfRule type="timePeriod" timePeriod="last8Days"/>)", false},
        {R"(<cfRule type="timePeriod"/>)", false},
        {R"(<cfRule type="colorScale"><colorScale><cfvo type="min"/><cfvo type="percentile" val="50"/><cfvo type="max"/><color rgb="FF000000"/><color rgb="FFFFFFFF"/><color rgb="FF00FF00"/></colorScale></cfRule>)", true},
        {R"(<cfRule type="colorScale"><colorScale><cfvo type="min"/><cfvo type="percentile" val="50"/><cfvo type="max"/><color rgb="FF000000"/><color rgb="FFFFFFFF"/></colorScale></cfRule>)", false},
        {R"(<cfRule type="colorScale"><colorScale><cfvo type="percentile" val="abc"/><cfvo type="max"/><color rgb="FF000000"/><color rgb="FFFFFFFF"/></colorScale></cfRule>)", false},
        {R"(<cfRule type="colorScale"><colorScale><cfvo type="formula" val=""/><cfvo type="max"/><color rgb="FF000000"/><color rgb="FFFFFFFF"/></colorScale></cfRule>)", false},
        {R"(<cfRule type="colorScale"><colorScale><cfvo type="num" val=" 1"/><cfvo type="max"/><color rgb="FF000000"/><color rgb="FFFFFFFF"/></colorScale></cfRule>)", false},
        {R"(<cfRule type="colorScale"><colorScale><cfvo type="num" val="-1.5e3"/><cfvo type="num" val="INF"/><color rgb="FF000000"/><color indexed="2"/></colorScale></cfRule>)", true},
        {R"(<cfRule type="colorScale"><colorScale><cfvo type="num" val="1"/><cfvo type="max"/><color rgb="FF000000"/><color theme="99"/></colorScale></cfRule>)", false},
        {R"(<cfRule type="dataBar"><dataBar><cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule>)", true},
        {R"(<cfRule type="dataBar"><dataBar><cfvo type="autoMin"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule>)", false},
        {R"(<cfRule type="dataBar"><dataBar><cfvo type="min"/><cfvo type="max"/></dataBar></cfRule>)", false},
        {R"(<cfRule type="iconSet"><iconSet><cfvo type="percent" val="0"/><cfvo type="percent" val="33"/><cfvo type="percent" val="67"/></iconSet></cfRule>)", true},
        {R"(<cfRule type="iconSet"><iconSet><cfvo type="percent" val="0"/><cfvo type="percent" val="50"/></iconSet></cfRule>)", false},
        {R"(<cfRule type="iconSet"><iconSet iconSet="5Quarters"><cfvo type="percent" val="0"/><cfvo type="percent" val="25"/><cfvo type="percent" val="50"/><cfvo type="percent" val="75"/></iconSet></cfRule>)", false},
        {R"(<cfRule type="iconSet"><iconSet iconSet="3Hearts"><cfvo type="percent" val="0"/><cfvo type="percent" val="33"/><cfvo type="percent" val="67"/></iconSet></cfRule>)", false},
        {R"(<cfRule type="iconSet"/>)", false},
        {R"(<cfRule type="expression"><formula>  A1&gt;0  </formula></cfRule>)", true},
        {R"(<cfRule type="expression"><formula>   </formula></cfRule>)", false},
        {R"(<cfRule type="expression"/>)", false},
        {R"(<cfRule type="duplicateValues"/>)", true},
        {R"(<cfRule type="containsBlanks"><formula>LEN(TRIM(A1))=0</formula></cfRule>)", true},
        {R"(<cfRule type="sparkle"/>)", false},
        {R"(<cfRule/>)", false},
        {R"(<cfRule type="uniqueValues"><formula>1</formula><formula>2</formula><formula>3</formula><formula>4</formula></cfRule>)", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rule);
        // The range is valid in every run, so the outcome depends on the rule alone.
        auto run = read(cf("A1:B5", r.rule));
        EXPECT_EQ(run.rec.conditional.size(), r.kept ? 1u : 0u);
        EXPECT_EQ(run.lost_count(rule_loss), r.kept ? 0u : 1u);
    }
}

TEST(SheetRules, RangesOfTheFormatting) {
    // Missing, empty, unreadable and off-sheet ranges. In the last one A1 is fine and B1048577 is
    // a row too far: one bad range refuses the list, since a rule on part of its cells would not
    // be the same rule.
    for (std::string wrapper : {R"(<conditionalFormatting>)", R"(<conditionalFormatting sqref="">)",
                                R"(<conditionalFormatting sqref="A1:?">)", R"(<conditionalFormatting sqref="A1:XFE2">)",
                                R"(<conditionalFormatting sqref="A1 B1048577">)"}) {
        SCOPED_TRACE(wrapper);
        auto run = read(wrapper + R"(<cfRule type="duplicateValues"/></conditionalFormatting>)");
        EXPECT_TRUE(run.rec.conditional.empty());
        // What is counted is the rule inside and not the block around it.
        EXPECT_EQ(run.lost_count(rule_loss), 1u);
    }
    // A rule after the formatting ended has no ranges either.
    auto after = read(cf("A1", "") + R"(<cfRule type="duplicateValues"/>)");
    // The block ended with valid ranges, so this shows that they are cleared at its end and do not
    // leak to a rule that follows.
    EXPECT_EQ(after.lost_count(rule_loss), 1u);
    auto run = read(cf("A1:A10 $C$3:D4", R"(<cfRule type="duplicateValues"/>)"));
    ASSERT_EQ(run.rec.conditional.size(), 1u);
    // Ranges are split at spaces and '$' signs are ignored: A1:A10 is column 0, rows 0 to 9, and
    // $C$3:D4 is columns 2 to 3, rows 2 to 3.
    EXPECT_EQ(run.rec.conditional[0].ranges, (std::vector<exchange::rect>{{0, 0, 0, 9}, {2, 2, 3, 3}}));
}

TEST(SheetRules, FieldsOfKeptRules) {
    // Five blocks whose priorities are 3, 2, 1, 4, 5. The kept rules are sorted by priority, so
    // the checks below find C1 at index 0, B1 at 1 and A1 at 2.
    auto run = read(cf("A1", R"(<cfRule type="top10" priority="3" bottom="1" dxfId="0" stopIfTrue="1"/>)") +
                    cf("B1", R"(<cfRule type="aboveAverage" priority="2" aboveAverage="false" stdDev="2" dxfId="1"/>)") +
                    cf("C1", R"(<cfRule type="iconSet" priority="1"><iconSet showValue="0" reverse="1"><cfvo type="percent" val="0"/><cfvo type="num" val="5" gte="0"/><cfvo type="formula" val="$A$1"/></iconSet></cfRule>)") +
                    cf("D1", R"(<cfRule type="dataBar" priority="4" dxfId="0"><dataBar showValue="0"><cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule>)") +
                    cf("E1", R"(<cfRule type="cellIs" operator="between" priority="5" dxfId="9"><formula>1</formula><formula>A&amp;B</formula></cfRule>)"));
    const auto& r = run.rec.conditional;
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].kind, "iconSet");
    // The set's name is held in operator_. The rule gives none, so the default is filled in.
    EXPECT_EQ(r[0].operator_, "3TrafficLights1");
    EXPECT_EQ(r[0].points, (std::vector<exchange::text_pair>{{"percent", "0"}, {"num", "5"}, {"formula", "$A$1"}}));
    // Only gte="0" makes a point strict; without the attribute, reaching the value is enough. The
    // list runs parallel to points, one entry for each, so the two must grow and be capped
    // together.
    EXPECT_EQ(r[0].strict, (std::vector<bool>{false, true, false}));
    // Stored the other way round from the file: showValue="0" becomes true here.
    EXPECT_TRUE(r[0].hide_value);
    EXPECT_TRUE(r[0].reverse);
    EXPECT_EQ(r[1].kind, "aboveAverage");
    EXPECT_TRUE(r[1].below);
    EXPECT_EQ(r[1].std_dev, 2u);
    EXPECT_FALSE(r[1].look);  // a differential format with nothing kept
    EXPECT_EQ(r[2].kind, "top10");
    // The rule has no rank, and 10 is filled in.
    EXPECT_EQ(r[2].rank, 10u);
    EXPECT_TRUE(r[2].bottom);
    EXPECT_TRUE(r[2].stop);
    ASSERT_TRUE(r[2].look);
    // From dxf 0 in the styles at the top: bold, and the background FFFF0000 with its alpha
    // dropped and written in lower case.
    EXPECT_EQ(r[2].look->text(), R"({"b":true,"fill":"#ff0000"})");
    EXPECT_EQ(r[3].colors, (std::vector<std::string>{"#638ec6"}));
    EXPECT_TRUE(r[3].hide_value);
    EXPECT_FALSE(r[3].look);  // not read for data bars
    EXPECT_EQ(r[4].formulas, (std::vector<std::string>{"1", "A&B"}));
    EXPECT_EQ(r[4].operator_, "between");
    EXPECT_FALSE(r[4].look);  // dxfId past the table
}

TEST(SheetRules, PriorityOrder) {
    // Sorted by priority with ties left in file order, also across blocks: containsErrors has 1,
    // and uniqueValues and notContainsErrors share 2. The unreadable "x" and the missing priority
    // both go last, again in file order, so the sort must be stable.
    auto run = read(cf("A1", R"(<cfRule type="duplicateValues" priority="x"/><cfRule type="uniqueValues" priority="2"/>)") +
                    cf("B1", R"(<cfRule type="containsBlanks"/><cfRule type="containsErrors" priority="1"/>)") +
                    cf("C1", R"(<cfRule type="notContainsErrors" priority="2"/>)"));
    std::vector<std::string> kinds;
    for (const auto& r : run.rec.conditional) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"containsErrors", "uniqueValues", "notContainsErrors",
                                               "duplicateValues", "containsBlanks"}));
}

TEST(SheetRules, RulesPastTheSheetsLimit) {
    std::string rules;
    // One rule more than the limit. The first ones are kept and the extra one is the single loss.
    for (size_t i = 0; i <= most_sheet_rules; ++i) rules += R"(<cfRule type="duplicateValues"/>)";
    auto run = read(cf("A1", rules));
    EXPECT_EQ(run.rec.conditional.size(), most_sheet_rules);
    EXPECT_EQ(run.lost_count(rule_loss), 1u);
}

TEST(SheetRules, EndlessChildrenHoldNoMoreThanAKeptRule) {
    // Calls the element handlers directly instead of reading a part, because the test has to look
    // at the state while a rule is still open. The order is that of a reader: the block with its
    // ranges, the rule, then what is inside it.
    cond_reading st;
    Styles styles;
    ColourTables colours;
    loss_tally tally;
    cond_start(st, "conditionalFormatting", R"(sqref="A1")", styles, colours, tally);
    cond_start(st, "cfRule", R"(type="iconSet")", styles, colours, tally);
    cond_start(st, "iconSet", R"(iconSet="3Arrows")", styles, colours, tally);
    // Far more points and colours than any icon set can use. Memory must follow the cap and not
    // the length of the input.
    for (int i = 0; i < 100'000; ++i) {
        cond_start(st, "cfvo", R"(type="num" val="1")", styles, colours, tally);
        cond_start(st, "color", R"(rgb="FF000000")", styles, colours, tally);
    }
    ASSERT_TRUE(st.rule);
    // The cap applies to points, strict and colors alike.
    EXPECT_EQ(st.rule->second.points.size(), most_rule_points);
    EXPECT_EQ(st.rule->second.strict.size(), most_rule_points);
    EXPECT_EQ(st.rule->second.colors.size(), most_rule_points);
    // Stopping at the cap must not make the rule look complete: it is still refused when it ends,
    // and counted once although so many children were too many.
    cond_end(st, "cfRule", tally);
    EXPECT_TRUE(st.kept.empty());
    EXPECT_EQ(tally[rule_loss], 1u);

    // A formula of 10 MB is refused with its capture stopped at the limit.
    cond_start(st, "cfRule", R"(type="expression")", styles, colours, tally);
    cond_start(st, "formula", "", styles, colours, tally);
    // 8192 is also the longest formula accepted, as the capture test below shows, so the first
    // piece just fits and the second is already over. All 1280 pieces make 10,485,760 characters.
    const std::string piece(8192, 'x');
    size_t most_held = 0;
    for (int i = 0; i < 1280; ++i) {
        cond_text(st, piece);
        // Both parts are added up because pending holds white space that may still turn out to be
        // inside the formula; leaving it out would hide growth there.
        most_held = std::max(most_held, st.formula.text.size() + st.formula.pending.size());
    }
    EXPECT_LE(most_held, most_rule_formula_chars);
    cond_end(st, "formula", tally);
    cond_end(st, "cfRule", tally);
    EXPECT_TRUE(st.kept.empty());
    // The tally runs on from the first rule, so 2 means one more loss. The block is still open, so
    // the second rule had valid ranges and was refused for its formula.
    EXPECT_EQ(tally[rule_loss], 2u);
}

TEST(SheetRules, FormulaCaptureTrimsAsItGoes) {
    // Text as it arrives in pieces, the trimmed result, and whether it went over the limit. Text
    // that is too long leaves an empty result.
    struct row {
        std::vector<std::string> pieces;
        std::string text;
        bool too_long;
    };
    // More spaces than the limit allows characters, and two white space characters outside ASCII,
    // of two and three bytes in UTF-8. They are trimmed at the ends like a plain space and kept
    // between other characters.
    const std::string spaces(9000, ' '), nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80";
    // White space can be judged only when more text follows. After 8192 characters, three spaces
    // are harmless if the formula ends there. After 8000 characters, 9000 spaces do not matter
    // until the "y" arrives and puts them inside, which makes 17,001 and is too long.
    const row rows[] = {
        {{"  A1", "&", "B1  "}, "A1&B1", false},
        {{spaces, "A1", spaces}, "A1", false},  // white space at the ends costs nothing
        {{nbsp + "A1 " + ideographic + "B1" + ideographic}, "A1 " + ideographic + "B1", false},
        {{rep('x', 8192)}, rep('x', 8192), false},
        {{rep('x', 8192), "   "}, rep('x', 8192), false},
        {{rep('x', 8193)}, "", true},
        {{rep('x', 8000), spaces, "y"}, "", true},  // the white space inside counts
        {{" ", "\t\n"}, "", false},
    };
    for (const auto& r : rows) {
        // A new capture for each row, since the text, the pending white space and the flag carry
        // over between calls of append.
        trimmed_capture c(most_rule_formula_chars);
        for (const auto& p : r.pieces) c.append(p);
        EXPECT_EQ(c.text, r.text);
        EXPECT_EQ(c.too_long, r.too_long);
        // Even for 9000 spaces in one piece, what is held must stay within a fixed multiple of the
        // limit, here 3 * 8192 = 24,576 bytes.
        EXPECT_LE(c.text.size() + c.pending.size(), 3 * most_rule_formula_chars);
    }
}

// ---- Data validations

std::string dv(const std::string& attrs, const std::string& inner = "<formula1>1</formula1>") {
    // Builds a list with one validation. The default formula is valid, so a row that gives only
    // attributes fails or passes because of them.
    return "<dataValidations><dataValidation " + attrs + ">" + inner + "</dataValidation></dataValidations>";
}

TEST(SheetValidations, WhatIsKept) {
    struct row {
        std::string xml;
        bool kept;
    };
    // Types, operators and error styles are matched with their exact case. Without an operator a
    // comparing type means "between" and then needs formula2, which list and custom do not. Titles
    // may have 32 characters, messages and formulas 255; one more costs the whole rule, as nothing
    // is shortened. An empty formula counts as missing. The ranges must be separated by spaces, so
    // "A1,B2" is refused, and each must lie on the sheet. The type "none" is not kept and is
    // counted like any other refusal.
    const row rows[] = {
        {dv(R"(type="none" sqref="A1")"), false},
        {dv(R"(sqref="A1")"), false},
        {dv(R"(type="List" sqref="A1")"), false},
        {dv(R"(type="list" sqref="A1")"), true},
        {dv(R"(type="whole" sqref="A1")"), false},  // "between" without formula2
        {dv(R"(type="whole" sqref="A1")", "<formula1>1</formula1><formula2>9</formula2>"), true},
        {dv(R"(type="whole" operator="greaterThan" sqref="A1")"), true},
        {dv(R"(type="whole" operator="notBetween" sqref="A1")"), false},
        {dv(R"(type="decimal" operator="above" sqref="A1")"), false},
        {dv(R"(type="custom" errorStyle="stop" sqref="A1")"), true},
        {dv(R"(type="custom" errorStyle="Stop" sqref="A1")"), false},
        {dv(R"(type="custom" promptTitle=")" + rep('t', 32) + R"(" sqref="A1")"), true},
        {dv(R"(type="custom" promptTitle=")" + rep('t', 33) + R"(" sqref="A1")"), false},
        {dv(R"(type="custom" prompt=")" + rep('t', 255) + R"(" sqref="A1")"), true},
        {dv(R"(type="custom" prompt=")" + rep('t', 256) + R"(" sqref="A1")"), false},
        {dv(R"(type="custom" errorTitle=")" + rep('t', 32) + R"(" sqref="A1")"), true},
        {dv(R"(type="custom" errorTitle=")" + rep('t', 33) + R"(" sqref="A1")"), false},
        {dv(R"(type="custom" error=")" + rep('t', 255) + R"(" sqref="A1")"), true},
        {dv(R"(type="custom" error=")" + rep('t', 256) + R"(" sqref="A1")"), false},
        {dv(R"(type="list" sqref="A1")", "<formula1></formula1>"), false},
        {dv(R"(type="list" sqref="A1")", ""), false},
        {dv(R"(type="list" sqref="A1")", "<formula1>" + rep('f', 255) + "</formula1>"), true},
        {dv(R"(type="list" sqref="A1")", "<formula1>" + rep('f', 256) + "</formula1>"), false},
        {dv(R"(type="date" sqref="A1")", "<formula1>1</formula1><formula2></formula2>"), false},
        {dv(R"(type="list")"), false},
        {dv(R"(type="list" sqref="")"), false},
        {dv(R"(type="list" sqref="A1,B2")"), false},
        {dv(R"(type="list" sqref="A1:XFE1")"), false},
        {dv(R"(type="list" sqref="A1048577")"), false},
    };
    for (const auto& r : rows) {
        // The trace is cut short because some rows carry several hundred filler characters.
        SCOPED_TRACE(r.xml.substr(0, 160));
        auto run = read(r.xml);
        EXPECT_EQ(run.rec.validations.size(), r.kept ? 1u : 0u);
        EXPECT_EQ(run.lost_count(validation_loss), r.kept ? 0u : 1u);
    }
}

TEST(SheetValidations, FieldsOfAKeptRule) {
    // The first rule sets every field; the second has its formulas in reverse order, to show that
    // they are told apart by element name and not by position.
    auto run = read(dv(R"(type="list" sqref="A1:A5 C3" allowBlank="1" showInputMessage="true" showErrorMessage="1" )"
                       R"(errorStyle="warning" promptTitle="Pick" prompt="one" errorTitle="" error="not that" showDropDown="1")",
                       "<formula1>  $C$1:$C$5</formula1>") +
                    dv(R"(type="time" sqref="B1")", "<formula2>2</formula2><formula1>1</formula1>"));
    ASSERT_EQ(run.rec.validations.size(), 2u);
    const auto& v = run.rec.validations[0];
    EXPECT_EQ(v.ranges, (std::vector<exchange::rect>{{0, 0, 0, 4}, {2, 2, 2, 2}}));
    EXPECT_EQ(v.kind, "list");
    // A list compares nothing, so no operator is filled in, while the time rule below gets the
    // default.
    EXPECT_FALSE(v.operator_);
    // Not trimmed, unlike the formulas of conditional formats, so the two captures cannot simply
    // be shared.
    EXPECT_EQ(v.formula1, "  $C$1:$C$5");  // leading spaces kept
    EXPECT_FALSE(v.formula2);
    // In the file format showDropDown="1" hides the arrow, which is why the field is named the
    // other way round.
    EXPECT_TRUE(v.allow_blank && v.show_input && v.show_error && v.hide_dropdown);
    EXPECT_EQ(v.error_style, "warning");
    EXPECT_EQ(v.input_title, "Pick");
    EXPECT_EQ(v.input_message, "one");
    // An empty title is treated as not given, so readers of the record need to test only for
    // presence.
    EXPECT_FALSE(v.error_title);
    EXPECT_EQ(v.error_message, "not that");
    const auto& t = run.rec.validations[1];
    // The "between" of a missing operator is written out in the record, so whoever uses it need
    // not know the default.
    EXPECT_EQ(t.operator_, "between");
    EXPECT_EQ(t.formula1, "1");
    EXPECT_EQ(t.formula2, "2");
}

TEST(SheetValidations, LimitsOfTheSheetAndOfAFormula) {
    std::string many = "<dataValidations>";
    // One rule more than the limit, each valid alone, so the loss comes from the number only.
    for (size_t i = 0; i <= most_sheet_validations; ++i)
        many += R"(<dataValidation type="list" sqref="A1"><formula1>1</formula1></dataValidation>)";
    auto run = read(many + "</dataValidations>");
    EXPECT_EQ(run.rec.validations.size(), most_sheet_validations);
    EXPECT_EQ(run.lost_count(validation_loss), 1u);

    // As with the endless icon set, the handlers are called directly so that the size of the open
    // formula can be read after each piece.
    validation_reading st;
    loss_tally tally;
    std::vector<exchange::Validation> out;
    validation_start(st, "dataValidation", R"(type="list" sqref="A1")", tally);
    validation_start(st, "formula1", "", tally);
    const std::string piece(8192, 'f');
    size_t most_held = 0;
    for (int i = 0; i < 12800; ++i) {  // 100 MB
        validation_text(st, piece);
        // A single piece is already longer than any accepted formula, so it has to be cut or
        // dropped before it is stored, not checked afterwards.
        most_held = std::max(most_held, st.formula.size());
    }
    EXPECT_LE(most_held, most_validation_formula_chars);
    validation_end(st, "formula1", out, tally);
    validation_end(st, "dataValidation", out, tally);
    EXPECT_TRUE(out.empty());
    // One loss for the rule, however many pieces came after the limit.
    EXPECT_EQ(tally[validation_loss], 1u);
}

// ---- Sheet protection

TEST(SheetProtection, MapsAndVerifiers) {
    // Three states of the map must stay apart: no value means the sheet is not protected, an empty
    // map means protected with no options given, and entries are the options. The dropped flag
    // says that password data was present and not kept.
    struct row {
        std::string attrs;
        std::optional<exchange::text_map> map;
        bool dropped;
    };
    // Both are well-formed base64, being multiples of four, so only the length decides between
    // them.
    const std::string b64_400 = rep('A', 400), b64_404 = rep('A', 404);
    // A password alone protects the sheet, but sheet="0" with an empty one does not. Options are
    // written as "1" or "0", and an unreadable value such as "yes" is left out without a note. If
    // one password field is bad, all of them go, while the options and the protection stay. Base64
    // must be exact: before one '=' the last letter must end in two zero bits, so Y (24) passes
    // and Z (25) fails; before "==" it must end in four, so w (48) passes and x (49) fails.
    const row rows[] = {
        {R"(sheet="1")", exchange::text_map{}, false},
        {R"(sheet="true" objects="1" sort="false" formatCells="yes")",
         exchange::text_map{{"objects", "1"}, {"sort", "0"}}, false},
        {R"(sheet="0" objects="1")", std::nullopt, false},
        {R"(objects="1")", std::nullopt, false},
        {R"(sheet="0" password="")", std::nullopt, false},
        {R"(password="CC1A")", exchange::text_map{{"password", "CC1A"}}, false},
        {R"(sheet="1" password="cc1a")", exchange::text_map{{"password", "cc1a"}}, false},
        {R"(sheet="1" password="CC1" sort="0")", exchange::text_map{{"sort", "0"}}, true},
        {R"(sheet="1" password="CG1A")", exchange::text_map{}, true},
        {R"(sheet="1" algorithmName="SHA-512" hashValue="b2Z0ZW4=" saltValue="AAAAAA==" spinCount="100000")",
         exchange::text_map{{"algorithmName", "SHA-512"}, {"hashValue", "b2Z0ZW4="}, {"saltValue", "AAAAAA=="},
                            {"spinCount", "100000"}},
         false},
        {R"(sheet="1" algorithmName="SHA 512" hashValue="b2Z0ZW4=")", exchange::text_map{}, true},
        {R"(sheet="1" algorithmName="SHA-512" spinCount="1234567890")", exchange::text_map{}, true},
        {R"(sheet="1" algorithmName="SHA-512" spinCount="+1")", exchange::text_map{}, true},
        {R"(sheet="1" hashValue="b2Z0ZW4")", exchange::text_map{}, true},
        {R"(sheet="1" hashValue="b===")", exchange::text_map{}, true},
        {R"(sheet="1" hashValue="b2Z0ZW5=")", exchange::text_map{}, true},  // stray bits before '='
        {R"(sheet="1" hashValue="b2Z=")", exchange::text_map{}, true},
        {R"(sheet="1" hashValue="b2Y=")", exchange::text_map{{"hashValue", "b2Y="}}, false},
        {R"(sheet="1" hashValue="bw==")", exchange::text_map{{"hashValue", "bw=="}}, false},
        {R"(sheet="1" hashValue="bx==")", exchange::text_map{}, true},
        {R"(sheet="1" saltValue=")" + b64_400 + "\"", exchange::text_map{{"saltValue", b64_400}}, false},
        {R"(sheet="1" saltValue=")" + b64_404 + "\"", exchange::text_map{}, true},
        {R"(sheet="1" password=")" + rep('A', 402) + "\"", exchange::text_map{}, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.attrs.substr(0, 120));
        // Each row is checked twice, on the attribute reader alone and through a whole sheet, so a
        // failure in only the second points to the way the result reaches the record or the
        // report.
        auto got = sheet_protection_reader(r.attrs);
        EXPECT_EQ(got.map, r.map);
        EXPECT_EQ(got.passwords_dropped, r.dropped);
        auto run = read("<sheetProtection " + r.attrs + "/>");
        EXPECT_EQ(run.rec.protect, r.map);
        EXPECT_EQ(run.lost_count(password_loss), r.dropped ? 1u : 0u);
    }
    // A later element replaces what an earlier one gave, none included.
    EXPECT_FALSE(read(R"(<sheetProtection sheet="1"/><sheetProtection sheet="0"/>)").rec.protect);
}

}  // namespace
}  // namespace qiro::xlsx_import
