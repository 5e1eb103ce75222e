/*
 * Checks what capture_opaque, keep_part and keep_xml_part keep from a spreadsheet package and
 * which losses they report. A test fills a book, by hand or through linked or pivoted, and may
 * spoil one of its entries by index. capture then builds the zip in memory, opens it and runs
 * capture_opaque with the sheet names and part names. Results are compared as short texts from
 * kinds and paths and as whole lists of losses, so an extra or missing loss fails too. Since
 * spoiling goes by index, the order in which the builders add parts, types and relationships
 * matters.
 */
#include "xlsx_keep/capture.h"

#include <gtest/gtest.h>

#include "container/base64.h"
#include "test_helpers.h"
#include "zip_maker.h"

namespace qiro::xlsx_keep {
namespace {

const std::string office = std::string(rel::office);

// Three initialisers give an internal relationship, because external defaults to false; a fourth
// value of true adds TargetMode.
struct relation {
    std::string id, type, target;
    bool external = false;
};

// Values go in unescaped, so a caller can pass a target such as a&#10;b.xlsx and have the XML
// reader decode it. An empty list gives a root element with no children, which still makes a
// relationships part.
std::string rels_text(const std::vector<relation>& list) {
    std::string s = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& r : list)
        s += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"" +
             (r.external ? " TargetMode=\"External\"" : "") + "/>";
    return s + "</Relationships>";
}

struct sheet {
    std::string name;
    std::string after_data;  // after sheetData: an extLst
    // When this is empty, build writes no relationships part for the sheet, which leaves the name
    // free for a test to add its own text through book::parts.
    std::vector<relation> rels;
    std::string prolog;      // before the root element
};

// A small package: content types, a workbook with its relationships, the
// sheets with theirs, and any further parts.
struct book {
    // Chooses the content type that build declares for the workbook part; capture reports
    // macro_enabled from the built package, not from this flag.
    bool xlsm = false;
    // Part names go here without a leading slash, since build puts one in front.
    std::vector<std::pair<std::string, std::string>> types;  // part name, content type
    std::string workbook_tail;                               // after <sheets>
    // Relationships of the workbook. build appends those of the sheets under the ids rs1, rs2 and
    // so on, so a test must use other ids.
    std::vector<relation> rels;
    std::vector<sheet> sheets{{"Data", "", {}, ""}};
    // Written after the generated parts in the order given; tests reach into this list by index to
    // spoil one part.
    std::vector<std::pair<std::string, std::string>> parts;

    // Turns the description into zip bytes without changing it, so a test can build, alter a field
    // and build again. Sheet i becomes xl/worksheets/sheet(i+1).xml with relationship id rs(i+1);
    // sheet_parts must use the same numbering.
    std::string build() const {
        zip::testing::maker m;
        // The Default entry gives each .xml part without an Override the type application/xml. No
        // default is declared for .bin.
        std::string t = R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/>)";
        t += std::string("<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.") +
             (xlsm ? "ms-excel.sheet.macroEnabled.main+xml" : "openxmlformats-officedocument.spreadsheetml.sheet.main+xml") + "\"/>";
        for (const auto& [part, type] : types) t += "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
        m.add("[Content_Types].xml", t + "</Types>");
        std::string wb = R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" + office + "\"><sheets>";
        // A copy, because the sheet relationships are added to it and build is const.
        std::vector<relation> all = rels;
        for (size_t i = 0; i < sheets.size(); ++i) {
            std::string n = std::to_string(i + 1);
            wb += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rs" + n + "\"/>";
            all.push_back({"rs" + n, office + "/worksheet", "worksheets/sheet" + n + ".xml"});
            m.add("xl/worksheets/sheet" + n + ".xml",
                  sheets[i].prolog + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/>)" +
                      sheets[i].after_data + "</worksheet>");
            if (!sheets[i].rels.empty()) m.add("xl/worksheets/_rels/sheet" + n + ".xml.rels", rels_text(sheets[i].rels));
        }
        m.add("xl/workbook.xml", wb + "</sheets>" + workbook_tail + "</workbook>");
        m.add("xl/_rels/workbook.xml.rels", rels_text(all));
        for (const auto& [name, text] : parts) m.add(name, text);
        return m.build();
    }

    // Gives the sheet name and part name pairs that capture_opaque takes as its second argument.
    // The names must match those written by build, or the sheets would not be found.
    std::vector<std::pair<std::string, std::string>> sheet_parts() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (size_t i = 0; i < sheets.size(); ++i)
            out.emplace_back(sheets[i].name, "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
        return out;
    }
};

// The bytes are passed as a span, which owns nothing, so callers hold the string in a variable
// that outlives the package.
zip::package open_bytes(const std::string& bytes) {
    auto p = zip::package::open_bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(p) << (p ? "" : p.error().message);
    return std::move(p.value());
}

Captured capture(const book& b) {
    std::string bytes = b.build();
    zip::package pkg = open_bytes(bytes);
    return capture_opaque(pkg, b.sheet_parts());
}

