// Pictures, gradient fills and named cell styles of the export.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "container/base64.h"
#include "container/zip_writer.h"
#include "exchange/book.h"
#include "xlsx_export/gradients.h"
#include "xlsx_export/named_styles.h"
#include "xlsx_export/pictures.h"
#include "xlsx_export/write_workbook.h"
#include "zip/package.h"

namespace qiro::xlsx_export {
namespace {

using exchange::json_text;

json_text js(const std::string& text) { return json_text::parse(text).value(); }

// Wraps the JSON in the "book" member that the reader expects. A reading error is recorded without
// stopping the test, which then goes on with an empty book.
exchange::XlsxOut book_of(const std::string& json) {
    auto book = exchange::read_export_book("{\"book\":" + json + "}");
    EXPECT_TRUE(book) << (book ? "" : book.err().message);
    return book ? *book : exchange::XlsxOut{};
}

// Keeps the order of the package, which several tests below compare. A package that does not open
// records a failure and gives an empty list.
std::vector<std::pair<std::string, std::string>> entries_of(std::span<const uint8_t> bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    auto pkg = zip::package::open_bytes(bytes);
    EXPECT_TRUE(pkg);
    if (!pkg) return out;
    for (size_t i = 0; i < pkg->entries().size(); ++i)
        out.emplace_back(pkg->entries()[i].name, pkg->read_part(i, 1u << 30).value());
    return out;
}

// Opens the package anew on each call and returns the first entry of that name. An absent part
// gives the same empty text as an empty one.
std::string part(std::span<const uint8_t> bytes, const std::string& name) {
    for (auto& [n, text] : entries_of(bytes))
        if (n == name) return text;
    return "";
}

// Writes the entries in the order given, so a test decides where the styles part stands. The bytes
// are complete only after finish(), which writes the zip directory.
std::vector<uint8_t> package(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::vector<uint8_t> out;
    container::memory_sink sink(out);
    container::zip_writer zip(sink);
    for (const auto& [name, text] : parts) EXPECT_TRUE(zip.add_deflated(name, text));
    EXPECT_TRUE(zip.finish());
    return out;
}

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// ---- gradient placeholders

TEST(GradientPlaceholders, EqualRecordsShareAndTheBookKeepsItsColours) {
    // The two records differ only in the last digit of one stop colour, which is enough to need a
    // second placeholder.
    const json_text a = js(R"({"kind":"linear","degree":90,"stops":[[0,"#FF0000"],[1,"#0000FF"]]})");
    const json_text b = js(R"({"kind":"linear","degree":90,"stops":[[0,"#FF0000"],[1,"#0000FE"]]})");
    reset_gradient_placeholders({});
    EXPECT_EQ(gradient_placeholder_colour(a), 0xFE0000u);
    // Parsing the text again makes a separate object, so this shows that sharing goes by content
    // and not by identity.
    EXPECT_EQ(gradient_placeholder_colour(js(a.text())), 0xFE0000u);
    EXPECT_EQ(gradient_placeholder_colour(b), 0xFE0001u);
    EXPECT_EQ(gradient_placeholders().size(), 2u);

    // The argument lists colours the book already uses. With 0xFE0000 taken, numbering starts at
    // 0xFE0001, so a real colour is never mistaken for a gradient's placeholder.
    reset_gradient_placeholders({0xFE0000});
    EXPECT_EQ(gradient_placeholder_colour(a), 0xFE0001u);
    EXPECT_EQ(gradient_placeholder_colour(b), 0xFE0002u);

    reset_gradient_placeholders({});
    // Any distinct JSON value takes a slot, so plain integers fill the table. Once it is full a
    // new record gets no colour, but a known one still finds its own: 7 was the eighth record and
    // has 0xFE0007.
    for (size_t i = 0; i < most_gradients; ++i)
        ASSERT_TRUE(gradient_placeholder_colour(json_text::integer(static_cast<long long>(i))));
    EXPECT_FALSE(gradient_placeholder_colour(json_text::integer(-1)));
    EXPECT_EQ(gradient_placeholder_colour(json_text::integer(7)), 0xFE0007u);
    // The table outlives a single call and is shared by the tests, so it is emptied before the
    // next one.
    reset_gradient_placeholders({});
    EXPECT_TRUE(gradient_placeholders().empty());
}

TEST(GradientPlaceholders, WhichGradientsAreUsed) {
    const std::string stops = R"("stops":[[0,"#FFAA00"],[1,"#000000"]])";
    struct row {
        std::string fill, grad;
        bool used;
    } rows[] = {
        {"#ffaa00", R"({"kind":"linear","degree":45,"base":"#FFAA00",)" + stops + "}", true},
        {"#ffaa01", R"({"kind":"linear","degree":45,"base":"#FFAA00",)" + stops + "}", false},
        {"#FFAA00", R"({"kind":"path","box":[0,0.5,1,0.25],"base":"#FFAA00",)" + stops + "}", true},
        {"#FFAA00", R"({"kind":"path","box":[0,0.5,1],"base":"#FFAA00",)" + stops + "}", false},
        {"#FFAA00", R"({"kind":"linear","degree":361,"base":"#FFAA00",)" + stops + "}", false},
        {"#FFAA00", R"({"kind":"radial","degree":0,"base":"#FFAA00",)" + stops + "}", false},
        {"#FFAA00", R"({"kind":"linear","degree":0,"base":"#FFAA00","stops":[[1.5,"#000000"],[0,"#FFFFFF"]]})", false},
        {"#FFAA00", R"({"kind":"linear","degree":0,"base":"#FFAA00","stops":[[0,"#000000"]]})", false},
        {"#FFAA00", R"({"kind":"linear","degree":0,"base":"#FFAA00","stops":[[0,"red"],[1,"#FFFFFF"]]})", false},
    };
    // The fill must equal the gradient's base, ignoring case: #ffaa00 matches #FFAA00, #ffaa01
    // does not. The refused rows after that each break one rule: three box numbers instead of
    // four, 361 degrees, an unknown kind, a stop at 1.5, a single stop, and a colour that is not
    // hex.
    for (const row& r : rows) {
        json_text grad = js(r.grad);
        json_text style = json_text::object_of({{"fill", json_text::string(r.fill)}, {"grad", grad}});
        EXPECT_EQ(usable_gradient(style, grad), r.used) << r.fill << " " << r.grad;
    }
    // The stops are well formed and the base matches the fill, so what sets this record apart from
    // the accepted ones is having seventeen stops.
    std::string seventeen = R"({"kind":"linear","degree":0,"base":"#FFAA00","stops":[)";
    for (int i = 0; i < 17; ++i) seventeen += std::string(i ? "," : "") + "[0,\"#000000\"]";
    json_text grad = js(seventeen + "]}");
    EXPECT_FALSE(usable_gradient(json_text::object_of({{"fill", json_text::string("#FFAA00")}}), grad));
}

TEST(GradientFills, FillTexts) {
    EXPECT_EQ(gradient_fill_text(js(R"({"kind":"path","box":[0.5,0.5,0.5,0.5],"stops":[[0,"#ffffff"],[1,"#1f4e79"]]})")),
              "<fill><gradientFill type=\"path\" left=\"0.5\" right=\"0.5\" top=\"0.5\" bottom=\"0.5\">"
              "<stop position=\"0\"><color rgb=\"FFFFFFFF\"/></stop><stop position=\"1\"><color rgb=\"FF1F4E79\"/></stop>"
              "</gradientFill></fill>");
    // Colours are written in capitals with FF as alpha. One that cannot be read becomes black,
    // FF000000, and the stop itself is kept.
    EXPECT_EQ(gradient_fill_text(js(R"({"kind":"linear","degree":90,"stops":[[0,"#C00000"],[0.333,"bad"]]})")),
              "<fill><gradientFill degree=\"90\"><stop position=\"0\"><color rgb=\"FFC00000\"/></stop>"
              "<stop position=\"0.333\"><color rgb=\"FF000000\"/></stop></gradientFill></fill>");
    // A missing degree is written as 0 and missing stops leave the element empty. This function
    // only writes; usable_gradient is what turns such records down.
    EXPECT_EQ(gradient_fill_text(js(R"({"kind":"linear"})")), "<fill><gradientFill degree=\"0\"></gradientFill></fill>");

    std::string styles = "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
                         "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFE0000\"/></patternFill></fill>"
                         "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFE0001\"/></patternFill></fill></fills>";
    // The whole fill element around a placeholder is replaced, not just its colour. The box
    // 0,0,1,1 shows the order of its numbers: left and right come first, then top and bottom.
    // 0xFE0002 occurs nowhere in the text and changes nothing.
    swap_gradient_text(styles, {{0xFE0000, js(R"({"kind":"linear","degree":45})")},
                                {0xFE0001, js(R"({"kind":"path","box":[0,0,1,1]})")},
                                {0xFE0002, js(R"({"kind":"linear"})")}});
    EXPECT_EQ(styles, "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
                      "<fill><gradientFill degree=\"45\"></gradientFill></fill>"
                      "<fill><gradientFill type=\"path\" left=\"0\" right=\"0\" top=\"1\" bottom=\"1\"></gradientFill></fill></fills>");
}

TEST(GradientFills, PackageStepLeavesEverythingElse) {
    // The same colour stands in the styles part and in a sheet, to show that only the styles part
    // is rewritten.
    std::vector<uint8_t> bytes = package({{"[Content_Types].xml", "<Types/>"},
                                          {"xl/styles.xml", "<fill><x rgb=\"FFFE0000\"/></fill>"},
                                          {"xl/worksheets/sheet1.xml", "<worksheet rgb=\"FFFE0000\"/>"}});
    // With no placeholder handed out there is nothing to swap, and the result is byte for byte the
    // input.
    reset_gradient_placeholders({});
    auto same = swap_gradient_fills(bytes);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, bytes);
    (void)gradient_placeholder_colour(js(R"({"kind":"linear","degree":90})"));
    // The first colour after a reset is 0xFE0000, the one standing in the styles part above, so
    // this run finds a fill to replace.
    auto swapped = swap_gradient_fills(bytes);
    ASSERT_TRUE(swapped);
    auto parts = entries_of(*swapped);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].first, "[Content_Types].xml");
    EXPECT_EQ(parts[1].second, "<fill><gradientFill degree=\"90\"></gradientFill></fill>");
    EXPECT_EQ(parts[2].second, "<worksheet rgb=\"FFFE0000\"/>");
    // Without its last four bytes the zip's end record is incomplete and the package cannot be
    // opened. The rfind call with position 0 tests that the message starts with the given text.
    std::vector<uint8_t> broken(bytes.begin(), bytes.end() - 4);
    auto refused = swap_gradient_fills(broken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message().rfind("i/o error: ", 0), 0u) << refused.message();
    reset_gradient_placeholders({});
}

TEST(GradientFills, ThroughTheExport) {
    const std::string grad = R"({"kind":"linear","degree":90,"stops":[[0,"#C00000"],[1,"#1F4E79"]],"base":"#FFEB9C"})";
    // A1 and B1 share a gradient but differ in bold, so two cell formats must lead to one fill. C1
    // uses #FE0000 as its font colour, which pushes the placeholder on to 0xFE0001.
    auto bytes = build_workbook_package("g.xlsx", book_of(R"({"sheets":[{"name":"S","cells":[
        {"c":0,"r":0,"src":"a","style":{"fill":"#FFEB9C","grad":)" + grad + R"(}},
        {"c":1,"r":0,"src":"b","style":{"fill":"#FFEB9C","b":true,"grad":)" + grad + R"(}},
        {"c":2,"r":0,"src":"c","style":{"color":"#FE0000"}}]}]})"));
    ASSERT_TRUE(bytes) << bytes.message();
    std::string styles = part(*bytes, "xl/styles.xml");
    EXPECT_EQ(count(styles, "<gradientFill degree=\"90\">"), 1u) << styles;
    // The placeholder must be gone from the finished part, while the font colour that looks like
    // one must still be there once.
    EXPECT_EQ(count(styles, "FFFE0001"), 0u);
    EXPECT_EQ(count(styles, "FFFE0000"), 1u);  // the font's own colour
    // Exporting a plain book straight after shows that the gradients of one export do not reach
    // the next.
    auto plain = build_workbook_package("g.xlsx", book_of(R"({"sheets":[{"name":"S","cells":[{"c":0,"r":0,"src":"a"}]}]})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(count(part(*plain, "xl/styles.xml"), "gradientFill"), 0u);
}

TEST(GradientFills, PastTheLimitThePlainFillStays) {
    std::string cells;
    // Writes one cell more than the limit. The degree repeats after 361 rows, so the second stop's
    // position keeps the records distinct: i / 8192 grows by about 0.000122, which still shows in
    // the six decimals of std::to_string.
    for (size_t i = 0; i <= most_gradients; ++i)
        cells += std::string(i ? "," : "") + R"({"c":0,"r":)" + std::to_string(i) +
                 R"(,"src":"g","style":{"fill":"#FFC7CE","grad":{"kind":"linear","degree":)" +
                 std::to_string(i % 361) + R"(,"stops":[[0,"#000000"],[)" + std::to_string(double(i) / 8192) +
                 R"(,"#FFFFFF"]],"base":"#FFC7CE"}}})";
    auto bytes = build_workbook_package("g.xlsx", book_of(R"({"sheets":[{"name":"S","cells":[)" + cells + "]}]}"));
    ASSERT_TRUE(bytes) << bytes.message();
    std::string styles = part(*bytes, "xl/styles.xml");
    // The gradients up to the limit are all written. The one cell left over falls back to the
    // solid fill in its base colour.
    EXPECT_EQ(count(styles, "<gradientFill"), most_gradients);
    EXPECT_EQ(count(styles, "<fgColor rgb=\"FFFFC7CE\"/>"), 1u) << "the last cell's plain fill";
}

// ---- pictures

TEST(Pictures, Scale) {
    // The result is the first number divided by the second, with a divisor below 1 counted as 1:
    // 64 / 32 is 2, and 10 over 0 or 0.5 is 10. An infinite divisor gives 0 and NaN gives 1.
    EXPECT_DOUBLE_EQ(picture_scale(64, 32), 2);
    EXPECT_DOUBLE_EQ(picture_scale(10, 0), 10);
    EXPECT_DOUBLE_EQ(picture_scale(10, 0.5), 10);
    EXPECT_DOUBLE_EQ(picture_scale(10, std::numeric_limits<double>::infinity()), 0);
    EXPECT_DOUBLE_EQ(picture_scale(10, std::numeric_limits<double>::quiet_NaN()), 1);
}

// A 2 x 2 GIF.
const std::string gif = "R0lGODlhAgACAIAAAP8AAP///ywAAAAAAgACAAACAoRRADs=";

// The first two pictures are left out without failing the export, and they use up no number: the
// third becomes image1.gif.
TEST(Pictures, PlacedScaledOrLeftOut) {
    auto bytes = build_workbook_package("p.xlsx", book_of(R"({"sheets":[{"name":"S","cells":[{"c":0,"r":0,"src":"x"}],
        "pictures":[
          {"name":"a","descr":"","data":"not base64","from":[0,0,0,0],"to":[1,1,0,0]},
          {"name":"b","descr":"","data":"aGVsbG8=","from":[0,0,0,0],"to":[1,1,0,0]},
          {"name":"c","descr":"Two columns","data":")" + gif + R"(","from":[0,2,0.5,0],"to":[1,3,0.5,0]}]}]})"));
    ASSERT_TRUE(bytes) << bytes.message();
    std::string drawing = part(*bytes, "xl/drawings/drawing1.xml");
    EXPECT_EQ(count(drawing, "<xdr:pic>"), 1u) << drawing;
    // The third value of "from" is a fraction of the column. Half of a 64 px column is 32 px, and
    // at 9525 EMU per pixel that is 304800.
    EXPECT_NE(drawing.find("<xdr:col>0</xdr:col><xdr:colOff>304800</xdr:colOff><xdr:row>2</xdr:row>"), std::string::npos)
        << drawing;  // 32 px
    // From 0.5 in column 0 to 0.5 in column 1 is one column width, 64 x 9525 = 609600. One row of
    // 20 px gives 190500.
    EXPECT_NE(drawing.find("<a:ext cx=\"609600\" cy=\"190500\"/>"), std::string::npos) << drawing;  // 64 x 20 px
    EXPECT_NE(drawing.find("descr=\"Two columns\""), std::string::npos);
    std::string data;
    ASSERT_TRUE(container::base64_decode_into(data, gif));
    EXPECT_EQ(part(*bytes, "xl/media/image1.gif"), data);
    EXPECT_NE(part(*bytes, "xl/worksheets/sheet1.xml").find("<c r=\"A1\" t=\"s\">"), std::string::npos);
}

// ---- named styles

std::vector<exchange::NamedStyle> styles_named(const std::vector<std::string>& names) {
    // Each style starts with no built-in id, both flags off and an empty look, so a test sets only
    // the fields it is about.
    std::vector<exchange::NamedStyle> out;
    for (const auto& n : names) out.push_back({n, std::nullopt, false, false, json_text::object()});
    return out;
}

std::vector<std::string> names_of(const std::vector<taken_style>& taken) {
    std::vector<std::string> out;
    for (const auto& t : taken) out.push_back(t.name);
    return out;
}

TEST(NamedStyles, WhichAreTaken) {
    // Names are compared without case, so "good" repeats "Good" and "NORMAL" is the default style.
    // Blank names, names with control characters (the bytes C2 85 are U+0085) and names over 255
    // characters are dropped. Spaces around a name are kept, not trimmed.
    EXPECT_EQ(names_of(take_named_styles(styles_named(
                  {"Good", "good", " ", "", "Tab\there", std::string("C1\xc2\x85"), std::string(256, 'x'),
                   std::string(255, 'y'), "NORMAL", " Heading 1 ", "Bad"}))),
              (std::vector<std::string>{"Good", std::string(255, 'y'), " Heading 1 ", "Bad"}));
    // An id of 0 or 256 drops the whole style. A repeated id does not: the second style with id 3
    // stays, but loses both the id and its custom flag.
    auto built = styles_named({"Zero", "Big", "First 3", "Second 3"});
    built[0].builtin = 0;
    built[1].builtin = 256;
    built[2].builtin = 3;
    built[3].builtin = 3;
    built[3].custom_builtin = true;
    auto taken = take_named_styles(built);
    ASSERT_EQ(names_of(taken), (std::vector<std::string>{"First 3", "Second 3"}));
    EXPECT_EQ(taken[0].builtin, 3u);
    EXPECT_FALSE(taken[1].builtin);
    EXPECT_FALSE(taken[1].custom_builtin);
    std::vector<std::string> many;
    // Only the first 512 usable styles are taken, in list order, so the last is "Style 511".
    for (int i = 0; i < 600; ++i) many.push_back("Style " + std::to_string(i));
    auto first = take_named_styles(styles_named(many));
    ASSERT_EQ(first.size(), 512u);
    EXPECT_EQ(first.back().name, "Style 511");
}

TEST(NamedStyles, LinkingCells) {
    // Cells (row, column): B1 names style 1, AA3 style 2, C2 a style not taken.
    std::vector<named_cell> cells{{0, 1, 0}, {1, 2, 2}, {2, 26, 1}};
    // Indexed by the style number in a cell and gives the place of that style in the written list.
    // 0 means not taken, so C2, which names style 2, keeps its format.
    std::vector<uint32_t> position{1, 2, 0};
    std::vector<std::pair<uint32_t, uint32_t>> asked;
    // Stands in for the lookup of a cell format by old format and style place. Recording the calls
    // shows that it is asked only for cells that are linked.
    auto index_of = [&](uint32_t x, uint32_t p) {
        asked.emplace_back(x, p);
        return 100 + p;
    };
    std::string doc = "<row r=\"1\"><c r=\"A1\" s=\"4\"/><c r=\"B1\" s=\"4\" t=\"s\"><v>0</v></c></row>"
                      "<row r=\"2\"><c r=\"C2\" s=\"1\"/><c r=\"b2\"/></row>"
                      "<row r=\"3\"><c r=\"AA3\"/><c r=\"AAAA3\"/></row>";
    // An existing s attribute is changed where it stands, and a missing one is put in front of r.
    // The references b2 and AAAA3 pass through unchanged.
    EXPECT_EQ(link_cells_to_styles(doc, cells, position, index_of),
              "<row r=\"1\"><c r=\"A1\" s=\"4\"/><c r=\"B1\" s=\"101\" t=\"s\"><v>0</v></c></row>"
              "<row r=\"2\"><c r=\"C2\" s=\"1\"/><c r=\"b2\"/></row>"
              "<row r=\"3\"><c s=\"102\" r=\"AA3\"/><c r=\"AAAA3\"/></row>");
    // B1 had format 4. AA3 had no s attribute, which counts as format 0.
    EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 1}, {0, 2}}));
}

// The ids 164 and 170 leave a gap on purpose: a new number format must come after the highest id,
// not after the count.
const std::string small_styles =
    "<styleSheet><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/>"
    "<numFmt numFmtId=\"170\" formatCode=\"#,##0.0\"/></numFmts>"
    "<fonts count=\"1\"><font><sz val=\"11\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
const std::string small_sheet =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"B1\" s=\"1\"/><c r=\"C1\"/><c r=\"D1\" s=\"1\"/></row>"
    "</sheetData></worksheet>";

// Rows and columns count from 0, and key 1 of the sheets map stands for sheet1.xml. Cells are to
// be listed in sheet order, as the tests do.
named_style_cells cells_naming(const std::vector<std::tuple<uint32_t, uint32_t, std::string>>& list) {
    named_style_cells out;
    for (const auto& [r, c, name] : list) out.sheets[1].push_back({r, c, out.name_index(name)});
    return out;
}

TEST(NamedStyles, MergeIntoTheStylesPart) {
    // "good" repeats "Good" and is dropped, so the places are Good 1, Money 2 and Unused 3. D1
    // names a style that is not in the list and must keep its format.
    auto styles = styles_named({"Good", "Money & \"more\"", "good", "Unused"});
    styles[0].builtin = 26;
    styles[0].look = js(R"({"b":true,"fill":"#C6EFCE","grad":{"kind":"linear"}})");
    styles[1].look = js(R"({"nf":"#,##0.0","align":"center"})");
    styles[1].hidden = true;
    auto cells = cells_naming({{0, 0, "good"}, {0, 1, "GOOD"}, {0, 2, "Money & \"more\""}, {0, 3, "missing"}});
    auto bytes = package({{"xl/styles.xml", small_styles}, {"xl/worksheets/sheet1.xml", small_sheet},
                          {"xl/workbook.xml", "<workbook/>"}});
    auto merged = merge_named_styles(bytes, styles, cells, nullptr);
    ASSERT_TRUE(merged) << merged.message();
    auto parts = entries_of(*merged);
    ASSERT_EQ(parts.size(), 3u);
    // The styles part stood first in the input and comes last in the result; the other parts keep
    // their order.
    EXPECT_EQ(parts[0].first, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(parts[1].first, "xl/workbook.xml");
    EXPECT_EQ(parts[2].first, "xl/styles.xml");
    // A1 and B1 share format 1 and style 1; C1 (format 0) names style 2.
    EXPECT_EQ(parts[0].second,
              "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"2\"/><c r=\"B1\" s=\"2\"/><c s=\"3\" r=\"C1\"/>"
              "<c r=\"D1\" s=\"1\"/></row></sheetData></worksheet>");
    const std::string& doc = parts[2].second;
    // Two formats are added to the two there, one for each distinct pair of old format and style.
    // "Unused" adds a cell style format, 1 + 3 = 4, but no cell format, since no cell names it.
    EXPECT_NE(doc.find("<cellXfs count=\"4\">"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"1\" applyNumberFormat=\"1\"/>"),
              std::string::npos);
    EXPECT_NE(doc.find("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"2\"/>"), std::string::npos);
    EXPECT_NE(doc.find("<cellStyleXfs count=\"4\">"), std::string::npos);
    // The code #,##0.0 is the package's 170 already; none is new.
    EXPECT_NE(doc.find("<numFmts count=\"2\">"), std::string::npos);
    EXPECT_NE(doc.find("<xf numFmtId=\"170\" fontId=\"2\" fillId=\"0\" borderId=\"1\" applyNumberFormat=\"1\" "
                       "applyFont=\"1\" applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>"),
              std::string::npos) << doc;
    // The scratch fonts are the writer's, appended once each.
    EXPECT_NE(doc.find("<fonts count=\"3\">"), std::string::npos);
    // The fill of "Good" is the one added. The gradient in its look is not written, as the next
    // check shows.
    EXPECT_NE(doc.find("<fills count=\"2\">"), std::string::npos);
    EXPECT_EQ(count(doc, "gradientFill"), 0u);
    // Styles follow the existing Normal in list order. The name is escaped for XML, and a style is
    // listed even if no cell uses it.
    EXPECT_NE(doc.find("<cellStyles count=\"4\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                       "<cellStyle name=\"Good\" xfId=\"1\" builtinId=\"26\"/>"
                       "<cellStyle name=\"Money &amp; &quot;more&quot;\" xfId=\"2\" hidden=\"1\"/>"
                       "<cellStyle name=\"Unused\" xfId=\"3\"/></cellStyles>"),
              std::string::npos) << doc;
}

TEST(NamedStyles, NumberFormatIdsAndOddPackages) {
    auto styles = styles_named({"Thousandths"});
    styles[0].look = js(R"({"nf":"0.0000"})");
    auto cells = cells_naming({{0, 0, "Thousandths"}});
    auto bytes = package({{"xl/styles.xml", small_styles}, {"xl/worksheets/sheet1.xml", small_sheet}});
    auto merged = merge_named_styles(bytes, styles, cells, nullptr);
    ASSERT_TRUE(merged);
    std::string doc = part(*merged, "xl/styles.xml");
    // The highest id in the package is 170, so the new code gets 171, although 165 to 169 are
    // free.
    EXPECT_NE(doc.find("<numFmt numFmtId=\"171\" formatCode=\"0.0000\"/></numFmts>"), std::string::npos) << doc;

    // Takes out the number formats and points the cell format that used 164 at 0, so nothing
    // refers to a removed entry. The merge must then create the element in front of the fonts, as
    // the schema orders it, and start at 164, the first id for custom formats.
    std::string bare = std::regex_replace(small_styles, std::regex("<numFmts.*</numFmts>"), "");
    bare = std::regex_replace(bare, std::regex("numFmtId=\"164\""), "numFmtId=\"0\"");
    merged = merge_named_styles(package({{"xl/styles.xml", bare}, {"xl/worksheets/sheet1.xml", small_sheet}}),
                                styles, cells, nullptr);
    ASSERT_TRUE(merged);
    doc = part(*merged, "xl/styles.xml");
    EXPECT_NE(doc.find("<styleSheet><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0000\"/></numFmts><fonts"),
              std::string::npos) << doc;

    // Fonts are required, unlike number formats: without the element the merge fails with a
    // message instead of making one.
    std::string no_fonts = std::regex_replace(bare, std::regex("<fonts.*</fonts>"), "");
    merged = merge_named_styles(package({{"xl/styles.xml", no_fonts}, {"xl/worksheets/sheet1.xml", small_sheet}}),
                                styles, cells, nullptr);
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.message(), "styles.xml has no fonts");

    // No cell style formats: the same entries, no named style.
    std::string no_xfs = std::regex_replace(small_styles, std::regex("<cellStyleXfs.*</cellStyleXfs>"),
                                            "<cellStyleXfs count=\"0\"/>");
    auto plain = package({{"xl/styles.xml", no_xfs}, {"xl/worksheets/sheet1.xml", small_sheet}});
    // Without a cell style format to build on, the merge succeeds but adds nothing. Entries are
    // compared here, not bytes.
    merged = merge_named_styles(plain, styles, cells, nullptr);
    ASSERT_TRUE(merged);
    EXPECT_EQ(entries_of(*merged), entries_of(plain));

    // Nothing to write: the very same bytes.
    auto none = merge_named_styles(bytes, styles_named({"Normal"}), cells, nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, bytes);

    auto missing = merge_named_styles(package({{"xl/workbook.xml", "<workbook/>"}}), styles, cells, nullptr);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.message(), "xl/styles.xml: specified file not found in archive");
    // A damaged archive is reported as an i/o error, unlike the readable one above that only lacks
    // its styles part.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);
    auto broken = merge_named_styles(cut, styles, cells, nullptr);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.message().rfind("i/o error: ", 0), 0u) << broken.message();
}

// The single rewrite gives the bytes of the steps one after another.
TEST(NamedStyles, OnePassAsTheStepsWouldMakeIt) {
    const std::string grad = R"({"kind":"path","box":[0.5,0.5,0.5,0.5],"stops":[[0,"#FFFFFF"],[1,"#000000"]],"base":"#DDEBF7"})";
    // The book mixes what the steps have to agree on: two spellings of one style, a style with a
    // gradient on the same cell, an error value, a changed default font and a second sheet.
    const std::string json = R"({"sheets":[
        {"name":"One","cells":[{"c":0,"r":0,"src":"=1+1","value":2,"style":{"cs":"Good","b":true}},
          {"c":1,"r":0,"src":"yes","style":{"cs":"good"}},{"c":2,"r":0,"src":"TRUE","style":{"cs":"Bad","fill":"#DDEBF7","grad":)" + grad + R"(}},
          {"c":0,"r":1,"src":"=1/0","value":{"error":"#DIV/0!"},"style":{"cs":"Heading 1"}}],"heights":{"0":30}},
        {"name":"Two","cells":[{"c":3,"r":4,"src":"4","value":4,"style":{"cs":"Bad"}}]}],
      "defaults":{"font_name":"Arial","font_size":10},
      "calc":{"styles":[{"name":"Good","builtin":26,"look":{"fill":"#C6EFCE","color":"#006100"}},
                        {"name":"Bad","builtin":27,"look":{"fill":"#FFC7CE","nf":"0.0%"}},
                        {"name":"Heading 1","builtin":16,"look":{"b":true,"size":15,"borders":{"b":"thick:#4472C4"}}}]}})";
    auto book = book_of(json);
    auto one = build_workbook_package("s.xlsx", book);
    // The third argument selects the separate steps; left out, the export makes the single pass.
    // Both start from the same book.
    auto steps = build_workbook_package("s.xlsx", book, true);
    ASSERT_TRUE(one) << one.message();
    ASSERT_TRUE(steps) << steps.message();
    // The document properties carry the time of the export.
    auto a = entries_of(*one), b = entries_of(*steps);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, b[i].first);
        if (a[i].first != "docProps/core.xml") EXPECT_EQ(a[i].second, b[i].second) << a[i].first;
    }
    EXPECT_EQ(a.back().first, "xl/styles.xml");
    std::string styles = a.back().second;
    // The third style in the list gets xfId 3, because Normal holds 0.
    EXPECT_NE(styles.find("<cellStyle name=\"Heading 1\" xfId=\"3\" builtinId=\"16\"/>"), std::string::npos) << styles;
    EXPECT_EQ(count(styles, "<gradientFill type=\"path\""), 1u);
    std::string sheet = part(*one, "xl/worksheets/sheet1.xml");
    // The height of 30 is in pixels and is written in points: 30 x 0.75 = 22.5.
    EXPECT_NE(sheet.find("ht=\"22.5\""), std::string::npos);
}

}  // namespace
}  // namespace qiro::xlsx_export
