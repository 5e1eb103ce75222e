/*
 * Holds exact strings for the helpers that escape text and edit XML directly as a string, with no
 * parsed tree. Each case feeds in a small literal and compares the result in full, so attribute
 * order, spacing and the self-closing form are all part of what is fixed here. The editing helpers
 * change the string they are given, and some cases go on with what an earlier call left in it.
 */
#include "xlsx_export/xml_patch.h"

#include <gtest/gtest.h>

namespace qiro::xlsx_export {
namespace {

TEST(EscapeXml, TextAndAttribute) {
    struct row {
        std::string in, text, attr;
    };
    // Double quotes are escaped only for attributes. Control characters and U+FFFE and U+FFFF (the
    // bytes EF BF BE and EF BF BF) are dropped because XML 1.0 cannot hold them, while U+FFFD next
    // to them is legal and stays.
    const row rows[] = {
        {"a<b&c>d", "a&lt;b&amp;c&gt;d", "a&lt;b&amp;c&gt;d"},
        {"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {"bell\x07|\x01", "bell|", "bell|"},
        {"\xEF\xBF\xBEx\xEF\xBF\xBFy\xEF\xBF\xBD", "xy\xEF\xBF\xBD", "xy\xEF\xBF\xBD"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(escape_xml_text(r.in), r.text) << r.in;
        EXPECT_EQ(escape_xml_attr(r.in), r.attr) << r.in;
    }
}

TEST(EscapeXml, CellTextsKeepWhatXmlCannotHold) {
    struct row {
        std::string in, out;
    };
    // Here forbidden characters are written as _xHHHH_ instead of being dropped, and so is a
    // carriage return, which an XML parser would otherwise turn into a line feed. Text that
    // already looks like such an escape has its first underscore written as _x005F_, or it would
    // be read back as another character. Only four hex digits count, so _x12_ and _x004G_ stay.
    const row rows[] = {
        {"a<b&c>d\t\n\r", "a&lt;b&amp;c&gt;d\t\n_x000D_"},
        {"\x01|\x1f|\x07", "_x0001_|_x001F_|_x0007_"},
        {"_x0041_ _xABCD_ _x12_ _x004G_ x_", "_x005F_x0041_ _x005F_xABCD_ _x12_ _x004G_ x_"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "_xFFFE__xFFFF_\xEF\xBF\xBD"},
    };
    for (const row& r : rows) EXPECT_EQ(escape_xstring_text(r.in), r.out) << r.in;
    // The guard alone leaves markup and control characters to others: \x01 passes through. In
    // __x00AA_ the match starts at the second underscore.
    EXPECT_EQ(guard_xstring("_x0041_ a\x01 _x12_ __x00AA_"), "_x005F_x0041_ a\x01 _x12_ __x005F_x00AA_");
}

TEST(FindStartTag, NameMustEndAtASeparator) {
    std::string doc = "<sheetProtection a=\"1\"/><sheetPr>x</sheetPr>";
    auto t = find_start_tag(doc, "sheetPr");
    ASSERT_TRUE(t);
    // The span is half open and takes in the closing bracket. The longer name sheetProtection
    // comes first and must not match as a prefix.
    EXPECT_EQ(doc.substr(t->start, t->end - t->start), "<sheetPr>");
    EXPECT_FALSE(t->self_closing);
    EXPECT_FALSE(find_start_tag("<sheetPr\r/>", "sheetPr"));
    EXPECT_TRUE(find_start_tag("<sheetPr\n/>", "sheetPr"));
    // A ">" inside a quoted value does not end the tag.
    std::string hf = "<oddHeader v=\"a>b\" w='c>d'/>";
    auto h = find_start_tag(hf, "oddHeader");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->end, hf.size());
    EXPECT_TRUE(h->self_closing);
    // A tag cut off before its closing bracket gives no result, not a span up to the end of the
    // string.
    EXPECT_FALSE(find_start_tag("<row r=\"1\"", "row"));
}

TEST(PutElement, ReplacesInPlaceAndAppends) {
    std::string doc = "<x><pageSetup orientation=\"portrait\"/></x>";
    // An attribute already there keeps its place and takes the new value; new ones follow in the
    // order given.
    put_element(doc, "pageSetup", {{"orientation", "landscape"}, {"scale", "80"}});
    EXPECT_EQ(doc, "<x><pageSetup orientation=\"landscape\" scale=\"80\"/></x>");
    std::string v = "<a b=\"1\">t</a>";
    // The line feed is dropped from the value here, although escape_xml_attr keeps one.
    put_element(v, "a", {{"c", "x\ny\"z&"}});
    EXPECT_EQ(v, "<a b=\"1\" c=\"xy&quot;z&amp;\">t</a>");
    std::string absent = "<a/>";
    put_element(absent, "b", {{"c", "1"}});
    EXPECT_EQ(absent, "<a/>");
}

TEST(InsertBefore, FirstListedNameWins) {
    std::string doc = "<w><sheets/><bookViews/></w>";
    // The order of the list decides, not that of the document: bookViews wins although sheets
    // stands earlier, and the absent workbookProtection is passed over.
    EXPECT_TRUE(insert_before_first_of(doc, {"workbookProtection", "bookViews", "sheets"}, "<p/>"));
    EXPECT_EQ(doc, "<w><sheets/><p/><bookViews/></w>");
    EXPECT_FALSE(insert_before_tag(doc, "nothing", "<q/>"));
    EXPECT_EQ(doc, "<w><sheets/><p/><bookViews/></w>");
}

TEST(FindElement, SpansAndSelfClosing) {
    auto s = find_element("<a><cellStyleXfs count=\"0\"/></a>", "cellStyleXfs");
    ASSERT_TRUE(s);
    // A self-closing element has all three offsets at the same place, so its content is empty.
    EXPECT_EQ(s->open_end, s->content_end);
    EXPECT_EQ(s->content_end, s->end);
    EXPECT_FALSE(find_element("<fonts><font/>", "fonts"));
}

TEST(ListElements, ChildrenAttributesAndRewrites) {
    // Children come back as their own source text, with nested elements inside them and the space
    // between them left out.
    EXPECT_EQ(element_children("<fonts count=\"2\"><font><b/></font> <font/></fonts>", "fonts"),
              (std::vector<std::string>{"<font><b/></font>", "<font/>"}));
    EXPECT_TRUE(element_children("<x/>", "fonts").empty());
    EXPECT_EQ(element_attr("<c r=\"A1\" s=\"3\">", "s"), "3");
    EXPECT_FALSE(element_attr("<c r=\"A1\" s=\"3\">", "t"));
    EXPECT_FALSE(element_attr("<c r=\"A1\" s=\"3>", "s"));
    // A new attribute goes in right after the element name; an existing one is replaced where it
    // stands.
    EXPECT_EQ(set_attr("<xf numFmtId=\"0\">", "xfId", "3"), "<xf xfId=\"3\" numFmtId=\"0\">");
    EXPECT_EQ(set_attr("<xf xfId=\"0\" numFmtId=\"0\"/>", "xfId", "3"), "<xf xfId=\"3\" numFmtId=\"0\"/>");
    EXPECT_EQ(set_attr("<c s=\"5\"/>", "s", "2"), "<c s=\"2\"/>");
    std::string doc = "<a><numFmts count=\"0\"/></a>";
    // The last argument becomes the count, and a self-closing list is opened to take its items. An
    // empty list closes up again, as the next case shows.
    rewrite_list_element(doc, "numFmts", {"<numFmt numFmtId=\"164\"/>"}, 1);
    EXPECT_EQ(doc, "<a><numFmts count=\"1\"><numFmt numFmtId=\"164\"/></numFmts></a>");
    std::string fills = "<fills count=\"2\"><fill/><fill/></fills>";
    rewrite_list_element(fills, "fills", {}, 0);
    EXPECT_EQ(fills, "<fills count=\"0\"/>");
    std::vector<std::string> list{"a", "b"};
    EXPECT_EQ(find_or_append(list, "b"), 1u);
    EXPECT_EQ(find_or_append(list, "c"), 2u);
    EXPECT_EQ(keep_normal_cell_style({"<cellStyle name=\"Good\" builtinId=\"26\"/>",
                                      "<cellStyle name=\"Normal\" xfId=\"0\"/>"}),
              (std::vector<std::string>{"<cellStyle name=\"Normal\" xfId=\"0\"/>"}));
    EXPECT_TRUE(keep_normal_cell_style({"<cellStyle name=\"Good\"/>"}).empty());
    // A format without a code is skipped, and the later of two entries with the same id wins.
    EXPECT_EQ(numfmt_codes({"<numFmt numFmtId=\"164\" formatCode=\"0.0\"/>", "<numFmt numFmtId=\"165\"/>",
                            "<numFmt numFmtId=\"164\" formatCode=\"0.00\"/>"}),
              (std::map<std::string, std::string>{{"164", "0.00"}}));
}

TEST(RangeTexts, ColumnLettersAndRows) {
    // The four numbers are first column, first row, last column and last row, from zero: 27 gives
    // AB, 701 gives ZZ and row 9 gives 10. A single cell is still written as a pair.
    EXPECT_EQ(range_texts({{27, 0, 701, 9}, {1, 2, 1, 2}}),
              (std::vector<std::string>{"AB1:ZZ10", "B3:B3"}));
    EXPECT_EQ(column_letters(0), "A");
    // There are 26 + 676 = 702 names of one or two letters, so 702 is the first with three.
    EXPECT_EQ(column_letters(702), "AAA");
    EXPECT_EQ(column_letters(16383), "XFD");
}

}  // namespace
}  // namespace qiro::xlsx_export