std::string decoded(const exchange::OpaquePart& p) {
    std::string out;
    EXPECT_TRUE(container::base64_decode_into(out, p.data));
    return out;
}

// Keeps the order in which the parts were kept, so a comparison checks the order as well as the
// names.
std::vector<std::string> paths(const Captured& c) {
    std::vector<std::string> out;
    for (const auto& p : c.opaque.parts) out.push_back(p.path);
    return out;
}

// Joins the kinds with spaces and adds the id where an item has one: a cache with id 3 followed by
// its table gives "pivotCache#3 pivot". An empty text means that no item was kept.
std::string kinds(const Captured& c) {
    std::string out;
    for (const auto& i : c.opaque.items) {
        if (!out.empty()) out += ' ';
        out += i.kind;
        if (i.id) out += "#" + std::to_string(*i.id);
    }
    return out;
}

// A loss tied to a sheet carries the sheet in its detail, while book_loss leaves the detail empty.
// The default name is that of the one sheet a new book starts with.
Loss sheet_loss(std::string_view what, uint32_t count = 1, std::string_view sheet = "Data") {
    return {std::string(what), count, sheet_detail(sheet)};
}
Loss book_loss(std::string_view what, uint32_t count = 1) { return {std::string(what), count, {}}; }

// ---- keep_part

struct parts_pkg {
    // Must stay declared before pkg: members are initialised in the order of declaration, and pkg
    // is opened from these bytes.
    std::string bytes;
    zip::package pkg;
    explicit parts_pkg(std::initializer_list<std::pair<std::string, std::string>> parts)
        : bytes(make(parts)), pkg(open_bytes(bytes)) {}
    static std::string make(std::initializer_list<std::pair<std::string, std::string>> parts) {
        zip::testing::maker m;
        for (const auto& [n, d] : parts) m.add(n, d);
        return m.build();
    }
};

TEST(KeepPart, KeepsEachNameOnceAsBase64) {
    // The explicit length is needed, because the first byte is zero and a plain literal would end
    // there.
    parts_pkg p({{"xl/a.bin", std::string("\0\1\2\xff", 4)}, {"xl/empty.bin", ""}});
    CaptureState st;
    EXPECT_TRUE(keep_part(st, p.pkg, "xl/a.bin", "type/a"));
    // A repeated name counts as success but changes nothing: there is still one part, and it has
    // the type from the first call.
    EXPECT_TRUE(keep_part(st, p.pkg, "xl/a.bin", "type/other"));
    ASSERT_EQ(st.parts.size(), 1u);
    // The bytes 00 01 02 encode to AAEC, and the last byte FF to /w==.
    EXPECT_EQ(st.parts[0], (exchange::OpaquePart{"xl/a.bin", "type/a", "AAEC/w=="}));
    EXPECT_TRUE(keep_part(st, p.pkg, "xl/empty.bin", ""));
    EXPECT_EQ(st.parts[1].data, "");
    // Counts raw bytes, not the 8 base64 characters. The repeated call for xl/a.bin adds nothing,
    // and the empty part adds 0 although it takes a place in the list.
    EXPECT_EQ(st.kept_bytes, 4u);
    EXPECT_FALSE(keep_part(st, p.pkg, "xl/missing.bin", ""));
    EXPECT_EQ(st.parts.size(), 2u);
}

TEST(KeepPart, NamesDifferingInCaseAreOnePart) {
    // The package reads both names as one entry; kept twice, the restore
    // would write two names for one part.
    parts_pkg p({{"xl/pivotCache/pivotCacheRecords1.xml", "<r/>"}});
    CaptureState st;
    EXPECT_TRUE(keep_part(st, p.pkg, "xl/pivotCache/pivotCacheRecords1.xml", "t"));
    EXPECT_TRUE(keep_part(st, p.pkg, "XL/PivotCache/PivotCacheRecords1.xml", "t"));
    EXPECT_EQ(st.parts.size(), 1u);
    // A third spelling, all in lower case, shows that is_taken ignores case just as keep_part
    // does.
    EXPECT_TRUE(is_taken(st, "xl/pivotcache/pivotcacherecords1.xml"));
}

TEST(KeepPart, LimitsAreInclusiveAndARefusalChangesNothing) {
    parts_pkg p({{"xl/ten.bin", std::string(10, 'x')}, {"xl/one.bin", "y"}});
    CaptureState st;
    // Setting the counter by hand reaches the limit without building megabytes of data: ten more
    // bytes land exactly on it and are accepted, and one further byte is refused.
    st.kept_bytes = most_kept_bytes - 10;
    EXPECT_TRUE(keep_part(st, p.pkg, "xl/ten.bin", ""));
    EXPECT_EQ(st.kept_bytes, most_kept_bytes);
    EXPECT_FALSE(keep_part(st, p.pkg, "xl/one.bin", ""));
    EXPECT_EQ(st.kept_bytes, most_kept_bytes);
    EXPECT_EQ(st.parts.size(), 1u);
    // A refused name must not be marked as taken, or a later call for it would be answered as if
    // the part had been kept.
    EXPECT_FALSE(is_taken(st, "xl/one.bin"));

    CaptureState full;
    // Blank entries fill the list up to the limit on the number of parts. With one removed there
    // is room again, so the same call succeeds.
    full.parts.resize(most_kept_parts);
    EXPECT_FALSE(keep_part(full, p.pkg, "xl/one.bin", ""));
    EXPECT_EQ(full.parts.size(), most_kept_parts);
    full.parts.pop_back();
    EXPECT_TRUE(keep_part(full, p.pkg, "xl/one.bin", ""));
}

