// Kept package parts and items the page hands back: only what can be
// written back safely reaches the export.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "exchange/book.h"
#include "kept_check.h"

namespace {

using namespace exchange;
using namespace exchange::detail;

// Both tables test a name on its own, without a package. The first asks whether the name has an
// acceptable shape, the second whether the workbook writer makes a part of that name. A part is
// kept only if it passes the first and is not claimed by the second, so both sets of rules matter
// when either changes.
TEST(KeptParts, PackageNames) {
    // The refused rows cover an empty name, a leading slash of either kind, "." and ".." segments,
    // empty segments (doubled or trailing slash), a drive prefix and a line break inside the name.
    const std::pair<const char*, bool> rows[] = {
        {"xl/vbaProject.bin", true},
        {"xl/pivotTables/pivotTable1.xml", true},
        {"xl/charts/chart7.xml", true},
        {"", false},
        {"/xl/vbaProject.bin", false},
        {"\\xl\\vbaProject.bin", false},
        {"xl\\..\\x", false},
        {"../evil.bin", false},
        {"xl/../../evil.bin", false},
        {"xl/./a.xml", false},
        {"xl//a.xml", false},
        {"xl/a.xml/", false},
        {"C:/x.bin", false},
        {"xl/a\nb.xml", false},
    };
    for (const auto& [name, ok] : rows) EXPECT_EQ(is_relative_package_name(name), ok) << name;

    // "XL/Styles.xml" must count as written, so the match cannot depend on letter case.
    const std::pair<const char*, bool> written[] = {
        {"[Content_Types].xml", true},      {"_rels/.rels", true},
        {"xl/workbook.xml", true},          {"XL/Styles.xml", true},
        {"xl/worksheets/sheet1.xml", true}, {"docProps/core.xml", true},
        {"xl/media/image1.png", true},      {"xl/vbaProject.bin", false},
        {"xl/charts/chart1.xml", false},
    };
    for (const auto& [name, is] : written) EXPECT_EQ(is_written_name(name), is) << name;
}

TEST(KeptParts, StrictBase64) {
    // The last row needs the explicit length 4: its bytes start with a zero, and a string built
    // from the bare literal would end there. "AAEC" gives 00 01 02 and "/w==" gives FF.
    const std::pair<std::string, std::string> good[] = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"AAEC/w==", std::string("\x00\x01\x02\xff", 4)},
    };
    for (const auto& [in, want] : good) {
        std::string out;
        EXPECT_TRUE(decode_base64_strict(in, &out)) << in;
        EXPECT_EQ(out, want) << in;
    }
    // "YR==" has valid letters and padding but is refused: R is 17, binary 010001, and its low
    // four bits fall outside the single decoded byte, so they must be zero as in "YQ==". The other
    // rows cover missing or misplaced padding, whitespace and the URL-safe alphabet.
    for (const char* bad :
         {"YQ", "YQ=", "Y===", "YR==", "YWJ=x", "YW Jj", "YW\nJj", "YQ==YQ==", "Y-_a"}) {
        std::string out;
        EXPECT_FALSE(decode_base64_strict(bad, &out)) << bad;
    }
}

TEST(KeptParts, WellFormedXml) {
    // The DOCTYPE row is refused although XML itself allows it, so entities declared in a document
    // are never accepted; only references such as &amp; and numeric ones pass.
    const std::pair<const char*, bool> documents[] = {
        {"<a/>", true},
        {"<?xml version=\"1.0\"?>\n<a x=\"1\" y='2'><b>t &amp; &#38; &#x26;</b><![CDATA[<]]></a>",
         true},
        {"\xEF\xBB\xBF<a/>", true},
        {"<a><!-- c --></a>", true},
        {"<a/><b/>", false},
        {"", false},
        {"text<a/>", false},
        {"<a>", false},
        {"<a></b>", false},
        {"<a x=1/>", false},
        {"<a x=\"1\" x=\"2\"/>", false},
        {"<a x=\"<\"/>", false},
        {"<a>&nbsp;</a>", false},
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
        {"<a><b></a></b>", false},
    };
    for (const auto& [xml, ok] : documents) EXPECT_EQ(is_well_formed_xml(xml, true), ok) << xml;
    // With false the text is checked as a fragment: several top-level elements or none at all are
    // fine, but each element must still be closed.
    EXPECT_TRUE(is_well_formed_xml("<a r=\"@CHART@\"/><b>@LINK3@</b>", false));
    EXPECT_TRUE(is_well_formed_xml("", false));
    EXPECT_FALSE(is_well_formed_xml("<a>", false));
    // Nesting 100000 deep must be accepted, which a checker that recurses once per element could
    // fail by exhausting the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    EXPECT_TRUE(is_well_formed_xml(deep, true));
}

