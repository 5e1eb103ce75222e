/*
 * Checks the path, reference and number helpers against tables of inputs, and the part readers
 * against small packages built in memory. Each package goes from the maker to bytes to an opened
 * package, so the real unzip and tokenizer path is run. The import state is shared by the whole
 * process, so tests that read parts begin an import first to clear a cancel and choose the normal
 * limits.
 */
#include "import_state/part_ops.h"

#include <gtest/gtest.h>

#include "../../zip/tests/zip_maker.h"
#include "import_state/running_import.h"

namespace qiro::import {
namespace {

// The package is given its own copy of the bytes, so it can outlive the local string.
zip::package package_of(const zip::testing::maker& m) {
    std::string s = m.build();
    auto p = zip::package::open_owned(std::vector<uint8_t>(s.begin(), s.end()));
    EXPECT_TRUE(p) << p.error().message;
    return std::move(p).value();
}

// The rows cover a "..", a rooted target, more ".." than there are folders, empty and "."
// segments, and a base without a folder.
TEST(PartOps, ResolveTargetsAndRelsPaths) {
    struct row {
        const char* base;
        const char* target;
        const char* part;
    } rows[] = {
        {"xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
        {"xl/worksheets/sheet1.xml", "/xl/media/image1.png", "xl/media/image1.png"},
        {"xl/worksheets/sheet1.xml", "../../../x.xml", "x.xml"},
        {"xl/worksheets/sheet1.xml", "./a//b.xml", "xl/worksheets/a/b.xml"},
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"workbook.xml", "a.xml", "a.xml"},
    };
    for (const auto& r : rows) EXPECT_EQ(resolve_part_target(r.base, r.target), r.part) << r.target;
    EXPECT_EQ(rels_part_path("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(rels_part_path("workbook.xml"), "_rels/workbook.xml.rels");
}

TEST(PartOps, SheetParts) {
    EXPECT_TRUE(is_sheet_part("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(is_sheet_part("XL/Worksheets/Sheet1.XML"));
    // Lies under the right folder but ends in .rels, so it is no sheet.
    EXPECT_FALSE(is_sheet_part("xl/worksheets/_rels/sheet1.xml.rels"));
    EXPECT_FALSE(is_sheet_part("xl/chartsheets/sheet1.xml"));
    rel_map rels{{"rId1", "worksheets/sheet1.xml"}};
    auto sp = sheet_part_path(rels, {"Sheet1", "rId1"});
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->part, "xl/worksheets/sheet1.xml");
    // No relationship has the id rId2, so the sheet has no part.
    EXPECT_FALSE(sheet_part_path(rels, {"Other", "rId2"}));
}

// The row numbers test both edges of 32 bits: 4294967295 is the last accepted and becomes
// 4294967294, one more is refused, and so is row 0. ZZZ is the highest three-letter column: 26 *
// 676 + 26 * 26 + 26 = 18278, zero-based 18277. Dollar signs are refused here, since
// parse_range_reference strips them beforehand.
TEST(PartOps, CellReferences) {
    struct row {
        const char* text;
        std::optional<cell_pos> pos;
    } rows[] = {
        {"A1", cell_pos{0, 0}},
        {"b12", cell_pos{1, 11}},
        {"A01", cell_pos{0, 0}},
        {"XFD1048576", cell_pos{16383, 1048575}},
        {"ZZZ1", cell_pos{18277, 0}},
        {"A4294967296", std::nullopt},
        {"A4294967295", cell_pos{0, 4294967294u}},
        {"A0", std::nullopt},
        {"1A", std::nullopt},
        {"A1B", std::nullopt},
        {"$A$1", std::nullopt},
        {"ABCD1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(parse_cell_ref(r.text), r.pos) << r.text;
}

// Expected values run first column, first row, last column, last row. The first row gives its
// corners the wrong way round, and they come back sorted. A quoted name that contains "!" is
// refused even though the quotes close properly.
TEST(PartOps, RangeReferences) {
    struct row {
        const char* text;
        std::optional<name_range> range;
    } rows[] = {
        {"=Sheet1!$B$2:$A$5", name_range{"Sheet1", 0, 1, 1, 4}},
        {"'It''s'!C3", name_range{"It's", 2, 2, 2, 2}},
        {"  ==S!A1", name_range{"S", 0, 0, 0, 0}},
        {"'a!b'!A1", std::nullopt},
        {"Sheet1!A1:B2:C3", std::nullopt},
        {"A1:B2", std::nullopt},
        {"!A1", std::nullopt},
        {"S!A0", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(parse_range_reference(r.text), r.range) << r.text;
}

// The columns sit on both sides of each place where a letter is added: 25 and 26, 701 and 702.
TEST(PartOps, LettersAndThousands) {
    struct row {
        uint32_t col;
        const char* letters;
    } rows[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& r : rows) EXPECT_EQ(column_letters(r.col), r.letters);
    EXPECT_EQ(with_thousands(999), "999");
    EXPECT_EQ(with_thousands(1000), "1,000");
    EXPECT_EQ(with_thousands(17179869184ull), "17,179,869,184");
    EXPECT_EQ(with_thousands(0), "0");
}

// Covers a prefixed tag, an escaped ampersand, a repeated Id, a missing Target and a part that
// breaks off in a tag. The repeated rId1 takes its later target, rId3 is left out, and rId4 stays
// although the read ends in failure.
TEST(PartOps, ReadRels) {
    import_stage_begin(false);
    zip::testing::maker m;
    m.add("xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"x\">"
          "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
          "<r:Relationship Id=\"rId2\" Target=\"a&amp;b.xml\"></r:Relationship>"
          "<Relationship Id=\"rId1\" Target=\"worksheets/second.xml\"/>"
          "<Relationship Id=\"rId3\"/>"
          "<Relationship Id=\"rId4\" Target=\"kept-before-error.xml\"/><broken");
    m.add("big/_rels/x.rels",
          "<Relationships><Relationship Id=\"a\" Target=\"b\"/></Relationships>");
    auto pkg = package_of(m);
    // The part is found despite the leading slash and the different case.
    rel_map rels = read_rels(pkg, "/XL/_rels/Workbook.xml.rels");
    EXPECT_EQ(rels, (rel_map{{"rId1", "worksheets/second.xml"},
                             {"rId2", "a&b.xml"},
                             {"rId4", "kept-before-error.xml"}}));
    EXPECT_TRUE(read_rels(pkg, "xl/_rels/missing.rels").empty());
}

TEST(PartOps, ReadRelsOverItsLimitGivesNothing) {
    import_stage_begin(false);
    std::string huge = "<Relationships>";
    // A directory size above the 128 MiB text limit is refused before reading.
    zip::testing::maker m;
    m.add("xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"a\" Target=\"b\"/></Relationships>");
    std::string bytes = m.build();
    // Claim 200 MiB unpacked in the directory and the local header alike.
    for (size_t at : {bytes.find("PK\x03\x04") + 22, bytes.find("PK\x01\x02") + 24}) {
        uint32_t v = 200u << 20;
        // Zip stores numbers low byte first.
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    auto p = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // The package itself must open, so that the empty map below comes from the size limit.
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_TRUE(read_rels(*p, "xl/_rels/workbook.xml.rels").empty());
}

// Compares the events, written out as one string, with what each part should give. A reference
// arrives as a text event of its own, so a reader has to join pieces to get the whole text of an
// element.
TEST(PartOps, PartEventsAsReadersSeeThem) {
    import_stage_begin(false);
    zip::testing::maker m;
    m.add("p.xml",
          "<?xml version=\"1.0\"?><!-- c --><a x=\"1\"><b/>t&lt;&#x41;&nbsp;<![CDATA[c]]>\xFF</a>");
    m.add("bad.xml", "<a><b></a>");
    m.add("nochar.xml", "<a>&#0;&#xD800;&#x110000;&#65;</a>");
    m.add("xxe.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;a</r>");
    auto pkg = package_of(m);
    std::string seen;
    // Copies every view into the string, as the views are only used during the call.
    auto record = [&](const part_event& ev) {
        switch (ev.what) {
            case part_event::kind::start:
                seen += "<" + std::string(ev.name) + std::string(ev.attrs) + ">";
                break;
            case part_event::kind::end:
                seen += "</" + std::string(ev.name) + ">";
                break;
            case part_event::kind::text:
                seen += "[" + std::string(ev.text) + "]";
                break;
        }
    };
    EXPECT_TRUE(read_part_events(pkg, "p.xml", record));
    // The comment, the declaration, &nbsp; and the \xFF run leave no trace, and <b/> shows as a
    // start and an end.
    EXPECT_EQ(seen, "<a x=\"1\"><b></b>[t][<][A][c]</a>");
    seen.clear();
    // An external entity is neither fetched nor expanded: it is dropped.
    EXPECT_TRUE(read_part_events(pkg, "xxe.xml", record));
    EXPECT_EQ(seen, "<r>[a]</r>");
    seen.clear();
    // References to no character read as U+FFFD.
    EXPECT_TRUE(read_part_events(pkg, "nochar.xml", record));
    EXPECT_EQ(seen, "<a>[\xEF\xBF\xBD][\xEF\xBF\xBD][\xEF\xBF\xBD][A]</a>");
    seen.clear();
    EXPECT_FALSE(read_part_events(pkg, "bad.xml", record));
    // The events before the mismatched end tag were already handed over when the read failed.
    EXPECT_EQ(seen, "<a><b>");
    EXPECT_FALSE(read_part_events(pkg, "none.xml", record));
}

TEST(PartOps, CancelStopsAPartAtTheNext4096thEvent) {
    import_stage_begin(false);
    std::string body = "<r>";
    for (int i = 0; i < 10000; ++i) body += "<c/>";
    body += "</r>";
    zip::testing::maker m;
    m.add("p.xml", body);
    auto pkg = package_of(m);
    cancel_import_command();
    size_t events = 0;
    EXPECT_FALSE(read_part_events(pkg, "p.xml", [&](const part_event&) { ++events; }));
    // At most 4095 tokens are handled before the check at the 4096th, and an empty tag makes two
    // events, so the count stays under twice 4096.
    EXPECT_LT(events, 4096u * 2);
    // Clears the cancel flag, which would otherwise carry over into later tests in the same
    // process.
    import_stage_begin(false);
}

}  // namespace
}  // namespace qiro::import