TEST(KeepPart, XmlPartWithADocumentTypeIsUnfit) {
    parts_pkg p({{"xl/persons/person.xml", billion_laughs()}, {"xl/a.xml", "<a/>"}});
    CaptureState st;
    // Two different failures: a part that is there but carries a document type is unfit, while a
    // part that does not exist is refused. Neither leaves an entry behind.
    EXPECT_EQ(keep_xml_part(st, p.pkg, "xl/persons/person.xml", ""), keep_answer::unfit);
    EXPECT_EQ(keep_xml_part(st, p.pkg, "xl/none.xml", ""), keep_answer::refused);
    EXPECT_EQ(keep_xml_part(st, p.pkg, "xl/a.xml", ""), keep_answer::kept);
    EXPECT_EQ(st.parts.size(), 1u);
}

// ---- macro project

TEST(CaptureMacro, KeptOnlyInAMacroEnabledBook) {
    book b;
    b.xlsm = true;
    // The target is relative to the folder of the workbook part, so it leads to xl/vbaProject.bin.
    b.rels = {{"rv", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"}};
    b.parts = {{"xl/vbaProject.bin", std::string("\xd0\xcf\x11\xe0", 4)}};
    auto c = capture(b);
    EXPECT_TRUE(c.opaque.macro_enabled);
    EXPECT_EQ(kinds(c), "macro");
    EXPECT_EQ(c.opaque.items[0].part, "xl/vbaProject.bin");
    ASSERT_EQ(c.opaque.parts.size(), 1u);
    // The package declares no type for this part, so ct::vba_project comes from the capture and
    // not from the content types.
    EXPECT_EQ(c.opaque.parts[0].ct, ct::vba_project);
    EXPECT_EQ(decoded(c.opaque.parts[0]), std::string("\xd0\xcf\x11\xe0", 4));
    EXPECT_TRUE(c.losses.empty());

    // The same book with an ordinary workbook type: the project is dropped and reported as one
    // loss for the whole book.
    b.xlsm = false;
    c = capture(b);
    EXPECT_FALSE(c.opaque.macro_enabled);
    EXPECT_TRUE(c.opaque.parts.empty());
    EXPECT_EQ(c.losses, std::vector<Loss>{book_loss(loss::macro_not_enabled)});

    b.xlsm = true;
    // A relationship that leads to a part that does not exist is reported with the same loss as a
    // part over the limits.
    b.rels[0].target = "none.bin";
    c = capture(b);
    EXPECT_EQ(c.losses, std::vector<Loss>{book_loss(loss::macro_too_large)});
}

TEST(CaptureMacro, APartDeclaringAGigabyteIsRefused) {
    book b;
    b.xlsm = true;
    b.rels = {{"rv", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"}};
    b.parts = {{"xl/vbaProject.bin", "not deflated"}};
    // The stored data is 12 bytes long while the declared size is 1 << 30, or 1,073,741,824 bytes.
    // The package itself must still open; the refusal concerns the one part.
    std::string bytes = declare_deflated(b.build(), "xl/vbaProject.bin", 1u << 30);
    zip::package pkg = open_bytes(bytes);
    auto c = capture_opaque(pkg, b.sheet_parts());
    EXPECT_TRUE(c.opaque.parts.empty());
    EXPECT_EQ(c.losses, std::vector<Loss>{book_loss(loss::macro_too_large)});
}

TEST(CaptureMacro, BudgetsHoldAcrossParts) {
    // 401 parts: the last is refused; 32 MiB + 32 MiB + 1 byte: the byte is.
    book many;
    many.xlsm = true;
    for (int i = 0; i < 401; ++i) {
        std::string n = std::to_string(i);
        many.rels.push_back({"rv" + n, "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vba" + n + ".bin"});
        // One byte in each part keeps the total far below the byte budget, so the limit on the
        // number of parts is what stops the last one.
        many.parts.push_back({"xl/vba" + n + ".bin", "x"});
    }
    auto c = capture(many);
    EXPECT_EQ(c.opaque.parts.size(), most_kept_parts);
    EXPECT_EQ(c.losses, std::vector<Loss>{book_loss(loss::macro_too_large)});

    book big;
    big.xlsm = true;
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i);
        big.rels.push_back({"rv" + n, "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vba" + n + ".bin"});
        // A part of exactly part_read_limit bytes is still read. Two of them use up the byte
        // budget, so even a single byte more is refused.
        big.parts.push_back({"xl/vba" + n + ".bin", std::string(i < 2 ? part_read_limit : 1, 'x')});
    }
    c = capture(big);
    EXPECT_EQ(c.opaque.parts.size(), 2u);
    EXPECT_EQ(c.losses, std::vector<Loss>{book_loss(loss::macro_too_large)});
}

// ---- links to other workbooks

std::string link_part(const std::string& rid = "rId1") {
    // The id must match a relationship in link_rels, which uses rId1; passing another one gives a
    // link that leads nowhere.
    return R"(<externalLink xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" + office +
           "\"><externalBook r:id=\"" + rid + R"("><sheetNames><sheetName val="S"/></sheetNames></externalBook></externalLink>)";
}
// The target goes into the XML as it stands, so a test can pass character references. The final
// true marks the relationship as external, which a link to another workbook has to be.
std::string link_rels(const std::string& target = "other.xlsx") {
    return rels_text({{"rId1", std::string(rel::external_link_path), target, true}});
}

// A book with n links, each a valid part and relationships part.
book linked(int n) {
    book b;
    std::string refs = "<externalReferences>";
    // Link i adds one entry to rels and types at index i-1 and two to parts: the link at 2(i-1)
    // and its relationships part right after it. For the first link these are parts[0] and
    // parts[1], which the refusal cases overwrite.
    for (int i = 1; i <= n; ++i) {
        std::string k = std::to_string(i);
        std::string part = "xl/externalLinks/externalLink" + k + ".xml";
        refs += "<externalReference r:id=\"rl" + k + "\"/>";
        b.rels.push_back({"rl" + k, std::string(rel::external_link), "externalLinks/externalLink" + k + ".xml"});
        b.types.push_back({part, std::string(ct::external_link)});
        b.parts.push_back({part, link_part()});
        b.parts.push_back({"xl/externalLinks/_rels/externalLink" + k + ".xml.rels", link_rels()});
    }
    b.workbook_tail = refs + "</externalReferences>";
    return b;
}

TEST(CaptureLinks, KeepsTheFirstTwoHundred) {
    auto c = capture(linked(205));
    ASSERT_EQ(c.opaque.items.size(), 200u);
    EXPECT_EQ(c.opaque.items[0].id, 1u);
    // The id is the link's place in the list, counted from 1.
    EXPECT_EQ(c.opaque.items[199].id, 200u);
    EXPECT_EQ(c.opaque.items[199].part, "xl/externalLinks/externalLink200.xml");
    // Two parts for each of the 200 links, which also just fills the limit of 400 parts.
    EXPECT_EQ(c.opaque.parts.size(), 400u);
    EXPECT_EQ(c.opaque.parts[1].path, "xl/externalLinks/_rels/externalLink1.xml.rels");
    // Relationships parts are kept with an empty content type.
    EXPECT_EQ(c.opaque.parts[1].ct, "");
    EXPECT_EQ(c.losses, std::vector<Loss>{book_loss(loss::links, 5)});
}

TEST(CaptureLinks, AGapEndsTheRun) {
    book b = linked(5);
    // Removes the relationship rl2 while the workbook still lists a reference to it. Link 1 is
    // kept; links 2 to 5 are lost, although 3, 4 and 5 are intact, so the loss counts 4.
    b.rels.erase(b.rels.begin() + 1);
    auto c = capture(b);
    EXPECT_EQ(kinds(c), "extlink#1");
    EXPECT_EQ(c.losses, std::vector<Loss>{book_loss(loss::links, 4)});
}

TEST(CaptureLinks, RefusedLinks) {
    // Each case spoils the first of two links. The target a&amp;#58;b.xlsx becomes a&#58;b.xlsx
    // once the XML is read, so the decoded text itself still holds a character reference, and that
    // is refused. The target with &#10; decodes to a real line feed. The lambdas capture nothing,
    // which lets them convert to plain function pointers.
    struct {
        const char* why;
        void (*spoil)(book&);
    } cases[] = {
        {"a mail target", [](book& b) { b.parts[1].second = link_rels("mailto:a@b.c"); }},
        {"a character reference", [](book& b) { b.parts[1].second = link_rels("a&amp;#58;b.xlsx"); }},
        {"a line feed", [](book& b) { b.parts[1].second = link_rels("a&#10;b.xlsx"); }},
        {"an internal path", [](book& b) { b.parts[1].second = rels_text({{"rId1", std::string(rel::external_link_path), "x.xlsx"}}); }},
        {"an xmlns attribute", [](book& b) { b.parts[1].second = R"(<Relationships><Relationship xmlns:x="u" Id="rId1" Type=")" + std::string(rel::external_link_path) + R"(" Target="o.xlsx" TargetMode="External"/></Relationships>)"; }},
        {"a repeated attribute", [](book& b) { b.parts[1].second = R"(<Relationships><Relationship Id="rId1" Id="rId1" Type=")" + std::string(rel::external_link_path) + R"(" Target="o.xlsx" TargetMode="External"/></Relationships>)"; }},
        {"another id", [](book& b) { b.parts[0].second = link_part("rId9"); }},
        {"a document type", [](book& b) { b.parts[0].second = billion_laughs(); }},
        {"no relationships part", [](book& b) { b.parts.erase(b.parts.begin() + 1); }},
        {"another content type", [](book& b) { b.types[0].second = "application/xml"; }},
        {"an external relationship", [](book& b) { b.rels[0].external = true; }},
    };
    for (const auto& c : cases) {
        // A fresh book for each case, so that one spoiled part cannot affect the next case.
        book b = linked(2);
        c.spoil(b);
        auto got = capture(b);
        EXPECT_EQ(got.opaque.items.size(), 0u) << c.why;
        EXPECT_EQ(got.opaque.parts.size(), 0u) << c.why;
        // The count is 2 because a refused first link ends the run, and the intact second link is
        // lost with it.
        EXPECT_EQ(got.losses, std::vector<Loss>{book_loss(loss::links, 2)}) << c.why;
    }
}

TEST(CaptureLinks, ALinkWhoseRelationshipsPartCannotBeKeptLeavesNothing) {
    // 399 macro parts leave room for the link part but not for its relationships part.
    book b = linked(1);
    b.xlsm = true;
    for (int i = 0; i < 399; ++i) {
        std::string n = std::to_string(i);
        b.rels.insert(b.rels.begin(), {"rv" + n, "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vba" + n + ".bin"});
        b.parts.push_back({"xl/vba" + n + ".bin", "x"});
    }
    auto c = capture(b);
    // The link part alone would have been number 400. A count of 399 shows that it does not stay
    // behind without its relationships part.
    EXPECT_EQ(c.opaque.parts.size(), 399u);
    EXPECT_EQ(c.opaque.parts.back().path.find("xl/vba"), 0u);
    EXPECT_EQ(c.losses, std::vector<Loss>{book_loss(loss::links, 1)});
}

// ---- persons and threaded comments

const std::string threads_type = "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";
const std::string person_type = "http://schemas.microsoft.com/office/2017/10/relationships/person";

TEST(CaptureThreads, ThreadsAndPersons) {
    book b;
    b.rels = {{"rp", person_type, "persons/person.xml"}};
    // Targets in a sheet's relationships are relative to xl/worksheets, hence the leading ../,
    // while those of the workbook are relative to xl.
    b.sheets[0].rels = {{"rt", threads_type, "../threadedComments/threadedComment1.xml"}};
    b.types = {{"xl/persons/person.xml", std::string(ct::person)},
               {"xl/threadedComments/threadedComment1.xml", std::string(ct::threaded_comments)}};
    b.parts = {{"xl/persons/person.xml", "<personList/>"},
               {"xl/threadedComments/threadedComment1.xml", "<ThreadedComments/>"}};
    auto c = capture(b);
    // Persons belong to the workbook and come before the threads of the sheets.
    EXPECT_EQ(kinds(c), "persons threads");
    EXPECT_EQ(c.opaque.items[1].sheet, "Data");
    EXPECT_EQ(c.opaque.items[1].part, "xl/threadedComments/threadedComment1.xml");
    EXPECT_TRUE(c.losses.empty());

    book other = b;
    other.types[1].second = "application/xml";
    other.types[0].second = "application/xml";
    c = capture(other);
    EXPECT_EQ(kinds(c), "");
    // Both parts are dropped for their content type, but the loss names the threads alone; dropped
    // persons add no entry of their own.
    EXPECT_EQ(c.losses, std::vector<Loss>{sheet_loss(loss::threads)});

    book laughs = b;
    // The types are right this time and the contents carry a document type. The outcome is the
    // same as with wrong types.
    laughs.parts[1].second = billion_laughs();
    laughs.parts[0].second = billion_laughs();
    c = capture(laughs);
    EXPECT_EQ(kinds(c), "");
    EXPECT_EQ(c.losses, std::vector<Loss>{sheet_loss(loss::threads)});

    book odd_rels = b;
    // The Id attribute appears twice, which is not well-formed XML. No thread is found through
    // such a relationships part, so there is none to report as lost, and the persons are kept as
    // before.
    odd_rels.parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                              "<Relationships><Relationship Id=\"rt\" Id=\"ru\" Type=\"" + threads_type +
                                  "\" Target=\"../threadedComments/threadedComment1.xml\"/></Relationships>"});
    // Stops build from writing a second part under the same name as the one added by hand.
    odd_rels.sheets[0].rels.clear();
    c = capture(odd_rels);
    EXPECT_EQ(kinds(c), "persons");
    EXPECT_TRUE(c.losses.empty());
}