TEST(KeptParts, BookLeavesOutWhatCannotGoBack) {
    // <a/> and <x> in base64
    const std::string args =
        R"({"book":{"sheets":[],"calc":{"opaque":{"parts":[)"
        R"({"path":"xl/vbaProject.bin","ct":"application/vnd.ms-office.vbaProject","data":"AAEC"},)"
        R"({"path":"../evil.bin","data":"AAEC"},)"
        R"({"path":"xl/styles.xml","data":"PGEvPg=="},)"
        R"({"path":"xl/charts/chart1.xml","data":"PGEvPg=="},)"
        R"({"path":"xl/charts/chart2.xml","data":"PHg+"},)"
        R"({"path":"xl/x.bin","data":"AAE"}],)"
        R"("items":[{"kind":"anchor","sheet":"S","xml":"<a r=\"@CHART@\"/>"},)"
        R"({"kind":"anchor","sheet":"S","xml":"<a>"},)"
        R"({"kind":"pivot","part":"/etc/passwd"}]}}}})";
    // Bad parts and items do not fail the read; they are left out and reported in dropped, while
    // the rest of the book comes through.
    auto r = read_export_book(args);
    ASSERT_TRUE(r) << r.err().message;
    const auto& o = *r->calc->opaque;
    // The size is asserted, not just expected, because the indexing below would run out of bounds
    // on a shorter list.
    ASSERT_EQ(o.parts.size(), 2u);
    EXPECT_EQ(o.parts[0].path, "xl/vbaProject.bin");
    EXPECT_EQ(o.parts[1].path, "xl/charts/chart1.xml");
    ASSERT_EQ(o.items.size(), 1u);
    EXPECT_EQ(*o.items[0].xml, "<a r=\"@CHART@\"/>");
    // Messages for parts come before those for items, each group in input order. The comparison is
    // exact, so a change of wording or order shows up here.
    const std::vector<std::string> want = {
        "the kept part \"../evil.bin\" was left out: its name is not a relative name inside the "
        "package.",
        "the kept part \"xl/styles.xml\" was left out: the workbook writer makes a part of that "
        "name itself.",
        "the kept part \"xl/charts/chart2.xml\" was left out: it is not well-formed XML.",
        "the kept part \"xl/x.bin\" was left out: its data is not base64.",
        "a kept \"anchor\" item of sheet \"S\" was left out: its XML is not well-formed.",
        "a kept \"pivot\" item was left out: the part it names is not a relative name inside the "
        "package.",
    };
    EXPECT_EQ(r->dropped, want);
}

TEST(JsonText, CanonicalForm) {
    // Canonical text drops whitespace, sorts keys at every level, lets the last duplicate key win
    // and turns escapes into UTF-8. A lone surrogate becomes U+FFFD, while a number keeps its
    // spelling, so 1.50 stays 1.50.
    const std::pair<const char*, const char*> rows[] = {
        {R"( { "b" : 1 , "a" : [ true , null ] } )", R"({"a":[true,null],"b":1})"},
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {R"("\u0041\/\u00e9")", "\"A/\xC3\xA9\""},
        {R"("\ud800")", "\"\xEF\xBF\xBD\""},
        {"1.50", "1.50"},
        {R"({"z":{"y":1,"x":2}})", R"({"z":{"x":2,"y":1}})"},
    };
    for (const auto& [in, want] : rows) {
        auto t = json_text::parse(in);
        ASSERT_TRUE(t) << in;
        EXPECT_EQ(t->text(), want);
    }
    EXPECT_FALSE(json_text::parse("{"));
    EXPECT_FALSE(json_text::parse("1 2"));
    // The brackets balance, so this is refused for depth alone: the parser's limit lies below 300.
    EXPECT_FALSE(json_text::parse(std::string(300, '[') + std::string(300, ']')));
}

TEST(JsonText, Accessors) {
    auto t = *json_text::parse(R"({"b":true,"n":2.5,"s":"x\"y","l":[1,{"k":null}]})");
    EXPECT_EQ(t.type(), json_text::kind::object);
    EXPECT_EQ(t.member("b")->as_bool(), true);
    EXPECT_EQ(t.member("n")->as_number(), 2.5);
    EXPECT_EQ(t.member("s")->as_string(), "x\"y");
    // An absent key gives an empty result, which is distinct from a member holding null.
    EXPECT_FALSE(t.member("missing"));
    auto l = t.member("l")->elements();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].text(), R"({"k":null})");
    EXPECT_EQ(t.members().size(), 4u);
    EXPECT_EQ(json_text::error_value("#N/A").text(), R"({"error":"#N/A"})");
    // A number built from a double is written with a fraction even when whole, unlike parsed
    // numbers, which keep their source text.
    EXPECT_EQ(json_text::number(64).text(), "64.0");
    // JSON has no spelling for infinity, so null stands in for it.
    EXPECT_EQ(json_text::number(INFINITY).text(), "null");
    EXPECT_TRUE(json_text().is_null());
}

}  // namespace
