/*
 * Checks the helpers that find, read and vet parts of an xlsx package: name lookup, relationship
 * lists, content types, and the rules for which parts, relationships and link targets may be kept.
 * The package tests build an archive in memory with the zip maker, open it from a copied byte
 * vector and read parts back; the rest pass plain strings straight to the function under test.
 * Most rules are pinned by tables of input and wanted result, where neighbouring rows differ in
 * one detail, so a failure points at one rule. The tests share no mutable state and can run in any
 * order.
 */
#include "xlsx_keep/package.h"

#include <gtest/gtest.h>

#include <tuple>

#include "test_helpers.h"
#include "zip_maker.h"

namespace qiro::xlsx_keep {
namespace {

// Copies the string into a byte vector that the package then owns, so the result does not depend
// on the caller's buffer. The check is an EXPECT because gtest's ASSERT macros need a function
// that returns void.
zip::package open(const std::string& bytes) {
    auto p = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(p) << (p ? "" : p.error().message);
    return std::move(p.value());
}

}  // namespace

// Each entity holds ten references to the one before it: lol1 stands for 10 copies of lol0, lol2
// for 100, and lol9 for 1,000,000,000. Text of under a kilobyte would thus expand to three billion
// characters. It is defined outside the unnamed namespaces, so it has external linkage.
std::string billion_laughs() {
    std::string lol = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        lol += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) lol += "&lol" + std::to_string(i - 1) + ";";
        lol += "\">";
    }
    return lol + "]><lolz>&lol9;</lolz>";
}

// Makes a stored entry claim to be deflated and to unpack to the given size, leaving its payload,
// packed size and checksum as they were. Fields are overwritten in place, so the archive keeps its
// length and all offsets stay valid. The bytes are taken by value; the caller's copy is untouched.
std::string declare_deflated(std::string bytes, const std::string& name, uint32_t unpacked) {
    // Writes the value lowest byte first, as zip headers store numbers: 1u << 30 becomes 00 00 00
    // 40.
    auto patch32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // The local header: method at 8, unpacked size at 22, name at 30; the
    // directory entry: method at 10, unpacked size at 24, name at 46.
    for (const auto& [sig, method, size, name_at] :
         {std::tuple<std::string, size_t, size_t, size_t>{"PK\x03\x04", 8, 22, 30},
          std::tuple<std::string, size_t, size_t, size_t>{"PK\x01\x02", 10, 24, 46}}) {
        // Both record kinds must be patched, or the local header and the directory would disagree
        // about the entry. The search resumes four bytes on, just past the signature it found.
        for (size_t at = bytes.find(sig); at != std::string::npos; at = bytes.find(sig, at + 4)) {
            // Compares only as many characters as the name has, so a longer entry name that begins
            // with it matches too. Pass a full name that is no prefix of another.
            if (bytes.compare(at + name_at, name.size(), name) != 0) continue;
            // Method 8 is deflate. Only the low byte of the two-byte field is set, which is enough
            // when the high byte is zero.
            bytes[at + method] = 8;
            patch32(at + size, unpacked);
        }
    }
    return bytes;
}