// ---- pivot tables

const std::string cache_source = R"(<pivotCacheDefinition xmlns="m"><cacheSource type="worksheet"><worksheetSource ref="A1:B3" sheet="Data"/></cacheSource></pivotCacheDefinition>)";

// Pivot tables on the first sheet, pivot table i on cache caches[i].
book pivoted(const std::vector<int>& caches, const std::string& cache_id = "3") {
    book b;
    std::string list = "<pivotCaches>";
    std::set<int> seen;
    // With a single table the order is fixed, and the refusal cases rely on it. In parts: 0 the
    // table, 1 its relationships, 2 the cache definition, 3 its relationships, 4 the records. In
    // types: 0 the table, 1 the definition, 2 the records.
    for (size_t i = 0; i < caches.size(); ++i) {
        std::string t = std::to_string(i + 1), c = std::to_string(caches[i]);
        b.sheets[0].rels.push_back({"rp" + t, office + "/pivotTable", "../pivotTables/pivotTable" + t + ".xml"});
        b.types.push_back({"xl/pivotTables/pivotTable" + t + ".xml", std::string(ct::pivot_table)});
        b.parts.push_back({"xl/pivotTables/pivotTable" + t + ".xml", "<pivotTableDefinition/>"});
        b.parts.push_back({"xl/pivotTables/_rels/pivotTable" + t + ".xml.rels",
                           rels_text({{"rId1", std::string(rel::pivot_cache_definition), "../pivotCache/pivotCacheDefinition" + c + ".xml"}})});
        // A further table on a cache already written adds its own two parts and leaves the cache
        // as it is; caches {1, 1} give two tables and one cache.
        if (!seen.insert(caches[i]).second) continue;
        std::string def = "xl/pivotCache/pivotCacheDefinition" + c + ".xml";
        // The id is written as given, so a test can pass an empty or malformed one.
        list += "<pivotCache cacheId=\"" + (cache_id.empty() ? std::string() : cache_id) + "\" r:id=\"rc" + c + "\"/>";
        b.rels.push_back({"rc" + c, std::string(rel::pivot_cache_definition), "pivotCache/pivotCacheDefinition" + c + ".xml"});
        b.types.push_back({def, std::string(ct::pivot_cache_definition)});
        b.types.push_back({"xl/pivotCache/pivotCacheRecords" + c + ".xml", std::string(ct::pivot_cache_records)});
        b.parts.push_back({def, cache_source});
        b.parts.push_back({"xl/pivotCache/_rels/pivotCacheDefinition" + c + ".xml.rels",
                           rels_text({{"rId1", std::string(rel::pivot_cache_records), "pivotCacheRecords" + c + ".xml"}})});
        b.parts.push_back({"xl/pivotCache/pivotCacheRecords" + c + ".xml", "<pivotCacheRecords/>"});
    }
    b.workbook_tail = list + "</pivotCaches>";
    return b;
}

