// The import reply as the page receives it, and its count.

#include "exchange/reply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "chart_xml/read_chart.h"
#include "exchange/book.h"
#include "json_out.h"

namespace {

using namespace exchange;

// Writes the record and checks the count against the text.
template <class T>
std::string written(const T& v) {
    // write_json builds the text and count_json only measures it, so every test that writes
    // through here also checks that the two agree to the byte.
    std::string text = write_json(v);
    EXPECT_EQ(count_json(v), text.size()) << text;
    return text;
}

// The same check for a whole workbook, through write_reply and count_reply. The text is left out
// of the failure message.
std::string written_reply(const XlsxOut& v) {
    std::string text = write_reply(v);
    EXPECT_EQ(count_reply(v), text.size());
    return text;
}

// The rows sit on both sides of each change of form: 1e15 is written out with ".0" while 1e16
// takes an exponent and no ".0", and 0.00001 stays plain while 1e-7 does not. The last two rows
// have no JSON number and become null.
TEST(Reply, NumbersInTheirShortestForm) {
    const std::pair<double, const char*> rows[] = {
        {64, "64.0"},
        {64.5, "64.5"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1e21, "1e21"},
        {123456789012345680000.0, "1.2345678901234568e20"},
        {0.00001, "0.00001"},
        {1e-7, "1e-7"},
        {-2.5e-300, "-2.5e-300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {INFINITY, "null"},
        {NAN, "null"},
    };
    for (const auto& [v, want] : rows) {
        // The string is bounded by what format_double returns, so the buffer needs no closing
        // zero. The longest text in the table, 1.7976931348623157e308, takes 22 of the 40 bytes.
        char buf[40];
        std::string got(buf, detail::format_double(v, buf));
        EXPECT_EQ(got, want);
        // "null" cannot be read back as the number it came from, so only finite values make the
        // round trip. The sign of -0.0 is held by the text comparison alone, since -0.0 == 0.0.
        if (std::isfinite(v)) {
            EXPECT_EQ(std::strtod(got.c_str(), nullptr), v) << got;
        }
    }
}

TEST(Reply, TextsAndTheirCount) {
    const std::pair<std::string, std::string> rows[] = {
        {"a\"b", R"("a\"b")"},
        {std::string("x\x01y", 3), R"("x\u0001y")"},
        {"\b\t\n\f\r\\/", R"("\b\t\n\f\r\\/")"},
        {std::string("\x1f\x7f", 2), "\"\\u001f\x7f\""},
        {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        // not UTF-8: each ill-formed stretch becomes one U+FFFD
        {"a\xFFz", "\"a\xEF\xBF\xBDz\""},
        {"\xED\xA0\x80",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a lone surrogate, CESU-style
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},              // cut short at the end
        {"\xE2\x82x", "\"\xEF\xBF\xBDx\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong
    };
    for (const auto& [in, want] : rows) {
        std::string out;
        {
            // The sink's life ends with this block, so out is compared only once the sink is gone.
            detail::text_sink t{&out};
            detail::emit_string(t, in);
        }
        // The same emit_string runs into a sink that only counts. The count has to be of the bytes
        // written, not the bytes read: "a\xFFz" is 3 bytes going in and 7 coming out, with two
        // quotes and a three-byte U+FFFD.
        detail::count_sink n;
        detail::emit_string(n, in);
        EXPECT_EQ(out, want);
        EXPECT_EQ(n.n, out.size());
    }
}

// A sheet's own members are written even when unset: lists as [], maps as {}, optional ones as
// null. The whole text is compared, so a new, renamed or moved member fails here first.
TEST(Reply, EmptySheetCarriesEveryMember) {
    XlsxSheet s;
    s.name = "S";
    EXPECT_EQ(written(s),
              R"({"name":"S","cells":{"runs":[],"src":[],"places":[],"styles":[],"style":[],)"
              R"("value_at":[],"value":[],"flag_at":[],"flag":[],"array_at":[],"array_ref":[]},)"
              R"("widths":{},"heights":{},"frozen":null,"col_styles":[],)"
              R"("row_styles":[],"merges":[],"page":null,"hidden":false,"very_hidden":false,)"
              R"("settings":{},"default_col_px":null,"default_row_px":null,"tab_color":null,)"
              R"("hidden_rows":[],"hidden_cols":[],"row_levels":{},"col_levels":{},"protect":null,)"
              R"("validations":[],"autofilter":null,"conditional":[],"tables":[],"charts_in":[],)"
              R"("pictures_in":[]})");
    // The parser folds repeated names into one, so 26 counts distinct members. The generated
    // records below are held to the same number.
    auto members = nlohmann::json::parse(written(s));
    EXPECT_EQ(members.size(), 26u);
}

TEST(Reply, WorkbookEnvelope) {
    XlsxOut b;
    b.title = "T";
    b.kind = "xlsx";
    EXPECT_EQ(written_reply(b),
              R"({"sheets":[],"problems":[],"names":[],"lost":[],"title":"T","author":null,)"
              R"("calc":null,"defaults":null,"kind":"xlsx"})");
    // An unset author is written as null, but an unset created is left out altogether, as the text
    // above shows. Once set, it stands between author and calc.
    b.created = "2024-01-02T03:04:05Z";
    EXPECT_NE(written_reply(b).find(R"("author":null,"created":"2024-01-02T03:04:05Z","calc")"),
              std::string::npos);
}

// Column keys are ordered as numbers although JSON writes them as strings: 2 comes before 10,
// where an order by text would put "10" first. Both maps are filled in the opposite order to show
// that the input order does not matter.
TEST(Reply, MapsInKeyOrder) {
    XlsxSheet s;
    s.widths = {{10, 70}, {2, 64.5}};
    s.settings = {{"b", "2"}, {"a", "1"}};
    std::string t = written(s);
    EXPECT_NE(t.find(R"("widths":{"2":64.5,"10":70.0})"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("settings":{"a":"1","b":"2"})"), std::string::npos) << t;
}

// This is the form of a single cell written by itself, as a record with named members. Inside a
// sheet the cells take the column form tested next.
TEST(Reply, CellRecord) {
    XlsxCell c;
    c.c = 3;
    c.r = 4;
    // Members at their default are left out.
    EXPECT_EQ(written(c), R"({"c":3,"r":4,"src":""})");
    // A value that is present but null differs from no value at all: the member now appears, as
    // "value":null, where the text above has none.
    c.value = json_text::number(NAN);  // a value that is null
    c.pending = true;
    c.link = true;
    EXPECT_EQ(written(c), R"({"c":3,"r":4,"src":"","value":null,"pending":true,"link":true})");
    c.pending = false;
    c.link = false;
    c.src = "=SUM(A1:A2)";
    c.value = json_text::number(3);
    c.array = true;
    // The range is first column, first row, last column, last row, so this one covers rows 4 and 5
    // of column 3. The style is given with i before b and is expected with b first.
    c.array_ref = ArrayRef{{3, 4, 3, 5}, true};
    c.style =
        json_text::object_of({{"i", json_text::boolean(true)}, {"b", json_text::boolean(true)}});
    EXPECT_EQ(written(c),
              R"x({"c":3,"r":4,"src":"=SUM(A1:A2)","value":3.0,"array":true,)x"
              R"("array_ref":{"range":[3,4,3,5],"dynamic":true},"style":{"b":true,"i":true}})");
}

// A sheet's cells go as columns: places as runs along the rows, each look listed once
// however many cells share it, the rarer members as lists of the cells
// that have them.
TEST(Reply, CellsAsColumns) {
    XlsxSheet s;
    // One look held by pointer, to be shared by a cell through share_style. A later cell gets an
    // equal look of its own through set_style, and both must end up as one entry in styles.
    auto bold = std::make_shared<const json_text>(json_text::object_of({{"b", json_text::boolean(true)}}));
    // The returned reference is used within the same statement. Later changes to the cell go
    // through s.cells.back(), so nothing here depends on a reference outliving the next add.
    auto add = [&](std::uint32_t c, std::uint32_t r, std::string src) -> XlsxCell& {
        XlsxCell& x = s.cells.emplace_back();
        x.c = c;
        x.r = r;
        x.src = std::move(src);
        return x;
    };
    add(0, 0, "a").share_style(bold);
    add(2, 0, "b");
    add(1, 3, "=A1").value = json_text::number(2);
    s.cells.back().link = true;
    // the same look as text of its own is the same entry
    add(2, 3, "").set_style(json_text::object_of({{"b", json_text::boolean(true)}}));
    add(0, 4, "=SEQUENCE(2)").array_ref = ArrayRef{{0, 4, 0, 5}, true};
    s.cells.back().array = true;
    s.cells.back().pending = true;
    add(1, 4, "x\"y").set_style(json_text::object_of({{"i", json_text::boolean(true)}}));
    std::string t = written(s);
    // Cuts out the value of "cells" alone: the 8 skipped characters are the name with its quotes
    // and colon, and the value ends where the widths member starts.
    auto at = t.find(R"("cells":)");
    auto end = t.find(R"(,"widths":)");
    std::string cells = t.substr(at + 8, end - at - 8);
    // Each run is three numbers, row, first column and length: 0,0,1 and 0,2,1 are two runs
    // because column 1 of row 0 is empty, and 3,1,2 covers columns 1 and 2 of row 3. A style entry
    // counts from 1 into styles, with 0 for no look. The _at lists hold cell positions in src
    // order, from 0. Flags add up: the cell with a link has 4, the one with both array and pending
    // has 3.
    EXPECT_EQ(cells, R"x({"runs":[0,0,1,0,2,1,3,1,2,4,0,2],"src":["a","b","=A1","","=SEQUENCE(2)","x\"y"],"places":[],)x"
                     R"x("styles":[{"b":true},{"i":true}],"style":[1,0,0,1,0,2],"value_at":[2],"value":[2.0],)x"
                     R"x("flag_at":[2,4],"flag":[4,3],"array_at":[4],"array_ref":[{"range":[0,4,0,5],"dynamic":true}]})x");
    // Reading the columns back must give the same cells in the same order, whether their look was
    // shared or set.
    auto back = read_reply_cells(cells);
    ASSERT_TRUE(back) << back.err().message;
    EXPECT_EQ(*back, s.cells);
    // no cell with a look: no places at all
    XlsxSheet plain;
    // A single unstyled cell must give an empty style column rather than a column holding one 0.
    plain.cells.emplace_back().src = "1";
    EXPECT_NE(written(plain).find(R"("styles":[],"style":[],)"), std::string::npos);
    // In order: a run cut short after two numbers, a run of two cells with one text, a style
    // number past an empty styles list, a value for cell 1 when cell 0 is the only one, a negative
    // column, and a text that is neither a string nor a number.
    const char* broken[] = {
        R"({"runs":[0,0],"src":[]})",
        R"({"runs":[0,0,2],"src":["a"]})",
        R"({"runs":[0,0,1],"src":["a"],"styles":[],"style":[1]})",
        R"({"runs":[0,0,1],"src":["a"],"value_at":[1],"value":[2]})",
        R"({"runs":[0,-1,1],"src":["a"]})",
        R"({"runs":[0,0,1],"src":[true]})",
    };
    // The reader has to refuse each of these with an error instead of filling the gap or reading
    // past a column's end.
    for (const char* text : broken) EXPECT_FALSE(read_reply_cells(text)) << text;
}

// A text the page stores as a plain number goes as the number, with the
// decimals it shows listed apart; every other text stays a string.
TEST(Reply, PlainNumbersGoAsNumbers) {
    // src is the text of the cell and out is how it must appear in the JSON, quotes included when
    // it stays a string.
    struct Case {
        const char* src;
        const char* out;  // in the src column
        int places;       // -1: no entry
    };
    // A text goes as a number only when it can be rebuilt exactly. 15 digits pass and 16 do not,
    // because a double keeps any 15 decimal digits but not any 16. "007", "+1", "1." and "1 " are
    // spellings that a number would lose. "1.10" passes because its 2 places bring back the last
    // zero.
    const Case cases[] = {
        {"1", "1", -1},
        {"-5", "-5", -1},
        {"0", "0", -1},
        {"123456789012345", "123456789012345", -1},
        {"1.25", "1.25", 2},
        {"1.10", "1.10", 2},
        {"0.5", "0.5", 1},
        {"-0.05", "-0.05", 2},
        {"12345678901234.5", "12345678901234.5", 1},
        // decimals all 0 would read as a whole number
        {"2.0", "\"2.0\"", -1},
        {"-0", "\"-0\"", -1},
        {"-0.0", "\"-0.0\"", -1},
        {"007", "\"007\"", -1},
        {"1.", "\"1.\"", -1},
        {".5", "\".5\"", -1},
        {"1e5", "\"1e5\"", -1},
        {"+1", "\"+1\"", -1},
        {"-", "\"-\"", -1},
        {"1.2.3", "\"1.2.3\"", -1},
        {"1 ", "\"1 \"", -1},
        {"1234567890123456", "\"1234567890123456\"", -1},
        {"0.1234567890123456", "\"0.1234567890123456\"", -1},
        {"", "\"\"", -1},
    };
    for (const Case& k : cases) {
        XlsxSheet s;
        // The leading "a" shows that a text cell adds nothing to places: the list has an entry for
        // a number with decimals, not one for each cell.
        s.cells.emplace_back().src = "a";
        s.cells.emplace_back().src = k.src;
        s.cells.back().c = 1;
        std::string t = written(s);
        // The expected piece runs from the start of src to the closing bracket of places, so a
        // stray entry in either fails too. For "1.10" it is "src":["a",1.10],"places":[2].
        std::string want = std::string(R"("src":["a",)") + k.out + R"(],"places":[)" +
                           (k.places < 0 ? "" : std::to_string(k.places)) + "]";
        EXPECT_NE(t.find(want), std::string::npos) << k.src << " in " << t;
        // The text must come back as it was typed, 1.10 and not 1.1, which is what places is for.
        auto at = t.find(R"("cells":)");
        auto end = t.find(R"(,"widths":)");
        auto back = read_reply_cells(t.substr(at + 8, end - at - 8));
        ASSERT_TRUE(back) << back.err().message;
        EXPECT_EQ(*back, s.cells) << k.src;
    }
}

TEST(Reply, MembersLeftOutWhenEmpty) {
    Calc calc;
    // iterate_delta is set here but is not a number, so it is written as null, the same as an
    // unset one. Styles and opaque are missing from this text because neither has been filled.
    calc.iterate_delta = NAN;
    std::string t = written(calc);
    EXPECT_EQ(t, R"({"mode":null,"iterate":null,"iterate_count":null,"iterate_delta":null,)"
                 R"("full_precision":null,"settings":{},"active":null,"protect":null,"xnames":[],)"
                 R"("custom":[]})");
    // With no builtin number and both flags false, only the name and the look are written. The
    // second style has all three set and shows where they go, between name and look.
    NamedStyle plain{"Good", std::nullopt, false, false, json_text::object()};
    NamedStyle built{"Heading 1", 16, true, true, json_text::object()};
    calc.styles = {plain, built};
    // An Opaque that is set but empty is still written, with its three members at their defaults.
    // Only an unset one is left out.
    calc.opaque = Opaque{};
    t = written(calc);
    EXPECT_NE(t.find(R"("opaque":{"parts":[],"items":[],"macro_enabled":false})"),
              std::string::npos);
    EXPECT_NE(t.find(R"({"name":"Good","look":{}})"), std::string::npos) << t;
    EXPECT_NE(
        t.find(
            R"({"name":"Heading 1","builtin":16,"hidden":true,"custom_builtin":true,"look":{}})"),
        std::string::npos)
        << t;

    XlsxSheet s;
    // The filter has a range but no sort, and the text closes right after columns: an unset sort
    // is dropped, not written as null.
    s.autofilter = AutoFilter{{0, 0, 2, 9}, {}, std::nullopt};
    s.charts_in.emplace_back().type = "bar";
    t = written(s);
    EXPECT_NE(t.find(R"("autofilter":{"range":[0,0,2,9],"columns":[]})"), std::string::npos);
    // The new chart has neither kept nor kept_refused set, so the word must not occur anywhere in
    // the text.
    EXPECT_EQ(t.find("kept"), std::string::npos);
    s.charts_in[0].kept = 4;
    s.charts_in[0].kept_refused = true;
    EXPECT_NE(written(s).find(R"("to":[0.0,0.0,0.0,0.0],"kept":4,"kept_refused":true})"),
              std::string::npos);
}

// The name of 2.5 million characters makes the reply large without building many cells.
TEST(Reply, SizeGuard) {
    XlsxOut b;
    b.sheets.emplace_back().name = std::string(2'500'000, 'x');
    EXPECT_EQ(reply_too_large(b), std::nullopt);
    // A megabyte here is 1,000,000 bytes and the size is rounded down: a little over 2,500,000
    // bytes is reported as 2 MB.
    EXPECT_EQ(reply_too_large(b, 1'000'000),
              "this workbook is too large for the window to open: reading it gives about 2 MB of "
              "cells and formatting, and the window can take 1 MB. It was not opened and the file "
              "is unchanged.");
    // The limit itself is still accepted. The same edge is checked for the default limit, where
    // 450,000,000 passes and one byte more is refused, and by the last line, with a limit one byte
    // below the count.
    EXPECT_EQ(reply_too_large(b, count_reply(b)), std::nullopt);
    EXPECT_EQ(reply_too_large_count(450'000'000), std::nullopt);
    EXPECT_EQ(reply_too_large_count(450'000'001),
              "this workbook is too large for the window to open: reading it gives about 450 MB "
              "of cells and formatting, and the window can take 450 MB. It was not opened and the "
              "file is unchanged.");
    EXPECT_NE(reply_too_large(b, count_reply(b) - 1), std::nullopt);
}

// Charts as the chart reader makes them, written as the page receives them;
// tests/js/xlsx-import.test.js builds the page's charts from the same file.
TEST(Reply, ChartsTheReaderMakes) {
    // The expected charts are keyed by name, and each name is also that of the XML file beside
    // them which the chart is read from.
    const std::string dir = std::string(QIRO_CHART_FIXTURES) + "/reply/";
    std::ifstream in(dir + "charts_in.json");
    const auto want = nlohmann::json::parse(in);
    // The drawings import's colour rule.
    auto srgb = [](std::string_view kind, std::string_view value,
                   std::span<const qiro::chart_xml::colour_modifier>) -> std::optional<std::string> {
        // Colours of another kind, or not six characters long, give no colour. The modifiers are
        // ignored.
        if (kind != "srgbClr" || value.size() != 6) return std::nullopt;
        // For example, FF8000 becomes #ff8000. The cast to unsigned char is needed because tolower
        // is undefined for negative values.
        std::string out = "#";
        for (char c : value) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    // A chart is written inside its sheet's list.
    auto sheet_text = [](const ChartIn& c) {
        // Going through written also holds the chart's count to its text.
        XlsxSheet s;
        s.charts_in = {c};
        return written(s);
    };
    auto chart_text = [&](const ChartIn& c) {
        // Parsing and dumping again loses the writer's member order and number spelling, so checks
        // on those below use sheet_text instead.
        return nlohmann::json::parse(sheet_text(c))["charts_in"][0].dump();
    };
    // Without this, an empty list of expected charts would let the loop pass with nothing
    // compared.
    ASSERT_EQ(want.size(), 4u);
    for (const auto& [name, chart] : want.items()) {
        std::ifstream part(dir + name + ".xml", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(part)), std::istreambuf_iterator<char>());
        auto read = qiro::chart_xml::parse_chart_xml(text, srgb);
        ASSERT_TRUE(read) << name;
        std::string t = chart_text(*read);
        // Both sides are compared as parsed JSON, where member order does not count and 1 equals
        // 1.0.
        EXPECT_EQ(nlohmann::json::parse(t), chart) << name << ": " << t;
        EXPECT_EQ(t.find("kept"), std::string::npos) << name << ": kept is left to the caller";
    }

    // One chart is read again and changed by hand, to reach values that the loop does not check by
    // their exact text.
    std::ifstream part(dir + "bar-titles.xml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(part)), std::istreambuf_iterator<char>());
    auto chart = *qiro::chart_xml::parse_chart_xml(text, srgb);
    chart.from = {2, 3, 12.5, 0};
    // Non-finite numbers are put into an axis bound of each kind and into the middle of a
    // position. Each must turn into null in its place, so that to keeps its four entries:
    // [5.0,9.0,null,4.0].
    chart.y_min = NAN;
    chart.y2_max = INFINITY;
    chart.to = {5, 9, -INFINITY, 4};
    chart.kept = 7;
    std::string t = sheet_text(chart);
    EXPECT_NE(t.find(R"("y_min":null,"y_max":250.0,)"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("y2_max":null,)"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("from":[2.0,3.0,12.5,0.0],"to":[5.0,9.0,null,4.0],"kept":7})"),
              std::string::npos)
        << t;
    // An emptied kept disappears again, and kept_refused then follows to directly.
    chart.kept.reset();
    chart.kept_refused = true;
    EXPECT_NE(sheet_text(chart).find(R"("to":[5.0,9.0,null,4.0],"kept_refused":true})"),
              std::string::npos);
}

// ---- generated records

struct gen {
    // The seed is fixed, so a failing record comes up again on the next run.
    std::mt19937_64 rng{20241215};

    // Gives 0 to n - 1. n must not be 0, since the remainder would then be undefined.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
    bool coin() { return rng() & 1; }

    // Strings of 0 to 7 pieces chosen to need escaping, to take several bytes, or to look like
    // JSON or a formula. With only_utf8 false, about one piece in five is a single byte from 0x80
    // to 0xFF, which breaks the UTF-8 nearly every time.
    std::string text(bool only_utf8 = true) {
        static const char* const bits[] = {"a",
                                           "Z",
                                           "\"",
                                           "\\",
                                           "/",
                                           "\n",
                                           "\t",
                                           "\x01",
                                           "\x1f",
                                           " ",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "=SUM(A1)",
                                           "'",
                                           "{",
                                           "]"};
        std::string s;
        int n = static_cast<int>(below(8));
        for (int i = 0; i < n; ++i) {
            if (!only_utf8 && below(5) == 0)
                s.push_back(static_cast<char>(0x80 + below(128)));
            else
                s += bits[below(std::size(bits))];
        }
        return s;
    }
    std::optional<std::string> maybe_text() {
        if (coin()) return std::nullopt;
        return text();
    }
    double num() {
        // Four kinds of number: small whole ones, full 53-bit fractions scaled by 2^-100 to 2^99,
        // negative eighths (5 gives -0.625, and 0 gives -0.0), and sizes from 1e297 to 1e300 of
        // either sign. All are finite, because a non-finite one would be written as null and not
        // read back equal.
        switch (below(4)) {
            case 0:
                return static_cast<double>(below(1000));
            case 1:
                return std::ldexp(static_cast<double>(rng() >> 11),
                                  static_cast<int>(below(200)) - 100);
            case 2:
                return -static_cast<double>(below(100)) / 8;
            default:
                return 1e300 * (coin() ? 1 : -1) / static_cast<double>(1 + below(1000));
        }
    }
    rect area() {
        // The second corner is drawn from what is left after the first, so it never lies before it
        // or past the sheet's last column or row. From the last column, below(1) gives 0 and the
        // area is one column wide.
        std::uint32_t c1 = below(k_last_col + 1), r1 = below(k_last_row + 1);
        return {c1, r1, c1 + below(k_last_col + 1 - c1), r1 + below(k_last_row + 1 - r1)};
    }
    json_text value() {
        switch (below(5)) {
            case 0:
                return json_text::number(num());
            case 1:
                return json_text::string(text());
            case 2:
                return json_text::boolean(coin());
            case 3:
                return json_text::error_value("#N/A");
            default:
                // A nested object with a random second name. It cannot collide with "b", as no
                // piece that text() uses contains that letter.
                return json_text::object_of(
                    {{"b", json_text::boolean(true)},
                     {text(), json_text::array_of({json_text::number(num()), json_text()})}});
        }
    }

    XlsxCell cell() {
        // Places are drawn at random and not sorted, so the column form has to keep cells in the
        // order of the list, not that of the sheet.
        XlsxCell c;
        c.c = below(k_last_col + 1);
        c.r = below(k_last_row + 1);
        c.src = text();
        if (coin()) c.value = value();
        c.pending = coin();
        c.array = coin();
        if (coin()) c.array_ref = ArrayRef{area(), coin()};
        c.link = coin();
        if (coin()) c.style = json_text::object_of({{"fmt", json_text::string(text())}});
        return c;
    }

    Validation validation() {
        Validation v;
        v.ranges = {area()};
        v.kind = text();
        v.operator_ = maybe_text();
        v.formula1 = text();
        v.show_error = coin();
        v.error_message = maybe_text();
        return v;
    }

    CondRule rule() {
        CondRule r;
        r.ranges = {area(), area()};
        r.kind = "cellIs";
        r.formulas = {text()};
        r.rank = below(100);
        r.look = json_text::object_of({{"color", json_text::string("#ff0000")}});
        r.points = {{text(), text()}};
        r.strict = {coin(), coin()};
        return r;
    }

    Page page() {
        Page p;
        // The numbers cover the whole range of their types, 0 to 255 and 0 to 65535, not just
        // settings a printer would know.
        if (coin()) p.paper_size = static_cast<std::uint8_t>(below(256));
        p.landscape = coin();
        if (coin()) p.scale = static_cast<std::uint16_t>(below(65536));
        if (coin()) p.margins = std::array<double, 6>{num(), num(), num(), num(), num(), num()};
        p.header = maybe_text();
        if (coin()) p.print_area = area();
        // The first repeated row is drawn before the pair is made, so that the last, up to 9 rows
        // further on, never comes before it.
        std::uint32_t r = below(1000);
        if (coin()) p.repeat_rows = index_pair{r, r + below(10)};
        p.row_breaks = {below(k_last_row + 1)};
        return p;
    }

    XlsxSheet sheet() {
        XlsxSheet s;
        s.name = text();
        int n = static_cast<int>(below(20));
        for (int i = 0; i < n; ++i) s.cells.push_back(cell());
        // Two draws of the same column leave one entry, so there are one to three widths.
        for (int i = 0; i < 3; ++i) s.widths[below(k_last_col + 1)] = std::abs(num());
        s.heights[below(k_last_row + 1)] = num();
        if (coin()) s.frozen = Frozen{below(k_last_row + 1), below(k_last_col + 1)};
        std::uint32_t f = below(100);
        s.col_styles = {
            Run{f, f + below(100), json_text::object_of({{"b", json_text::boolean(true)}})}};
        s.merges = {area()};
        if (coin()) s.page = page();
        s.hidden = coin();
        s.settings = {{text(), text()}};
        if (coin()) s.default_col_px = below(300);
        s.tab_color = maybe_text();
        s.hidden_rows = {below(k_last_row + 1)};
        s.row_levels[below(k_last_row + 1)] = static_cast<std::uint8_t>(below(8));
        if (coin()) s.protect = text_map{{"sheet", "1"}};
        s.validations = {validation()};
        if (coin()) {
            // The filter is built complete before it is stored, with its sort set only about half
            // the time, so both the written and the omitted form occur.
            AutoFilter a{area(), {}, std::nullopt};
            a.columns.push_back(
                FilterColumn{below(k_last_col + 1), {text()}, coin(), {{"equal", text()}}, coin()});
            if (coin()) a.sort = SortState{area(), {SortCondition{below(100), coin()}}, coin()};
            s.autofilter = a;
        }
        s.conditional = {rule()};
        Table t;
        t.name = text();
        t.range = area();
        t.columns = {TableCol{text(), maybe_text(), maybe_text(), std::nullopt, maybe_text()}};
        s.tables = {t};
        return s;
    }

    Calc calc() {
        Calc c;
        c.mode = maybe_text();
        // Two coins give the three states of an optional flag: unset, false and true, which must
        // stay apart when read back.
        if (coin()) c.iterate = coin();
        if (coin()) c.iterate_delta = num();
        c.settings = {{"calcPr@refMode", "R1C1"}};
        if (coin()) c.active = below(10);
        c.xnames = {TextName{text(), maybe_text(), text()}};
        // Opaque is present in about half the records, with one part and one item that carries
        // both threads and links.
        if (coin()) {
            Opaque o;
            o.parts = {
                OpaquePart{"xl/vbaProject.bin", "application/vnd.ms-office.vbaProject", "AAEC"}};
            OpaqueItem it;
            it.kind = "threads";
            it.sheet = text();
            it.threads = {ThreadRef{
                below(100), below(100), text(), text(), {ThreadComment{text(), text(), text()}}}};
            it.links = {ShapeLink{"@LINK1@", text(), coin()}};
            o.items = {it};
            o.macro_enabled = coin();
            c.opaque = o;
        }
        c.custom = {CustomProp{text(), "lpwstr", text()}};
        if (coin())
            c.styles = {NamedStyle{text(), std::nullopt, coin(), coin(), json_text::object()}};
        return c;
    }

    XlsxOut book() {
        // At least one sheet, because the chart and the picture below go into sheets[0].
        XlsxOut b;
        int n = static_cast<int>(1 + below(3));
        for (int i = 0; i < n; ++i) b.sheets.push_back(sheet());
        b.problems = {text()};
        b.names = {PkgName{text(), maybe_text(), 0, 0, below(100), below(100), maybe_text()}};
        b.lost = {LossItem{text(), below(9), text(), coin()}};
        b.title = maybe_text();
        b.author = maybe_text();
        if (coin()) b.created = text();
        if (coin()) b.calc = calc();
        if (coin()) b.defaults = Defaults{maybe_text(), 11.0, below(100), std::nullopt};
        b.kind = "xlsx";
        ChartIn ch;
        ch.type = "line";
        ch.series = {ChartSeriesIn{text(), maybe_text(), maybe_text(), maybe_text(), maybe_text(),
                                   "line", coin()}};
        ch.from = {1, 2, num(), num()};
        if (coin()) ch.kept = below(5);
        b.sheets[0].charts_in = {ch};
        b.sheets[0].pictures_in = {
            PictureIn{text(), text(), "image/png", "AA==", {0, 0, 1, 2}, {3, 4, 5, 6}}};
        return b;
    }
};

// What the book reader brings back of a reply: everything but the members
// only a reply carries.
XlsxOut as_book(XlsxOut b) {
    // b is a copy, so the caller's record keeps the members cleared here.
    b.problems.clear();
    b.lost.clear();
    b.kind.clear();
    for (auto& s : b.sheets) {
        s.charts_in.clear();
        s.pictures_in.clear();
    }
    return b;
}

TEST(Reply, GeneratedRecordsCountAndReadBack) {
    // One generator serves all 300 rounds, so each book differs from the last while the whole
    // sequence stays the same.
    gen g;
    for (int i = 0; i < 300; ++i) {
        XlsxOut b = g.book();
        std::string text = write_reply(b);
        ASSERT_EQ(count_reply(b), text.size());
        // the page parses it as JSON
        nlohmann::json page = nlohmann::json::parse(text);
        ASSERT_EQ(page["sheets"].size(), b.sheets.size());
        // The same 26 members as in the empty sheet: filling a sheet must neither add nor drop
        // one.
        ASSERT_EQ(page["sheets"][0].size(), 26u);
        // the cell columns read back as the cells
        auto reply = json_text::parse(text);
        ASSERT_TRUE(reply);
        auto sheets = reply->member("sheets")->elements();
        // Each sheet's cells are checked on their own and then removed from b, because the book
        // reader below takes cells in another form. The second write therefore has empty cell
        // columns in every sheet.
        for (std::size_t k = 0; k < b.sheets.size(); ++k) {
            auto cells = read_reply_cells(sheets[k].member("cells")->text());
            ASSERT_TRUE(cells) << cells.err().message;
            ASSERT_EQ(*cells, b.sheets[k].cells);
            b.sheets[k].cells.clear();
        }
        // and the rest, sent back, reads as the same record (a book's cells
        // go as records: none is an empty list)
        text = write_reply(b);
        // Each replacement removes the match it stands on, so searching again from the same
        // position moves on to the next sheet and the loop ends.
        const std::string none = "\"cells\":" + empty_reply_cells();
        for (auto at = text.find(none); at != std::string::npos; at = text.find(none, at))
            text.replace(at, none.size(), "\"cells\":[]");
        // The reader expects the record under "book", so the text is wrapped in an object.
        auto back = read_export_book(R"({"book":)" + text + "}");
        ASSERT_TRUE(back) << back.err().message;
        // Both sides are without cells here, which were compared above. The remaining members must
        // come back equal, down to unset against empty.
        ASSERT_EQ(*back, as_book(b)) << text;
    }
}

TEST(Reply, TextsFromBinaryReadersStayParseable) {
    gen g;
    for (int i = 0; i < 300; ++i) {
        // Nothing is read back and compared in this test: ill-formed bytes are replaced by U+FFFD
        // on writing, so the original text cannot return.
        XlsxOut b;
        auto& s = b.sheets.emplace_back();
        s.name = g.text(false);
        s.cells.emplace_back().src = g.text(false);
        b.problems = {g.text(false), g.text(false)};
        std::string text = write_reply(b);
        // The count has to include the growth from those replacements, one byte becoming three.
        ASSERT_EQ(count_reply(b), text.size());
        // strict UTF-8: the parse throws on anything else
        EXPECT_TRUE(nlohmann::json::parse(text).is_object()) << text;
    }
}

}  // namespace