namespace {

// The limit is inclusive: a part of exactly 16 MiB is read under chart_read_limit and one byte
// more is refused. That larger part still reads under part_read_limit, so the refusal comes from
// the limit passed in and not from the archive. The lookup ignores case and a leading slash.
TEST(ReadPackagePart, FindsByFoldedNameAndHoldsToTheLimit) {
    zip::testing::maker m;
    m.add("xl/charts/chart1.xml", "<c/>");
    m.add("xl/exact.bin", std::string(16u << 20, 'a'));
    m.add("xl/over.bin", std::string((16u << 20) + 1, 'a'));
    auto pkg = open(m.build());
    EXPECT_EQ(read_package_part(pkg, "/XL/Charts/Chart1.XML", chart_read_limit), "<c/>");
    EXPECT_EQ(read_package_part(pkg, "xl/exact.bin", chart_read_limit)->size(), 16u << 20);
    EXPECT_FALSE(read_package_part(pkg, "xl/over.bin", chart_read_limit));
    EXPECT_TRUE(read_package_part(pkg, "xl/over.bin", part_read_limit));
    EXPECT_FALSE(read_package_part(pkg, "xl/none.xml", part_read_limit));
}

// Both entries fold to the same name. The request spells the second one exactly and still gets the
// first, so an exact match has no priority over archive order.
TEST(ReadPackagePart, TwoSpellingsGiveTheFirstInArchiveOrder) {
    zip::testing::maker m;
    m.add("xl/A.xml", "first");
    m.add("xl/a.xml", "second");
    auto pkg = open(m.build());
    EXPECT_EQ(read_package_part(pkg, "xl/a.xml", part_read_limit), "first");
}

TEST(ReadPackagePart, RefusesADeclaredGigabyteWithoutReading) {
    zip::testing::maker m;
    m.add("xl/big.xml", "<not deflate data>");
    std::string bytes = declare_deflated(m.build(), "xl/big.xml", 1u << 30);
    auto p = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(p) << p.error().message;
    // Opening the package accepts the declared size and reports it unchanged; the refusal comes
    // only when the part is asked for.
    EXPECT_EQ(p->entries()[0].unpacked, 1u << 30);
    EXPECT_FALSE(read_package_part(*p, "xl/big.xml", part_read_limit));
}

TEST(PartNames, RelsPathAndTargets) {
    EXPECT_EQ(rels_part_path("a.xml"), "_rels/a.xml.rels");
    EXPECT_EQ(rels_part_path("xl/charts/chart3.xml"), "xl/charts/_rels/chart3.xml.rels");
    struct {
        const char *base, *target, *want;
    } cases[] = {
        {"xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
        {"xl/worksheets/sheet1.xml", "./a//b.xml", "xl/worksheets/a/b.xml"},
        {"xl/worksheets/sheet1.xml", "../../../x.xml", "x.xml"},
        {"xl/worksheets/sheet1.xml", "/xl/x.xml", "xl/x.xml"},
        {"xl/worksheets/sheet1.xml", "//x.xml", "/x.xml"},
        {"xl/workbook.xml", "pivotCache/pivotCacheDefinition1.xml", "xl/pivotCache/pivotCacheDefinition1.xml"},
        {"book.xml", "a.xml", "a.xml"},
    };
    // Targets resolve against the folder of the base part. From xl/worksheets, one ".." leads to
    // xl, and surplus ".." steps at the root are dropped, so "../../../x.xml" ends as "x.xml". A
    // leading slash means the package root and just that one slash is removed, which is why
    // "//x.xml" keeps its second.
    for (const auto& c : cases) EXPECT_EQ(resolve_part_target(c.base, c.target), c.want) << c.target;
}

// Between the prefix and ".xml" there must be one to six digits and nothing else. Leading zeros
// are accepted, so chart007 and chart7 give the same number and a name cannot be rebuilt from its
// number. Unlike the part lookup, the prefix is matched with case.
TEST(PartNames, NumberedParts) {
    EXPECT_FALSE(numbered_part_number("xl/charts/chart1234567.xml", "xl/charts/chart"));
    EXPECT_EQ(numbered_part_number("xl/charts/chart0.xml", "xl/charts/chart"), 0u);
    EXPECT_EQ(numbered_part_number("xl/charts/chart007.xml", "xl/charts/chart"), 7u);
    EXPECT_EQ(numbered_part_number("xl/charts/chart999999.xml", "xl/charts/chart"), 999999u);
    EXPECT_FALSE(numbered_part_number("xl/charts/chart.xml", "xl/charts/chart"));
    EXPECT_FALSE(numbered_part_number("xl/charts/Chart1.xml", "xl/charts/chart"));
    EXPECT_FALSE(numbered_part_number("xl/charts/chart1.xml.rels", "xl/charts/chart"));
    EXPECT_FALSE(numbered_part_number("xl/charts/chart1a.xml", "xl/charts/chart"));
}

TEST(PartNames, Keepable) {
    // The folder prefix has 14 characters, so 187 more make 201, one over the accepted length of
    // 200. Dropping the first character gives 200 again, so that row fails for its folder and not
    // its length.
    std::string long_name = "xl/pivotCache/" + std::string(187, 'a');
    struct {
        std::string name;
        bool want;
    } cases[] = {
        {"xl/charts/Chart1.xml", false},
        {"xl/pivotCache/../x.xml", false},
        {long_name, false},
        {long_name.substr(1) + "", false},  // "l/pivotCache/...": not a kept folder
        {"xl/pivotCache/" + std::string(186, 'a'), true},
        {"xl/media/image1.png", false},
        {"xl/pivotTables/_rels/pivotTable1.xml.rels", true},
        {"xl/pivotTables/a&b.xml", false},
        {"xl/pivotTables/a<b.xml", false},
        {"xl/pivotTables/a\"b.xml", false},
        {"xl/pivotTables/a\nb.xml", false},
        {"xl/pivotTables/a\\b.xml", false},
        {"xl/pivotTables//b.xml", false},
        {"/xl/pivotTables/b.xml", false},
        {"xl/pivotTables/\xc3\xa9.xml", false},
        {"xl/persons/person.xml", true},
        {"xl/persons/person1.xml", false},
        {"xl/vbaProject.bin", true},
        {"xl/vbaproject.bin", false},
        {"xl/threadedComments/threadedComment12.xml", true},
        {"xl/threadedComments/threadedComment.xml", false},
        {"xl/externalLinks/externalLink3.xml", true},
        {"xl/externalLinks/_rels/externalLink3.xml.rels", true},
        {"xl/externalLinks/_rels/externalLink3.rels", false},
        {"xl/charts/chart2.xml", true},
        {"xl/charts/style2.xml", true},
        {"xl/charts/colors2.xml", true},
        {"xl/charts/_rels/chart2.xml.rels", true},
        {"xl/charts/_rels/colors2.xml.rels", true},
        {"xl/charts/drawing2.xml", false},
    };
    EXPECT_EQ(long_name.size(), 201u);
    // Matching is exact in case and shape: vbaproject.bin fails where vbaProject.bin passes,
    // person.xml must have no number, and threadedComment must have one. Characters special to
    // XML, backslashes, control characters, non-ASCII bytes, empty segments and ".." are refused
    // even inside a kept folder.
    for (const auto& c : cases) EXPECT_EQ(is_keepable_part_name(c.name), c.want) << c.name;
}

TEST(SingleRoot, Cases) {
    struct {
        const char* text;
        bool want;
    } cases[] = {
        {"<a/>", true},
        {"<?xml version=\"1.0\"?>\n<!-- c --><a><b/></a>\n", true},
        {"<a/><b/>", false},
        {"<a>", false},
        {"<!DOCTYPE a><a/>", false},
        {"", false},
        {"<a></b>", false},
        {"text only", false},
    };
    // A declaration, comments and whitespace may surround the root, but a second root, an unclosed
    // or mismatched tag, or bare text fails. A DOCTYPE is refused even when it declares no
    // entities.
    for (const auto& c : cases) EXPECT_EQ(is_single_root_xml(c.text), c.want) << c.text;
}

TEST(SingleRoot, BillionLaughsIsRefusedUnexpanded) {
    EXPECT_FALSE(is_single_root_xml(billion_laughs()));
}

// Initialised at namespace scope before the tests run, and read by rels() only from within test
// bodies.
const std::string rels_head = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// The inner text is inserted without escaping, so callers can supply malformed or already escaped
// markup on purpose.
std::string rels(const std::string& inner) { return rels_head + inner + "</Relationships>"; }

TEST(Relationships, LenientAndStrict) {
    std::string plain = rels(R"(<Relationship Id="rId1" Type="t&amp;u" Target="a.xml" TargetMode="EXTERNAL"/><Relationship Id="rId2"/>)");
    auto list = read_relationships(plain);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // Attribute values arrive decoded, "t&amp;u" as "t&u", and TargetMode is compared without
    // case. Missing attributes become empty strings and do not drop the relationship, as the
    // second entry shows.
    EXPECT_EQ((*list)[0], (Relationship{"rId1", "t&u", "a.xml", true}));
    EXPECT_EQ((*list)[1], (Relationship{"rId2", "", "", false}));
    EXPECT_EQ(read_relationships_strict(plain), list);

    // Each of these is taken by the lenient reader and refused by the strict one: a namespace
    // declaration on the element, a repeated attribute, and a prefixed attribute name.
    for (std::string odd : {R"(<Relationship xmlns:x="u" Id="rId1" Target="a.xml"/>)",
                            R"(<Relationship Id="rId1" Id="rId2" Target="a.xml"/>)",
                            R"(<Relationship Id="rId1" x:Target="a.xml"/>)"}) {
        EXPECT_TRUE(read_relationships(rels(odd))) << odd;
        EXPECT_FALSE(read_relationships_strict(rels(odd))) << odd;
    }
    // The first of two Ids is the one the lenient reader takes.
    EXPECT_EQ(read_relationships(rels(R"(<Relationship Id="a" Id="b"/>)"))->front().id, "a");
    // Leniency stops at structure: an unclosed element fails the whole read, while a well-formed
    // list without entries succeeds and is empty.
    EXPECT_FALSE(read_relationships("<Relationships><Relationship></Relationships>"));
    EXPECT_EQ(read_relationships(rels(""))->size(), 0u);
}

TEST(ContentTypes, TablesAndLookup) {
    ContentTypes t;
    // The text breaks off in a bad tag, yet the entries before it must still land in the table.
    // Override keys lose their leading slashes and are folded to lower case, so
    // "//XL/Workbook.xml" is stored as "xl/workbook.xml".
    read_content_types_text(R"(<Types><Default Extension="XML" ContentType="application/xml"/>)"
                            R"(<Override PartName="//XL/Workbook.xml" ContentType="main"/>)"
                            R"(<Override PartName="/xl/a.bin" ContentType="one"/><Override PartName="/xl/A.bin" ContentType="two"/>)"
                            R"(<Default Extension="rels"/><broken)", t);
    EXPECT_EQ(t.overrides.at("xl/workbook.xml"), "main");
    EXPECT_EQ(content_type_of(t, "xl/charts/chart1.xml"), "application/xml");
    EXPECT_EQ(content_type_of(t, "xl/workbook.xml"), "main");
    // The two overrides fold to one key and the later one wins, the opposite of the part lookup,
    // where the first entry wins.
    EXPECT_EQ(content_type_of(t, "xl/a.bin"), "two");
    // The default for "rels" carries no content type, so the lookup yields an empty string.
    EXPECT_EQ(content_type_of(t, "xl/_rels/workbook.xml.rels"), "");
    // A name without a dot is looked up as if the whole of it were the extension.
    EXPECT_EQ(content_type_of(t, "xml"), "application/xml");
}

TEST(ExternalTargets, Cases) {
    struct {
        std::string target;
        bool want;
    } cases[] = {
        {"http://example.com/a.xlsx", true},
        {"HTTPS://example.com/a.xlsx", true},
        {"file:///C:/a.xlsx", true},
        {"C:\\data\\a.xlsx", true},
        {"c:/data/a.xlsx", true},
        {"\\\\server\\share\\a.xlsx", true},
        {"/home/a.xlsx", true},
        {"a.xlsx", true},
        {"../folder/a.xlsx", true},
        {"sub/a:b.xlsx", true},
        {"mailto:a@b.c", false},
        {"ftp://host/a.xlsx", false},
        {"javascript:alert(1)", false},
        {"data:text/html,x", false},
        {"a&#58;b.xlsx", false},
        {"a\nb.xlsx", false},
        {"a\x7f.xlsx", false},
        {"a\xc2\x85.xlsx", false},
        {"a\xef\xbf\xbf.xlsx", false},
        {"a\xed\xa0\x80.xlsx", false},
        {"a\xff.xlsx", false},
        {"", false},
        {std::string(2048, 'a'), true},
        {std::string(2049, 'a'), false},
    };
    // Only http, https and file pass as schemes, in any case. A single letter before the colon is
    // a drive, and a colon after a slash, as in "sub/a:b.xlsx", starts no scheme. Control
    // characters, U+FFFF, encoded surrogates, invalid UTF-8 and text holding a character reference
    // are refused. The length limit of 2048 bytes is inclusive.
    for (const auto& c : cases) EXPECT_EQ(is_external_target_ok(c.target), c.want) << c.target;
}

TEST(KeepableRels, Cases) {
    const std::string office = std::string(rel::office);
    // Builds a list with one relationship; an empty mode leaves TargetMode out altogether. Values
    // go in unescaped, so "a&#10;b" reaches the reader as a character reference.
    auto one = [&](const std::string& type, const std::string& target, const std::string& mode = "") {
        return rels("<Relationship Id=\"rId1\" Type=\"" + type + "\" Target=\"" + target + "\"" +
                    (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") + "/>");
    };
    std::string path = std::string(rel::external_link_path);
    struct {
        std::string name, bytes;
        bool want;
    } cases[] = {
        {"xl/charts/_rels/chart1.xml.rels", one(std::string(rel::chart_style), "style1.xml"), true},
        {"xl/charts/_rels/chart1.xml.rels", one(std::string(rel::chart_color_style), "colors1.xml"), true},
        {"xl/charts/_rels/chart1.xml.rels", one(std::string(rel::chart_style), "../drawings/drawing1.xml"), false},
        {"xl/charts/_rels/chart1.xml.rels", one(std::string(rel::chart_style), "colors1.xml"), false},
        {"xl/pivotTables/_rels/pivotTable1.xml.rels",
         one(std::string(rel::pivot_cache_definition), "../pivotCache/pivotCacheDefinition1.xml"), true},
        {"xl/pivotTables/_rels/pivotTable1.xml.rels",
         one(std::string(rel::pivot_cache_definition), "../pivotCache/pivotCacheDefinition1.xml", "External"), false},
        {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
         one(std::string(rel::pivot_cache_records), "pivotCacheRecords1.xml"), true},
        {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
         one(std::string(rel::pivot_cache_definition), "pivotCacheRecords1.xml"), false},
        {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels", rels(""), true},
        {"xl/externalLinks/_rels/externalLink1.xml.rels", one(path, "b.xlsx", "External"), true},
        {"xl/externalLinks/_rels/externalLink1.xml.rels", one(path, "b.xlsx", "EXTERNAL"), true},
        {"xl/externalLinks/_rels/externalLink1.xml.rels", one(path, "b.xlsx"), false},
        {"xl/externalLinks/_rels/externalLink1.xml.rels", one(path, "mailto:x", "External"), false},
        {"xl/externalLinks/_rels/externalLink1.xml.rels", one(path, "a&#10;b", "External"), false},
        {"xl/externalLinks/_rels/externalLink1.xml.rels", rels(""), false},
        {"xl/externalLinks/_rels/externalLinkA.xml.rels", one(path, "b.xlsx", "External"), false},
        {"xl/worksheets/_rels/sheet1.xml.rels", one(office + "/drawing", "../drawings/drawing1.xml"), false},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels(""), true},
        {"xl/charts/_rels/chart1.xml.rels", "<!DOCTYPE r>" + rels(""), false},
        {"xl/charts/_rels/chart1.xml.rels",
         rels("<Relationship xmlns:x=\"u\" Id=\"rId1\" Type=\"" + std::string(rel::chart_style) +
              "\" Target=\"style1.xml\"/>"),
         false},
    };
    // The relationship type and target must both suit the part that owns the list: a chart style
    // must point to a style part beside the chart, so colors1.xml fails under that type. Pivot
    // targets must be internal, while external links need the External mode and an acceptable
    // target. An empty list passes for a pivot cache definition or a sheet but not for an external
    // link. Markup that the strict reader refuses, such as a namespace declaration on the element,
    // fails here too.
    for (const auto& c : cases) EXPECT_EQ(is_keepable_rels(c.name, c.bytes), c.want) << c.name << " " << c.bytes;
}

}  // namespace
}  // namespace qiro::xlsx_keep