TEST(CapturePivots, TwoTablesOnOneCache) {
    auto c = capture(pivoted({1, 1}));
    // The cache item comes before the tables that use it and appears once. Its id 3 is the default
    // cache_id of pivoted.
    EXPECT_EQ(kinds(c), "pivotCache#3 pivot pivot");
    EXPECT_EQ(c.opaque.items[0].part, "xl/pivotCache/pivotCacheDefinition1.xml");
    EXPECT_EQ(c.opaque.items[2].part, "xl/pivotTables/pivotTable2.xml");
    EXPECT_EQ(c.opaque.items[2].sheet, "Data");
    // The order of parts differs from that of items: the first table comes first, then the cache
    // it leads to, then the second table, with nothing of the cache repeated.
    EXPECT_EQ(paths(c), (std::vector<std::string>{
                            "xl/pivotTables/pivotTable1.xml", "xl/pivotTables/_rels/pivotTable1.xml.rels",
                            "xl/pivotCache/pivotCacheDefinition1.xml", "xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
                            "xl/pivotCache/pivotCacheRecords1.xml", "xl/pivotTables/pivotTable2.xml",
                            "xl/pivotTables/_rels/pivotTable2.xml.rels"}));
    EXPECT_TRUE(c.losses.empty());
}

TEST(CapturePivots, CacheIds) {
    struct {
        std::string id;
        bool kept;
        // Ids must fit 32 unsigned bits: 4294967295 is the largest accepted and 4294967296 is one
        // too many. A leading plus is allowed, while a minus, an empty text or trailing letters
        // make the id unusable, and the table is then lost with its cache.
        uint32_t want;
    } cases[] = {{"+7", true, 7}, {"4294967295", true, 4294967295u}, {"-1", false, 0}, {"4294967296", false, 0}, {"", false, 0}, {"7x", false, 0}};
    for (const auto& c : cases) {
        auto got = capture(pivoted({1}, c.id));
        if (c.kept) {
            // Item 0 is the cache, which precedes its table. at() throws if nothing was kept,
            // where [] would read past the end.
            EXPECT_EQ(got.opaque.items.at(0).id, c.want) << c.id;
        } else {
            EXPECT_EQ(kinds(got), "") << c.id;
            EXPECT_EQ(got.losses, std::vector<Loss>{sheet_loss(loss::pivot_unknown)}) << c.id;
        }
    }
}

