/*
 * Reads relationship parts to find what a sheet points to, and the persons list that goes with
 * threaded comments. The scans take the name of the sheet, look up its .rels part and resolve
 * targets to full part names, while rels_event handles one parsed tag at a time and fills a map
 * from id to target as written. Packages are built in memory, and the rows mix valid relationships
 * with near misses in type, element name and missing attributes.
 */
#include "xlsx_package/relationships.h"

#include <gtest/gtest.h>

#include "import_state/running_import.h"
#include "test_package.h"

namespace qiro::xlsx {
namespace {

using testing::package_of;

constexpr const char* sheet = "xl/worksheets/sheet1.xml";
// The scans receive the sheet's name alone, so this part must sit in the _rels folder beside the
// sheet and be named after it.
constexpr const char* rels_part = "xl/worksheets/_rels/sheet1.xml.rels";
const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Values are pasted in without escaping, so callers must pass text that is already valid inside an
// XML attribute. The type is a suffix that follows ns, such as "/drawing".
std::string rel(const std::string& id, const std::string& type, const std::string& target,
                const std::string& prefix = "") {
    return "<" + prefix + "Relationship Id=\"" + id + "\" Type=\"" + ns + type + "\" Target=\"" +
           target + "\"/>";
}

std::string rels(const std::string& body) {
    return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
           "package/2006/relationships\">" +
           body + "</Relationships>";
}

TEST(RelationshipScans, ByTypeSuffix) {
    import::import_stage_begin(false);
    auto pkg = package_of({{rels_part,
                            rels(rel("rId1", "/drawing", "../drawings/drawing1.xml") +
                                 rel("rId2", "/vmlDrawing", "../drawings/vmlDrawing1.vml") +
                                 rel("rId3", "/drawingml", "../drawings/x.xml") +
                                 rel("rId4", "/table", "/xl/tables/table1.xml") +
                                 rel("rId5", "/drawing", "/xl/drawings/drawing2.xml", "r:") +
                                 rel("rId6", "/table", "../tables/table2.xml") +
                                 "<Relationship Id=\"rId7\" Type=\"" + ns + "/drawing\"/>" +
                                 "<Other Type=\"" + ns + "/drawing\" Target=\"no.xml\"/>")}});
    // The type must end in "/drawing" exactly: vmlDrawing and drawingml fail that, rId7 has no
    // target, and Other is not a Relationship element. The prefixed r:Relationship counts, and
    // results keep document order.
    EXPECT_EQ(rels_with_type(pkg, sheet, "/drawing"),
              (std::vector<std::string>{"xl/drawings/drawing1.xml", "xl/drawings/drawing2.xml"}));
    // An absolute target and a relative one name parts the same way.
    EXPECT_EQ(rels_with_type(pkg, sheet, "/table"),
              (std::vector<std::string>{"xl/tables/table1.xml", "xl/tables/table2.xml"}));
    EXPECT_TRUE(rels_with_type(pkg, sheet, "/comments").empty());
    // A sheet without a .rels part gives an empty list.
    EXPECT_TRUE(rels_with_type(pkg, "xl/worksheets/sheet2.xml", "/drawing").empty());
}

TEST(RelationshipScans, CommentParts) {
    import::import_stage_begin(false);
    auto pkg = package_of(
        {{rels_part, rels(rel("rId1", "/comments", "../comments1.xml") +
                          rel("rId2", "/comments", "../comments2.xml") +
                          rel("rId3", "/threadedComment", "../threadedComments/t1.xml") +
                          "<Relationship Id=\"rId4\" Type=\"" + ns + "/comments\"/>")}});
    auto parts = comment_rels(pkg, sheet);
    // Of two legacy comment relationships the later one stands. rId4 comes later still, but it has
    // no target and leaves the answer alone.
    EXPECT_EQ(parts.legacy.value_or("-"), "xl/comments2.xml");
    EXPECT_EQ(parts.threaded.value_or("-"), "xl/threadedComments/t1.xml");
    // A damaged part keeps what came before the fault.
    auto broken = package_of({{rels_part, "<Relationships>" +
                                              rel("rId1", "/comments", "../comments1.xml") +
                                              "<oops></Relationships>"}});
    // The unclosed oops makes the end tag mismatch, after rId1 has been taken.
    EXPECT_EQ(comment_rels(broken, sheet).legacy.value_or("-"), "xl/comments1.xml");
}

TEST(RelationshipScans, RelsEvent) {
    import::import_stage_begin(false);
    rel_map map;
    // Hands rels_event a start tag directly, with no package or parser involved. The attribute
    // text keeps its leading space, as it would have after a tag name.
    auto feed = [&](std::string_view attrs, std::string_view name = "Relationship") {
        rels_event(map, {part_event::kind::start, name, attrs, {}});
    };
    feed(" Id=\"rId1\" Target=\"a.xml\"");
    feed(" Id=\"rId1\" Target=\"b&amp;c.xml\"");
    feed(" Id=\"rId2\"");
    feed(" Id=\"rId3\" Target=\"x.xml\"", "Other");
    feed(" Id=\"rId4\" Target=\"\"", "p:Relationship");
    // The second rId1 replaces the first, and its &amp; is unescaped. rId2 has no Target and is
    // left out, while rId4 has an empty one and is stored as empty. The element named Other is
    // passed over.
    EXPECT_EQ(map, (rel_map{{"rId1", "b&c.xml"}, {"rId4", ""}}));
}

TEST(Persons, ReadOncePerImport) {
    import::import_stage_begin(false);
    auto pkg = package_of(
        {{"xl/persons/person.xml",
          "<personList><person displayName=\"Ann\" id=\"{1}\" userId=\"a\"/>"
          "<person id=\"{2}\"/><person displayName=\"Nobody\"/>"
          "<x:person id=\"{3}\" displayName=\"Bob\"/><person id=\"{1}\" displayName=\"Ann B\"/>"
          "</personList>"}});
    persons_once persons;
    EXPECT_FALSE(persons.read());
    const persons_list& list = persons.get(pkg);
    // A person needs both an id and a displayName, which drops {2} and Nobody. The id {1} appears
    // twice and the later name, Ann B, replaces Ann.
    EXPECT_EQ(list, (persons_list{{"{1}", "Ann B"}, {"{3}", "Bob"}}));
    EXPECT_TRUE(persons.read());
    // Asked again with a package that has no persons part, the list read
    // first stands: the part is not read a second time.
    auto empty = package_of({{"xl/workbook.xml", "<workbook/>"}});
    // Comparing addresses shows that the same list object is returned, so references taken earlier
    // stay valid.
    EXPECT_EQ(&persons.get(empty), &list);
    EXPECT_EQ(list.size(), 2u);
    persons_once none;
    // A package without the persons part gives an empty list and no error.
    EXPECT_TRUE(none.get(empty).empty());
}

}  // namespace
}  // namespace qiro::xlsx
