// The styles part's tables, the looks of cell and differential formats and
// the number-format kinds, from small styles parts made here.

#include "xlsx_import/looks.h"

#include <gtest/gtest.h>

#include "dribble.h"
#include "xlsx_import/format_looks.h"
#include "xlsx_import/number_formats.h"
#include "xlsx_import/styles.h"
#include "zip_maker.h"

namespace qiro::xlsx_import {
namespace {

// Turns small pieces of styles XML into the tables the import keeps, then checks those tables, the
// looks derived from them and the losses they report. Most tests feed text through styles_of,
// which runs styles_part_reader over events delivered 13 bytes at a time, so tags and values are
// split between deliveries. The resulting tables go with a fixed set of theme colours to look_at
// or look_of_format, and the keys are compared as JSON text. The limit on cell formats is tested
// through a real zip package and read_styles_part instead, and the number-format kinds call
// number_format_keys directly with a map of codes.
Styles styles_of(std::string_view xml) {
    styles_reading state;
    xml::dribble src(xml, 13);
    import::pump_part_events(src, {}, [&](const import::part_event& ev) { styles_part_reader(state, ev); });
    // The move has to be spelled out: a member of a local is not moved implicitly on return, so
    // without it all the tables would be copied.
    return std::move(state.styles);
}

// Twelve theme colours, so theme="20" or theme="40" in a test lies past the end. The first two
// stand in the opposite order to their theme numbers: theme="1" is expected to give #000000, which
// is the first entry here, while theme="4" gives #4472c4, the entry at index 4.
ColourTables tables() {
    return {{"#000000", "#ffffff", "#44546a", "#e7e6e6", "#4472c4", "#ed7d31", "#a5a5a5", "#ffc000", "#5b9bd5",
             "#70ad47", "#0563c1", "#954f72"},
            default_palette()};
}

// One font here and two fills below fix the numbering: the first font a differential format brings
// becomes index 1 and its first fill index 2, and the tests count on that.
const char* base_fonts = R"(<fonts><font><sz val="11"/><color theme="1"/><name val="Calibri"/></font></fonts>)";
const char* base_fills = R"(<fills><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)";

// A styles part of one extra font, fill and border and one cell format
// using them (index 1), around the usual first entries.
std::string one_format(const std::string& font, const std::string& fill, const std::string& border,
                       const std::string& xf_attrs, const std::string& xf_body = "", const std::string& extra = "") {
    // The ids in the second xf are fixed at font 1, fill 2 and border 1, so a caller must pass
    // exactly one element for each, if only an empty one such as <font/>. With one missing, the id
    // would point past the end of its table.
    return R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + extra +
           R"(<fonts><font><sz val="11"/><color theme="1"/><name val="Calibri"/></font>)" + font +
           "</fonts><fills><fill><patternFill/></fill><fill><patternFill patternType=\"gray125\"/></fill>" + fill +
           "</fills><borders><border/>" + border + R"(</borders><cellXfs><xf/><xf fontId="1" fillId="2" borderId="1" )" +
           xf_attrs + ">" + xf_body + "</xf></cellXfs></styleSheet>";
}

// The text lists the members in alphabetical order, so expected strings must be written that way
// too. The default index is the format that one_format builds; index 0 is its empty xf.
std::string keys_of(const std::string& styles_xml, size_t index = 1) {
    return look_at(styles_of(styles_xml), tables(), index).keys.text();
}

// One part packed with odd values. The prefix x is bound to a made-up namespace and the base
// tables carry no prefix at all, yet both are read, so elements are matched by their local names.
TEST(StylesReader, TablesAndBounds) {
    std::string name300(300, 'n');
    Styles s = styles_of(std::string(R"(<x:styleSheet xmlns:x="m"><x:numFmts><x:numFmt numFmtId="164" formatCode="0.0"/><x:numFmt numFmtId="164" formatCode="0.00"/><x:numFmt numFmtId="165"/><x:numFmt formatCode="0"/></x:numFmts>)") +
                         base_fonts + base_fills +
                         R"(<x:borders><x:border diagonalUp="1"><x:left style="none"><x:color rgb="FFFF0000"/></x:left><x:right style="thin"><x:color rgb="FF00FF00"/></x:right><x:vertical style="thin"/><x:diagonal style="dashed"/></x:border></x:borders>)"
                         R"(<x:cellStyleXfs><x:xf numFmtId="3" fontId="0"/></x:cellStyleXfs>)"
                         R"(<x:cellXfs><x:xf numFmtId="164" fontId="7" fillId="x" borderId="+2" xfId="0" quotePrefix="1"><x:alignment horizontal="center" indent="300" textRotation="200" readingOrder="2" wrapText="true"/><x:protection locked="0" hidden="1"/></x:xf>)"
                         R"(<x:xf><x:alignment textRotation="255" indent="x"/></x:xf><x:xf><x:alignment textRotation="0"/></x:xf></x:cellXfs>)"
                         R"(<x:cellStyles><x:cellStyle name="Normal" xfId="0" builtinId="0"/><x:cellStyle name="   " xfId="0"/><x:cellStyle name=")" + name300 + R"(" xfId="3" customBuiltin="1"/></x:cellStyles>)"
                         R"(<x:dxfs><x:dxf><x:font><x:b val="0"/><x:i/><x:u val="double"/><x:strike val="false"/></x:font><x:numFmt numFmtId="170" formatCode="0.000"/><x:fill><x:patternFill><x:bgColor rgb="FF112233"/></x:patternFill></x:fill></x:dxf></x:dxfs>)"
                         R"(<x:colors><x:indexedColors><x:rgbColor rgb="FF010203"/><x:rgbColor rgb="bad"/></x:indexedColors></x:colors>)"
                         R"(<x:extLst><x:font><x:b/></x:font></x:extLst></x:styleSheet>)");
    // Of the four numFmt entries only 164 is stored, its second code replacing the first; the one
    // without a code and the one without an id are dropped. The other entry, 170, comes from the
    // differential format, which shares this map.
    EXPECT_EQ(s.num_fmts.size(), 2u);
    EXPECT_EQ(s.num_fmts[164], "0.00");
    EXPECT_EQ(s.num_fmts[170], "0.000");
    ASSERT_EQ(s.fonts.size(), 2u);  // the extLst font is ignored
    // The second font is the differential format's, appended to the common list. An element
    // without val switches its property on, val="0" and val="false" switch it off, and a double
    // underline counts as an underline.
    EXPECT_FALSE(s.fonts[1].bold);
    EXPECT_TRUE(s.fonts[1].italic);
    EXPECT_TRUE(s.fonts[1].underline);
    EXPECT_FALSE(s.fonts[1].strike);
    ASSERT_EQ(s.borders.size(), 1u);
    // Sides are held by position: 1 is right, 3 is left and 4 is the diagonal. The vertical side
    // has no place of its own and only sets other_sides.
    const auto& b = s.borders[0];
    EXPECT_FALSE(b.sides[3]);  // left style none: absent, its colour goes nowhere
    ASSERT_TRUE(b.sides[1] && b.sides[1]->colour);
    EXPECT_EQ(b.sides[1]->colour->rgb, "FF00FF00");
    EXPECT_TRUE(b.other_sides);
    ASSERT_TRUE(b.sides[4]);
    EXPECT_TRUE(b.diagonal_up);
    ASSERT_EQ(s.cell_xfs.size(), 3u);
    const CellXf& x = s.cell_xfs[0];
    EXPECT_EQ(x.num_fmt_id, 164u);
    // Kept as 7 although there are only two fonts: the reader does not check ids against the
    // tables, so whoever looks up an entry has to handle one past the end.
    EXPECT_EQ(x.font_id, 7u);
    // An id that is no number falls back to 0, while the leading plus in "+2" is accepted.
    EXPECT_EQ(x.fill_id, 0u);
    EXPECT_EQ(x.border_id, 2u);
    EXPECT_TRUE(x.quote_prefix);
    // An indent above 250 is lowered to 250, but a rotation of 200 is not brought into range; it
    // is dropped. The special value 255 is kept in the next format, and an explicit 0 counts as no
    // rotation.
    EXPECT_EQ(x.indent, 250u);
    EXPECT_FALSE(x.rotation);
    EXPECT_EQ(x.reading_order, 2u);
    EXPECT_TRUE(x.wrap && x.unlocked && x.hidden);
    EXPECT_EQ(s.cell_xfs[1].rotation, 255u);
    EXPECT_EQ(s.cell_xfs[1].indent, 0u);
    EXPECT_FALSE(s.cell_xfs[2].rotation);
    EXPECT_EQ(s.style_xfs.size(), 1u);
    // Three styles were given; the one whose name is only spaces is dropped, so the 300-letter
    // name, cut to 255, moves up to index 1.
    ASSERT_EQ(s.cell_styles.size(), 2u);
    EXPECT_EQ(s.cell_styles[1].name, std::string(255, 'n'));
    EXPECT_TRUE(s.cell_styles[1].custom_builtin);
    EXPECT_FALSE(s.cell_styles[1].builtin_id);
    ASSERT_EQ(s.dxfs.size(), 1u);
    // A differential format is stored in the same type as a cell format, with ids into the shared
    // tables. Its font and fill were appended after the base ones, at 1 and 2. It has no border,
    // and no_index says so, because 0 would name a real entry.
    const CellXf& d = s.dxfs[0];
    EXPECT_EQ(d.font_id, 1u);
    EXPECT_EQ(d.fill_id, 2u);
    EXPECT_EQ(d.border_id, no_index);
    EXPECT_EQ(d.num_fmt_id, 170u);
    ASSERT_TRUE(s.fills[2].fg);
    EXPECT_EQ(s.fills[2].fg->rgb, "FF112233");  // a differential fill's bgColor is its colour
    EXPECT_FALSE(s.fills[2].bg);
    // The unreadable second colour keeps its place as an empty value. Dropping it would shift each
    // later colour to a wrong palette index.
    EXPECT_EQ(s.palette_colours, (std::vector<std::optional<std::string>>{"#010203", std::nullopt}));
}

// Each list except the cell formats is given more entries than its limit, to show that the reader
// stops storing but goes on reading the tables that follow.
TEST(StylesReader, BoundedLists) {
    std::string many = "<styleSheet><cellXfs>";
    for (int i = 0; i < 40; ++i) many += "<xf/>";
    many += "</cellXfs><fills><fill><gradientFill>";
    for (int i = 0; i < 40; ++i) many += "<stop position=\"0\"><color rgb=\"FF000000\"/></stop>";
    many += "</gradientFill></fill></fills><colors><indexedColors>";
    for (int i = 0; i < 70; ++i) many += "<rgbColor rgb=\"FF0000FF\"/>";
    many += "</indexedColors></colors><cellStyleXfs>";
    for (int i = 0; i < 2100; ++i) many += "<xf/>";
    many += "</cellStyleXfs><cellStyles>";
    for (int i = 0; i < 600; ++i) many += "<cellStyle name=\"s" + std::to_string(i) + "\"/>";
    many += "</cellStyles></styleSheet>";
    Styles s = styles_of(many);
    EXPECT_EQ(s.cell_xfs.size(), 40u);
    // The LossFlags test shows 17 stops to be too many to draw, so a gradient cut to 32 can still
    // be recognised as too long.
    EXPECT_EQ(s.fills[0].gradient->stops.size(), 32u);
    EXPECT_EQ(s.palette_colours.size(), 64u);
    EXPECT_EQ(s.style_xfs.size(), 2049u);
    EXPECT_EQ(s.cell_styles.size(), 513u);
    // These cuts are silent; only what goes past them is left out, and the flag stays clear.
    EXPECT_FALSE(s.past_limit);
}

TEST(StylesReader, MillionFormatsAtMost) {
    std::string part = "<styleSheet><cellXfs>";
    // Each "<xf/>" takes 5 bytes and the tags around them 44, so the 64 spare bytes are enough and
    // the string of about 10 MB is never reallocated while it grows.
    part.reserve(2'000'000 * 5 + 64);
    for (int i = 0; i < 2'000'000; ++i) part += "<xf/>";
    part += "</cellXfs></styleSheet>";
    zip::testing::maker m;
    m.add("xl/styles.xml", part);
    // The package takes ownership of its bytes as a vector, while the maker returns a string,
    // hence the copy inside the lambda. The styles part is the only part in the zip, so
    // read_styles_part gets by without a workbook part.
    auto pkg = zip::package::open_owned([&] {
        std::string z = m.build();
        return std::vector<uint8_t>(z.begin(), z.end());
    }());
    ASSERT_TRUE(pkg);
    xlsx::LossReport report;
    Styles s = read_styles_part(pkg.value(), report);
    EXPECT_EQ(s.cell_xfs.size(), most_style_entries);
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].what, "cell formats past the limit of 1,000,000 (shown plain)");
    // A million formats are dropped, yet the loss counts once for the part, not once for each
    // format. The limit is written out in the expected text, so changing most_style_entries means
    // changing this text as well.
    EXPECT_EQ(report.entries[0].count, 1u);
    // A cell naming a dropped format gets the empty look.
    LookCache cache;
    // Index 1,500,000 existed in the part but lies beyond the 1,000,000 formats kept.
    EXPECT_EQ(cache_look(cache, 1'500'000, s, tables()).keys.text(), "{}");
}