TEST(CapturePivots, RefusedTables) {
    // A fault anywhere along the chain of table, cache and records gives up the whole table. In
    // the first case the relationship to the cache still exists, but the workbook no longer lists
    // it and so gives it no cacheId.
    struct {
        const char* why;
        void (*spoil)(book&);
    } cases[] = {
        {"cache not listed", [](book& b) { b.workbook_tail = ""; }},
        {"outside source", [](book& b) { b.parts[2].second = R"(<pivotCacheDefinition><cacheSource type="external" connectionId="1"/></pivotCacheDefinition>)"; }},
        {"table of another type", [](book& b) { b.types[0].second = "application/xml"; }},
        {"records of another type", [](book& b) { b.types[2].second = "application/xml"; }},
        {"two cache relationships", [](book& b) { b.parts[1].second = rels_text({{"rId1", std::string(rel::pivot_cache_definition), "../pivotCache/pivotCacheDefinition1.xml"}, {"rId2", std::string(rel::pivot_cache_definition), "../pivotCache/pivotCacheDefinition1.xml"}}); }},
        {"external records", [](book& b) { b.parts[3].second = rels_text({{"rId1", std::string(rel::pivot_cache_records), "pivotCacheRecords1.xml", true}}); }},
        {"cache with a document type", [](book& b) { b.parts[2].second = "<!DOCTYPE p [<!ENTITY e \"x\">]>" + cache_source; }},
        {"records with a document type", [](book& b) { b.parts[4].second = billion_laughs(); }},
    };
    for (const auto& c : cases) {
        book b = pivoted({1});
        c.spoil(b);
        auto got = capture(b);
        EXPECT_EQ(kinds(got), "") << c.why;
        EXPECT_EQ(got.losses, std::vector<Loss>{sheet_loss(loss::pivot_unknown)}) << c.why;
    }
}

TEST(CapturePivots, ACacheWithoutRecordsKeepsNoRelationshipsPart) {
    book b = pivoted({1});
    // Replaces the cache's relationships with an empty list. The cache and the table are still
    // kept, but the relationships part, which would name nothing, is left out.
    b.parts[3].second = rels_text({});
    auto c = capture(b);
    EXPECT_EQ(kinds(c), "pivotCache#3 pivot");
    EXPECT_EQ(paths(c), (std::vector<std::string>{"xl/pivotTables/pivotTable1.xml", "xl/pivotTables/_rels/pivotTable1.xml.rels",
                                                  "xl/pivotCache/pivotCacheDefinition1.xml"}));
}

TEST(CapturePivots, AMissingRecordsPartIsTooLargeAndKeepsWhatCameBefore) {
    book b = pivoted({1});
    // The last part is the records part. Its relationship and content type remain, so the book
    // still promises records that cannot be read, and this counts as too large rather than
    // unknown.
    b.parts.pop_back();
    auto c = capture(b);
    EXPECT_EQ(kinds(c), "");
    // The table, the cache definition and the relationships part of each stay in the list,
    // although no item refers to them.
    EXPECT_EQ(c.opaque.parts.size(), 4u);
    EXPECT_EQ(c.losses, std::vector<Loss>{sheet_loss(loss::pivot_too_large)});
}

// ---- sparklines

const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string xm = "http://schemas.microsoft.com/office/excel/2006/main";

// Builds one ext element with a single sparkline. groups_attrs replaces the attributes of
// sparklineGroups, where xm is declared by default, and inner is placed after the one group.
std::string spark_ext(const std::string& groups_attrs = " xmlns:xm=\"" + xm + "\"", const std::string& inner = "") {
    return "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" xmlns:x14=\"" + x14 + "\"><x14:sparklineGroups" +
           groups_attrs + "><x14:sparklineGroup><x14:sparklines><x14:sparkline><xm:f>Data!A1:C1</xm:f><xm:sqref>D1</xm:sqref>"
           "</x14:sparkline></x14:sparklines></x14:sparklineGroup>" + inner + "</x14:sparklineGroups></ext>";
}