TEST(Looks, FontsFillsBordersAlignment) {
    struct row {
        const char* what;
        std::string styles;
        const char* keys;
    };
    // Empty elements that fill the slots one_format needs and add no keys, so each row shows the
    // effect of the one part it changes.
    const std::string f0 = "<font/>", fill0 = "<fill/>", b0 = "<border/>";
    // Defaults produce no key: Calibri, size 11, theme black, general and bottom alignment, black
    // borders. A solid fill uses its fgColor alone. For gradients, "fill" and "base" repeat the
    // first stop's colour, and numbers are held in range: degree 400 becomes 360, positions -1 and
    // 7 become 0 and 1. The box is ordered left, right, top, bottom, so 0.5, 2, -1, 0.25 gives
    // [0.5,1.0,0.0,0.25], and a path gradient ignores its degree. An unknown line style is drawn
    // thin, and a diagonal without a direction runs both ways.
    const row rows[] = {
        {"bold Calibri 11 in theme black", one_format(R"(<font><b/><sz val="11"/><color theme="1"/><name val="Calibri"/></font>)", fill0, b0, ""), R"({"b":true})"},
        {"font name, size, script, colour", one_format(R"(<font><i/><u/><strike/><vertAlign val="superscript"/><sz val="10.5"/><color rgb="FFC00000"/><name val="Arial"/></font>)", fill0, b0, ""),
         R"({"color":"#c00000","font":"Arial","i":true,"s":true,"script":"super","size":10.5,"u":true})"},
        {"size that is no number", one_format(R"(<font><sz val="12pt"/><vertAlign val="baseline"/></font>)", fill0, b0, ""), "{}"},
        {"solid fill, theme accent", one_format(f0, R"(<fill><patternFill patternType="solid"><fgColor theme="4"/></patternFill></fill>)", b0, ""), R"({"fill":"#4472c4"})"},
        {"solid fill, system colour", one_format(f0, R"(<fill><patternFill patternType="solid"><fgColor indexed="64"/></patternFill></fill>)", b0, ""), "{}"},
        {"solid fill, palette past its end", one_format(f0, R"(<fill><patternFill patternType="solid"><fgColor indexed="80"/></patternFill></fill>)", b0, ""), "{}"},
        {"pattern fill", one_format(f0, R"(<fill><patternFill patternType="darkGrid"><fgColor theme="4"/><bgColor rgb="FFFFFFFF"/></patternFill></fill>)", b0, ""),
         R"({"fill":"#4472c4","fillbg":"#ffffff","pattern":"darkGrid"})"},
        {"fill without a pattern in a cell format", one_format(f0, R"(<fill><patternFill><fgColor theme="4"/></patternFill></fill>)", b0, ""), "{}"},
        {"linear gradient", one_format(f0, R"(<fill><gradientFill degree="90"><stop position="0"><color rgb="FFFFFFFF"/></stop><stop position="1"><color theme="4"/></stop></gradientFill></fill>)", b0, ""),
         R"({"fill":"#ffffff","grad":{"base":"#ffffff","degree":90.0,"kind":"linear","stops":[[0.0,"#ffffff"],[1.0,"#4472c4"]]}})"},
        {"gradient degree past 360, positions past 1", one_format(f0, R"(<fill><gradientFill degree="400"><stop position="-1"><color rgb="FF000000"/></stop><stop position="7"><color rgb="FF0000FF"/></stop></gradientFill></fill>)", b0, ""),
         R"({"fill":"#000000","grad":{"base":"#000000","degree":360.0,"kind":"linear","stops":[[0.0,"#000000"],[1.0,"#0000ff"]]}})"},
        {"path gradient, box held within 0..1", one_format(f0, R"(<fill><gradientFill type="path" left="0.5" right="2" top="-1" bottom="0.25" degree="45"><stop position="0"><color rgb="FF000000"/></stop><stop position="1"><color rgb="FFFFFFFF"/></stop></gradientFill></fill>)", b0, ""),
         R"({"fill":"#000000","grad":{"base":"#000000","box":[0.5,1.0,0.0,0.25],"kind":"path","stops":[[0.0,"#000000"],[1.0,"#ffffff"]]}})"},
        {"gradient stop without colour", one_format(f0, R"(<fill><gradientFill><stop position="0"/><stop position="1"><color rgb="FFFFFFFF"/></stop></gradientFill></fill>)", b0, ""), "{}"},
        {"medium left border in colour", one_format(f0, fill0, R"(<border><left style="medium"><color rgb="FFC23049"/></left><top style="thin"><color rgb="FF000000"/></top></border>)", ""),
         R"({"borders":{"l":"medium:#c23049","t":"thin"}})"},
        {"border colour that is no colour", one_format(f0, fill0, R"(<border><left style="medium"><color rgb="12345"/></left></border>)", ""), R"({"borders":{"l":"medium"}})"},
        {"unknown line style", one_format(f0, fill0, R"(<border><bottom style="wavy"/></border>)", ""), R"({"borders":{"b":"thin"}})"},
        {"diagonal, neither direction", one_format(f0, fill0, R"(<border><diagonal style="thin"/></border>)", ""), R"({"borders":{"d":"thin","dir":"ud"}})"},
        {"diagonal up", one_format(f0, fill0, R"(<border diagonalUp="1"><diagonal style="thin"/></border>)", ""), R"({"borders":{"d":"thin","dir":"u"}})"},
        {"start and end sides", one_format(f0, fill0, R"(<border><start style="thick"/><end style="hair"/></border>)", ""), R"({"borders":{"l":"thick","r":"hair"}})"},
        {"alignment", one_format(f0, fill0, b0, "", R"(<alignment horizontal="centerContinuous" vertical="center" wrapText="1" shrinkToFit="1" indent="300" textRotation="255" readingOrder="1"/>)"),
         R"({"halign":"centerContinuous","indent":250,"rot":255,"rtl":1,"shrink":true,"valign":"middle","wrap":true})"},
        {"alignment, plain values", one_format(f0, fill0, b0, "", R"(<alignment horizontal="general" vertical="bottom" textRotation="200"/>)"), "{}"},
        {"alignment left, top", one_format(f0, fill0, b0, "", R"(<alignment horizontal="left" vertical="top"/>)"), R"({"align":"left","valign":"top"})"},
        {"protection and quote prefix", one_format(f0, fill0, b0, R"(quotePrefix="1")", R"(<protection locked="false" hidden="true"/>)"),
         R"({"hideformula":true,"qp":true,"unlocked":true})"},
    };
    for (const auto& r : rows) EXPECT_EQ(keys_of(r.styles), r.keys) << r.what;
}

// The three flags are independent, and each row with a loss sets exactly one. A border colour that
// cannot be resolved counts as a colour loss, whereas an unknown line style or an inner side
// counts as a border loss. A fill colour that cannot be resolved counts as a fill loss, not a
// colour loss.
TEST(Looks, LossFlags) {
    struct row {
        const char* what;
        std::string styles;
        bool border, fill, colour;
    };
    const std::string f0 = "<font/>", fill0 = "<fill/>", b0 = "<border/>";
    std::string stops17;
    for (int i = 0; i < 17; ++i) stops17 += "<stop position=\"0\"><color rgb=\"FF000000\"/></stop>";
    const row rows[] = {
        {"plain", one_format(f0, fill0, b0, ""), false, false, false},
        {"palette fill past its end", one_format(f0, R"(<fill><patternFill patternType="solid"><fgColor indexed="80"/></patternFill></fill>)", b0, ""), false, true, false},
        {"theme fill past the theme", one_format(f0, R"(<fill><patternFill patternType="lightGrid"><bgColor theme="40"/></patternFill></fill>)", b0, ""), false, true, false},
        {"one stop", one_format(f0, R"(<fill><gradientFill><stop position="0"><color rgb="FF000000"/></stop></gradientFill></fill>)", b0, ""), false, true, false},
        {"stop in a system colour", one_format(f0, R"(<fill><gradientFill><stop position="0"><color indexed="64"/></stop><stop position="1"><color rgb="FF000000"/></stop></gradientFill></fill>)", b0, ""), false, true, false},
        {"more stops than the page draws", one_format(f0, "<fill><gradientFill>" + stops17 + "</gradientFill></fill>", b0, ""), false, true, false},
        {"font colour past the palette", one_format(R"(<font><color indexed="77"/></font>)", fill0, b0, ""), false, false, true},
        {"border colour past the theme", one_format(f0, fill0, R"(<border><top style="thin"><color theme="20"/></top></border>)", ""), false, false, true},
        {"inner sides", one_format(f0, fill0, R"(<border><horizontal style="thin"/></border>)", ""), true, false, false},
        {"unknown line style", one_format(f0, fill0, R"(<border><top style="wavy"/></border>)", ""), true, false, false},
    };
    for (const auto& r : rows) {
        Look look = look_at(styles_of(r.styles), tables(), 1);
        EXPECT_EQ(look.border_loss, r.border) << r.what;
        EXPECT_EQ(look.fill_loss, r.fill) << r.what;
        EXPECT_EQ(look.colour_loss, r.colour) << r.what;
        // A lost fill must leave no "fill" key at all, not a guess at its colour or part of its
        // gradient.
        if (r.fill) EXPECT_EQ(look.keys.member("fill"), std::nullopt) << r.what;
    }
    // The same look is reported for two sheets. Both reports merge into one entry with a count of
    // 2 and the sheet names joined in its detail. The look comes from a plain palette fill, which
    // shares its loss text with gradients.
    Look look = look_at(styles_of(rows[1].styles), tables(), 1);
    xlsx::LossReport report;
    report_look_losses(report, "Sheet1", look);
    report_look_losses(report, "Sheet2", look);
    auto lost = xlsx::finish_loss_report(report);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].what, "gradient fills with palette colours and palette colours");
    EXPECT_EQ(lost[0].count, 2u);
    EXPECT_EQ(lost[0].detail, "in Sheet1, Sheet2");
}

TEST(Looks, DifferentialFormats) {
    Styles s = styles_of(std::string("<styleSheet>") + base_fonts + base_fills +
                         R"(<dxfs><dxf><font><b/><color theme="1"/><name val="Arial"/><sz val="20"/></font></dxf>)"
                         R"(<dxf><fill><patternFill><bgColor rgb="FFFFC7CE"/></patternFill></fill></dxf>)"
                         R"(<dxf><fill><patternFill patternType="darkGrid"><bgColor rgb="FFFFC7CE"/></patternFill></fill></dxf>)"
                         R"(<dxf><border><left style="thin"/></border><numFmt numFmtId="164" formatCode="0.0%"/></dxf></dxfs></styleSheet>)");
    ASSERT_EQ(s.dxfs.size(), 4u);
    // The last argument selects the rules for differential formats. The lambda returns a whole
    // Look, so both its keys and its loss flags can be checked.
    auto keys = [&](size_t i) { return look_of_format(s, tables(), s.dxfs[i], true); };
    EXPECT_EQ(keys(0).keys.text(), R"({"b":true,"color":"#000000"})");  // black kept, no font or size
    // Without a patternType a differential fill is taken as solid, with bgColor as its colour; in
    // a cell format the same omission means no fill. With a named pattern, as in the next format,
    // nothing is drawn and the fill is flagged as lost.
    EXPECT_EQ(keys(1).keys.text(), R"({"fill":"#ffc7ce"})");
    EXPECT_EQ(keys(2).keys.text(), "{}");
    EXPECT_TRUE(keys(2).fill_loss);
    // The code 0.0% was declared inside the dxf itself. It is found through num_fmts, where the
    // reader put it under id 164.
    EXPECT_EQ(keys(3).keys.text(), R"({"borders":{"l":"thin"},"dp":1,"fmt":"percent"})");
}

TEST(Looks, NamedStylesAndPastTheEnd) {
    // The only border has an inner side and sits at index 0, which formats without a borderId use,
    // so each look made from this part carries a border loss.
    std::string part = std::string("<styleSheet>") + base_fonts + base_fills +
                       R"(<borders><border><horizontal style="thin"/></border></borders><cellStyleXfs><xf/><xf/><xf/></cellStyleXfs><cellXfs><xf xfId="0"/><xf xfId="1"/><xf xfId="2"/></cellXfs>)"
                       R"(<cellStyles><cellStyle name="Normal" xfId="0" builtinId="0"/><cellStyle name="Good" xfId="1" builtinId="26"/><cellStyle name="NORMAL" xfId="2" builtinId="3"/></cellStyles></styleSheet>)";
    Styles s = styles_of(part);
    // The default style gives no name, and the spelling NORMAL counts as the default too, even
    // with a different builtinId, so the name is compared without regard to case.
    EXPECT_EQ(look_at(s, tables(), 0).style_name, std::nullopt);
    EXPECT_EQ(look_at(s, tables(), 1).style_name, "Good");
    EXPECT_EQ(look_at(s, tables(), 2).style_name, std::nullopt);
    // There are three formats, so index 3 is the first past the end. It is treated as a format
    // whose ids are all 0, which leads it to the border at index 0.
    Look past = look_at(s, tables(), 3);
    EXPECT_EQ(past.keys.text(), "{}");
    EXPECT_EQ(past.style_name, std::nullopt);
    EXPECT_TRUE(past.border_loss);  // the flags of an all-zero format stay
    LookCache cache;
    // The addresses are compared, not the contents: indices past the end share one cached look,
    // and below, a repeated index returns the entry already stored. References from cache_look
    // must therefore stay valid across further calls.
    EXPECT_EQ(&cache_look(cache, 3, s, tables()), &cache_look(cache, 99, s, tables()));
    EXPECT_EQ(cache_look(cache, 1, s, tables()).style_name, "Good");
    EXPECT_EQ(&cache_look(cache, 1, s, tables()), &cache_look(cache, 1, s, tables()));
    // The index is passed in because the look does not hold it. Style name and losses are written
    // beside the look, so a format with no keys of its own still yields a line with content.
    EXPECT_EQ(format_look_line(1, cache_look(cache, 1, s, tables())),
              R"({"cs":"Good","index":1,"look":{},"losses":["border line styles with no equivalent here"]})");
}

TEST(NumberFormats, Kinds) {
    struct row {
        uint32_t id;
        const char* code;  // stored under the id, or none
        const char* keys;
    };
    const char* none = nullptr;
    // Built-in ids are resolved by number, so 14 ignores the code stored under it. Other ids are
    // classified by their code, and one that fits no known kind is kept whole under "nf": times,
    // text, quoted literals, several sections. An accounting code is the exception, recognised
    // despite its sections. "cur" is set for accounting only, not for currency, and yyyy-mm-dd
    // needs no "datefmt". Fourteen decimals are lowered to 10.
    const row rows[] = {
        {0, none, "{}"},
        {1, none, R"({"dp":0})"},
        {2, none, R"({"dp":2})"},
        {4, none, R"({"dp":2,"fmt":"number"})"},
        {10, none, R"({"dp":2,"fmt":"percent"})"},
        {11, none, R"({"dp":2,"fmt":"scientific"})"},
        {14, none, R"({"datefmt":"builtin:14","fmt":"date"})"},
        {14, "yyyy-mm-dd", R"({"datefmt":"builtin:14","fmt":"date"})"},
        {44, none, R"({"acctfmt":"builtin:44","cur":"$","dp":2,"fmt":"accounting"})"},
        {41, none, R"({"acctfmt":"builtin:41","dp":0,"fmt":"accounting"})"},
        {48, none, R"({"dp":1,"fmt":"scientific"})"},
        {38, none, R"({"nf":"builtin:38"})"},
        {22, none, R"({"nf":"builtin:22"})"},
        {164, "yyyy-mm-dd", R"({"fmt":"date"})"},
        {164, "dd/mm/yyyy", R"({"datefmt":"dd/mm/yyyy","fmt":"date"})"},
        {164, "m/d/yyyy h:mm", R"({"nf":"m/d/yyyy h:mm"})"},
        {164, "h:mm:ss", R"({"nf":"h:mm:ss"})"},
        {164, "mmm", R"({"nf":"mmm"})"},
        {164, "0.00%", R"({"dp":2,"fmt":"percent"})"},
        {164, "0.0E+00", R"({"dp":1,"fmt":"scientific"})"},
        {164, "#,##0.000", R"({"dp":3,"fmt":"number"})"},
        {164, "0.0", R"({"dp":1})"},
        {164, "$#,##0.00", R"({"dp":2,"fmt":"currency"})"},
        {164, "[$\xe2\x82\xac-407]#,##0.00", R"({"dp":2,"fmt":"currency"})"},
        {164, "#,##0.00_);(#,##0.00)", R"~({"nf":"#,##0.00_);(#,##0.00)"})~"},
        {164, "0.00;[Red]0.00", R"({"nf":"0.00;[Red]0.00"})"},
        {164, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)",
         R"~({"acctfmt":"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)","cur":"$","dp":2,"fmt":"accounting"})~"},
        {164, "_([$\xe2\x82\xac-407]* #,##0.00_);_([$\xe2\x82\xac-407]* (#,##0.00);_(@_)",
         R"~({"acctfmt":"_([$€-407]* #,##0.00_);_([$€-407]* (#,##0.00);_(@_)","cur":"€","dp":2,"fmt":"accounting"})~"},
        {164, "@", R"({"nf":"@"})"},
        {164, "General", "{}"},
        {164, "0.00000000000000", R"({"dp":10})"},
        {164, "[h]:mm", R"({"nf":"[h]:mm"})"},
        {164, "\"x\"0", R"({"nf":"\"x\"0"})"},
        {164, "0 \"kg\"", R"({"nf":"0 \"kg\""})"},
    };
    for (const auto& r : rows) {
        // A fresh map for each row, since many rows store a different code under the same id 164.
        // A null code leaves the map empty, so the id has to be resolved as a built-in.
        std::unordered_map<uint32_t, std::string> fmts;
        if (r.code) fmts[r.id] = r.code;
        style_members keys;
        number_format_keys(fmts, r.id, keys);
        EXPECT_EQ(exchange::json_text::object_of(keys).text(), r.keys) << r.id << " " << (r.code ? r.code : "");
    }
    EXPECT_EQ(decimal_places("0."), 0u);
    // After the point the characters 0, # and ? count as decimals up to the first other character:
    // #, ? and 0 make 3, and the 0 behind the x is not reached. Without a point, as in "00", the
    // result is 0.
    EXPECT_EQ(decimal_places("#.#?0x0"), 3u);
    EXPECT_EQ(decimal_places("00"), 0u);
}

}  // namespace
}  // namespace qiro::xlsx_import