TEST(CaptureSparklines, TheFixtureAndItsHostileTwins) {
    // The padding makes the ext exactly 1 MiB plus 1 byte, or 1,048,577 bytes. The 7 stands for
    // the comment marks: 4 characters to open and 3 to close.
    std::string comment = "<!--" + std::string((1u << 20) + 1 - spark_ext().size() - 7, 'a') + "-->";
    std::string over = spark_ext(" xmlns:xm=\"" + xm + "\"", comment);
    ASSERT_EQ(over.size(), (1u << 20) + 1);
    std::string prefixed = "<x14:ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\"><x14:sparklineGroups/></x14:ext>";
    struct {
        const char* what;
        std::string ext;
        // Two flags, because an ext can be neither kept nor lost: the one with a prefix is not
        // taken as an ext at all. spark_ext("") leaves out the xmlns:xm declaration, so its text
        // uses a prefix it does not declare and is reported as lost.
        bool kept, lost;
    } cases[] = {
        {"the fixture", spark_ext(), true, false},
        {"an ext with a prefix", prefixed, false, false},
        {"xm declared on the root only", spark_ext(""), false, true},
        {"an element outside the vocabulary", spark_ext(" xmlns:xm=\"" + xm + "\"", "<x14:dataBar/>"), false, true},
        {"1 byte over 1 MiB", over, false, true},
    };
    for (const auto& c : cases) {
        book b;
        b.sheets[0].after_data = "<extLst>" + c.ext + "</extLst>";
        auto got = capture(b);
        // Has to be an ASSERT, since the lines below read the first item.
        ASSERT_EQ(got.opaque.items.size(), c.kept ? 1u : 0u) << c.what;
        if (c.kept) {
            EXPECT_EQ(got.opaque.items[0].kind, "sparklines");
            EXPECT_EQ(got.opaque.items[0].sheet, "Data");
            // The text is kept byte for byte. Sparklines are carried in the item itself and have
            // no part of their own.
            EXPECT_EQ(got.opaque.items[0].xml, c.ext);
            EXPECT_FALSE(got.opaque.items[0].part);
        }
        EXPECT_EQ(got.losses.size(), c.lost ? 1u : 0u) << c.what;
        if (c.lost) {
            EXPECT_EQ(got.losses[0], sheet_loss(loss::sparklines)) << c.what;
        }
    }
}

TEST(CaptureSparklines, ASheetWithADocumentTypeGivesNone) {
    book b;
    // The entity is not used anywhere in the sheet; the document type alone is enough to give up
    // the sparklines, and the loss is still reported.
    b.sheets[0].prolog = "<!DOCTYPE worksheet [<!ENTITY g \"Data!A1:C1\">]>";
    b.sheets[0].after_data = "<extLst>" + spark_ext() + "</extLst>";
    auto c = capture(b);
    EXPECT_EQ(kinds(c), "");
    EXPECT_EQ(c.losses, std::vector<Loss>{sheet_loss(loss::sparklines)});
}

TEST(CaptureSparklines, AThousandItemsAtMost) {
    book b;
    std::string exts;
    // One ext more than the limit on items. The first ones fill the list and the last is reported
    // as a single loss.
    for (int i = 0; i < 1001; ++i) exts += spark_ext();
    b.sheets[0].after_data = "<extLst>" + exts + "</extLst>";
    auto c = capture(b);
    EXPECT_EQ(c.opaque.items.size(), most_kept_items);
    EXPECT_EQ(c.losses, std::vector<Loss>{sheet_loss(loss::sparklines)});
}

TEST(CaptureSparklines, ASheetOverTheReadLimitIsPassedOver) {
    book b;
    // The comment after the extLst takes the whole sheet over part_read_limit while the ext stays
    // small. Unlike a sheet with a document type, a sheet this large is passed over without a
    // loss.
    b.sheets[0].after_data = "<extLst>" + spark_ext() + "</extLst><!--" + std::string(part_read_limit, 'a') + "-->";
    auto c = capture(b);
    EXPECT_EQ(kinds(c), "");
    EXPECT_TRUE(c.losses.empty());
}

// ---- the whole capture

TEST(Capture, OrderOfItemsAndTheOverrideKey) {
    book b = pivoted({1});
    b.xlsm = true;
    b.rels.push_back({"rv", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"});
    b.rels.push_back({"rp", person_type, "persons/person.xml"});
    b.parts.push_back({"xl/vbaProject.bin", "v"});
    b.parts.push_back({"xl/persons/person.xml", "<personList/>"});
    // build adds a slash of its own, so the Override reads //XL/persons/Person.xml. The persons
    // item is still expected, so neither the extra slash nor the different case may prevent the
    // match.
    b.types.push_back({"/XL/persons/Person.xml", std::string(ct::person)});
    b.sheets[0].after_data = "<extLst>" + spark_ext() + "</extLst>";
    b.sheets.push_back({"Two", "<extLst>" + spark_ext() + "</extLst>", {}, ""});
    auto c = capture(b);
    // Items of the whole workbook come first, with the macro ahead although its relationship was
    // added after that of the cache. The pivot items follow, then the sparklines in sheet order.
    EXPECT_EQ(kinds(c), "macro persons pivotCache#3 pivot sparklines sparklines");
    EXPECT_EQ(c.opaque.items.back().sheet, "Two");
    EXPECT_TRUE(c.losses.empty());
}

TEST(Capture, ABookWithoutContentTypesOrWorkbookKeepsNothing) {
    parts_pkg p({{"xl/worksheets/sheet1.xml", "<worksheet/>"}});
    // The sheet is named and does exist, but without content types and a workbook the result is
    // empty, with no loss reported.
    auto c = capture_opaque(p.pkg, {{"Data", "xl/worksheets/sheet1.xml"}});
    EXPECT_TRUE(c.opaque.parts.empty());
    EXPECT_TRUE(c.opaque.items.empty());
    EXPECT_TRUE(c.losses.empty());
}

}  // namespace
}  // namespace qiro::xlsx_keep
