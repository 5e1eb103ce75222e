/*
 * Exercises putting kept workbook parts back into a freshly written xlsx package, one stage at a
 * time and then as a whole. Small builders make an in-memory zip package and Base64-encoded kept
 * parts and items. Admission filters the parts into a RestoreState, collect_kept_items turns items
 * into entries and notes in that state, and restore_anchors and restore_references then edit the
 * package text through the state's editor. Tests that enter at a later stage fill the state by
 * hand and must open the editor themselves. Expected texts are built with the same builders as the
 * input, so a change to a builder moves both sides.
 */
#include "xlsx_keep/restore.h"

#include <gtest/gtest.h>

#include "container/base64.h"
#include "container/zip_writer.h"
#include "xlsx_keep/anchor_restore.h"
#include "xlsx_keep/drawings.h"
#include "xlsx_keep/package.h"

namespace qiro::xlsx_keep {
namespace {

using exchange::Opaque;
using exchange::OpaqueItem;
using exchange::OpaquePart;
using entries_t = std::vector<std::pair<std::string, std::string>>;

// Also part of the expected value of empty_relationships_text, which is compared byte for byte.
const std::string pkg_rels_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
// Converted to std::string so that it can be joined with literals by +. Other constants at
// namespace scope, such as workbook_text, are initialised from it, so it has to stay above them:
// within one source file such objects are set up in order of definition.
const std::string office = std::string(rel::office);

// The body goes in unescaped, so callers write ready XML. An empty body still gives separate
// opening and closing tags, and the closing tag is what new relationships are inserted before; a
// self-closed root would leave no place for them, as the MissingEnds test shows.
std::string rels(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"" + pkg_rels_ns +
           "\">" + body + "</Relationships>";
}

// A deflated package, as the export writes them.
std::vector<uint8_t> zip_of(const entries_t& entries) {
    std::vector<uint8_t> out;
    container::memory_sink sink(out);
    container::zip_writer zip(sink);
    // EXPECT is used and not ASSERT, because the fatal gtest macros return without a value and so
    // do not compile in a function that returns one. A failed entry is reported, and the test goes
    // on with whatever was written.
    for (const auto& [name, data] : entries) EXPECT_TRUE(zip.add_deflated(name, data));
    // The zip directory is written at the end of the archive, so the bytes are a readable package
    // only after finish.
    EXPECT_TRUE(zip.finish());
    return out;
}

// Name to unpacked text, in entry order.
entries_t unzip(const std::vector<uint8_t>& bytes) {
    auto pkg = zip::package::open_bytes(bytes);
    EXPECT_TRUE(pkg) << (pkg ? "" : pkg.error().message);
    entries_t out;
    // A package that does not open gives an empty list after the failure is recorded. Later
    // text_of lookups then return "(absent)" and do not touch a missing package.
    if (!pkg) return out;
    for (size_t i = 0; i < pkg->entries().size(); ++i)
        out.emplace_back(pkg->entries()[i].name, pkg->read_part(i, 1u << 30).value());
    return out;
}

// Returns the first entry of that exact name. The marker "(absent)" and not an empty string is
// returned for a missing entry, so that a part left out can be told from a part written empty; the
// test of a drawing without relationships compares against it.
std::string text_of(const entries_t& entries, std::string_view name) {
    for (const auto& [n, t] : entries)
        if (n == name) return t;
    return "(absent)";
}

// The type of a workbook without macros. The macro tests look for this text being replaced in the
// content types, not joined by a second override for the workbook.
const std::string main_ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// The extra text lands after the last override and directly before the closing tag, which is where
// restore_references adds its own overrides. The expected content types can therefore be built by
// calling this function again with a longer argument.
std::string content_types(const std::string& more = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + main_ct + "\"/>" + more + "</Types>";
}

// The tail follows sheetData, the place of drawings, table parts and extension lists. The root
// declares the r prefix, so a restored drawing element needs no declaration of its own; the test
// with a root lacking the prefix writes its sheet by hand.
std::string worksheet(const std::string& tail = "") {
    return "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"" + office + "\"><sheetData/>" + tail + "</worksheet>";
}

// The calcPr element after the sheets is there to show placement: outside links must go between
// </sheets> and calcPr, and pivot caches after calcPr. With only the sheets in the text both
// orders would look alike.
const std::string workbook_text =
    "<?xml version=\"1.0\"?>\n<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"" + office + "\"><bookViews/><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"
    "<sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/></sheets><calcPr calcId=\"0\"/></workbook>";

// The order of the entries is relied on. Tests replace texts by index: 0 is the content types, 3
// the workbook's relationships, 5 and 6 the two sheets. The workbook uses rId1 to rId3, so the
// first restored workbook relationship here gets rId4. Neither sheet has a relationships part, so
// one has to be created for a sheet that gets a reference.
entries_t written_book() {
    return {
        {"[Content_Types].xml", content_types()},
        {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + office + "/officeDocument\" Target=\"xl/workbook.xml\"/>")},
        {"xl/workbook.xml", workbook_text},
        {"xl/_rels/workbook.xml.rels",
         rels("<Relationship Id=\"rId1\" Type=\"" + office + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"" + office + "/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
              "<Relationship Id=\"rId3\" Type=\"" + office + "/styles\" Target=\"styles.xml\"/>")},
        {"xl/styles.xml", "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"},
        {"xl/worksheets/sheet1.xml", worksheet()},
        {"xl/worksheets/sheet2.xml", worksheet()},
    };
}

// Encodes the raw bytes, as kept parts carry their data in Base64. Relationships parts are passed
// with an empty content type. Tests of damaged data build OpaquePart directly instead, since this
// function can only make valid Base64.
OpaquePart part(std::string path, std::string_view ct, std::string_view bytes) {
    return OpaquePart{std::move(path), std::string(ct), container::base64_encode(bytes)};
}

// Sets only the fields shared by the kinds of item. Anchors and sparklines need their xml, and
// anchors with links their links, set on the result afterwards.
OpaqueItem item(std::string kind, std::optional<std::string> sheet, std::optional<std::string> part_path,
                std::optional<uint32_t> id = std::nullopt) {
    OpaqueItem it;
    it.kind = std::move(kind);
    it.sheet = std::move(sheet);
    it.part = std::move(part_path);
    it.id = id;
    return it;
}

// ---- kept parts of each kind

std::string cache_def(bool local = true) {
    // The two forms differ in the source: a range on sheet One, or an outside connection. The
    // second form makes collect_kept_items refuse the cache, and with it the pivot tables that
    // refer to it. The rId1 on the root is resolved by the relationships part that cache_parts
    // adds.
    return std::string("<pivotCacheDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"") + office + "\" r:id=\"rId1\"><cacheSource type=\"" +
           (local ? "worksheet\"><worksheetSource ref=\"A1:B3\" sheet=\"One\"/></cacheSource>"
                  : "external\" connectionId=\"1\"/>") +
           "<cacheFields count=\"0\"/></pivotCacheDefinition>";
}
const std::string cache_records =
    "<pivotCacheRecords xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"0\"/>";
// The cacheId 5 differs from the ids 3 and 7 under which the tests restore caches. What ties a
// table to its cache here is the relationship written by pivot_parts, not this number.
const std::string pivot_table_text =
    "<pivotTableDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" name=\"P\" cacheId=\"5\"/>";

// One cache takes three parts: the definition, its relationships, and the records these point to.
// The target has no folder because it is relative to the definition, and both lie in
// xl/pivotCache.
std::vector<OpaquePart> cache_parts(int n, bool local = true) {
    std::string d = "xl/pivotCache/pivotCacheDefinition" + std::to_string(n) + ".xml";
    std::string r = "xl/pivotCache/pivotCacheRecords" + std::to_string(n) + ".xml";
    return {part(d, ct::pivot_cache_definition, cache_def(local)),
            part(rels_part_path(d), "",
                 rels("<Relationship Id=\"rId1\" Type=\"" + std::string(rel::pivot_cache_records) +
                      "\" Target=\"pivotCacheRecords" + std::to_string(n) + ".xml\"/>")),
            part(r, ct::pivot_cache_records, cache_records)};
}

// The second number picks the cache the table depends on. From xl/pivotTables the target
// "../pivotCache/pivotCacheDefinition1.xml" resolves to xl/pivotCache/pivotCacheDefinition1.xml,
// which must be among the caches restored for the table to stay.
std::vector<OpaquePart> pivot_parts(int n, int cache) {
    std::string p = "xl/pivotTables/pivotTable" + std::to_string(n) + ".xml";
    return {part(p, ct::pivot_table, pivot_table_text),
            part(rels_part_path(p), "",
                 rels("<Relationship Id=\"rId1\" Type=\"" + std::string(rel::pivot_cache_definition) +
                      "\" Target=\"../pivotCache/pivotCacheDefinition" + std::to_string(cache) + ".xml\"/>"))};
}

// The outside workbook is named only in the relationships part, with the external target mode.
// That makes the target decide admission: the default file name passes, while a mailto target has
// the relationships part refused and the link left out.
std::vector<OpaquePart> link_parts(int n, std::string_view target = "other.xlsx") {
    std::string p = "xl/externalLinks/externalLink" + std::to_string(n) + ".xml";
    return {part(p, ct::external_link,
                 "<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                     office + "\"><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"A\"/></sheetNames>"
                              "</externalBook></externalLink>"),
            part(rels_part_path(p), "",
                 rels("<Relationship Id=\"rId1\" Type=\"" + std::string(rel::external_link_path) + "\" Target=\"" +
                      std::string(target) + "\" TargetMode=\"External\"/>"))};
}

const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string xm = "http://schemas.microsoft.com/office/excel/2006/main";
// The cell ends up in the text, so extensions made for D1, D2 and D3 can be told apart and their
// order checked.
std::string spark_ext(const std::string& cell) {
    return "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" xmlns:x14=\"" + x14 +
           "\"><x14:sparklineGroups xmlns:xm=\"" + xm +
           "\"><x14:sparklineGroup><x14:sparklines><x14:sparkline><xm:f>One!A1:C1</xm:f><xm:sqref>" + cell +
           "</xm:sqref></x14:sparkline></x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext>";
}

// The two vectors must be different objects, because vector::insert may not take its range from
// the vector it inserts into.
template <class T>
void append(std::vector<T>& to, const std::vector<T>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Maps a sheet name to its number counted from 1. That number is the key of the per-sheet maps in
// RestoreState and the N in xl/worksheets/sheetN.xml. The name "Gone" used by the tests is left
// out on purpose, to stand for a sheet that is no longer exported.
const SheetPositions two_sheets = {{"One", 1}, {"Two", 2}};

// ---- the package editor and its small text operations

TEST(PackageEditor, NextRelationshipId) {
    // The result is one more than the highest number after "rId". A plus sign is accepted, so
    // "rId+7" leads to 8, while "rId-2", "rIdA" and a bare "rId" do not count. Text that cannot be
    // read strictly, such as one with a repeated attribute, gives 1 whatever numbers it holds.
    struct {
        std::string text;
        // Wider than the numbers read: the highest one that counts is 4294967295, and its
        // successor 4294967296 no longer fits 32 bits. An id of 4294967296 itself is ignored, so
        // next to rId2 the answer is 3.
        uint64_t next;
    } cases[] = {
        {rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/><Relationship Id=\"rId3\" Type=\"t\" Target=\"b\"/>"
              "<Relationship Id=\"rId+7\" Type=\"t\" Target=\"c\"/>"), 8},
        {rels("<Relationship Id=\"rIdA\" Type=\"t\" Target=\"a\"/><Relationship Id=\"x1\" Type=\"t\" Target=\"b\"/>"), 1},
        {rels(""), 1},
        {"<Relationships><Relationship Id=\"rId5\"", 1},  // does not read
        {rels("<Relationship Id=\"rId4\" Id=\"rId9\" Type=\"t\" Target=\"a\"/>"), 1},  // not strict
        {rels("<Relationship Id=\"rId4294967295\" Type=\"t\" Target=\"a\"/>"), 4294967296},
        {rels("<Relationship Id=\"rId4294967296\" Type=\"t\" Target=\"a\"/><Relationship Id=\"rId2\" Type=\"t\" Target=\"b\"/>"), 3},
        {rels("<Relationship Id=\"rId\" Type=\"t\" Target=\"a\"/><Relationship Id=\"rId-2\" Type=\"t\" Target=\"b\"/>"), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(next_rel_id(c.text), c.next) << c.text;
}

TEST(PackageEditor, InsertBeforeTheLastOccurrence) {
    // Two closing tags show that the search runs from the end. Only the last one can be the end of
    // the root, as an earlier match might lie in a comment or other content.
    std::string twice = "<a></Relationships></Relationships>";
    EXPECT_TRUE(insert_before_last(twice, "</Relationships>", "X"));
    EXPECT_EQ(twice, "<a></Relationships>X</Relationships>");
    std::string none = "<a/>";
    // When the mark is absent the text must stay untouched, and the false result is what callers
    // turn into a "has no end" failure.
    EXPECT_FALSE(insert_before_last(none, "</Relationships>", "X"));
    EXPECT_EQ(none, "<a/>");
    // Equal to rels(""), and written with an opening and a closing tag, so entries can later be
    // inserted into it with insert_before_last.
    EXPECT_EQ(empty_relationships_text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"" + pkg_rels_ns +
                  "\"></Relationships>");
}

TEST(PackageEditor, NamesMatchExactly) {
    auto bytes = zip_of(written_book());
    auto pkg = zip::package::open_bytes(bytes).value();
    // Each variant differs from the real name in one respect: a leading slash, the case of the
    // folder, the case of the file name, a trailing space. The slash matters in practice, since
    // content types name parts with it and zip entries do not.
    for (std::string_view asked : {"/xl/workbook.xml", "XL/workbook.xml", "xl/Workbook.xml", "xl/workbook.xml "})
        EXPECT_FALSE(read_package_entry(pkg, asked)) << asked;
    EXPECT_EQ(read_package_entry(pkg, "xl/workbook.xml"), workbook_text);
    auto ed = PackageEditor::open(bytes).value();
    // The editor has its own lookup, so it is checked apart from read_package_entry; both have to
    // agree on exact names.
    EXPECT_FALSE(ed.get_part("XL/workbook.xml"));
    EXPECT_EQ(ed.get_part("xl/workbook.xml"), workbook_text);
}

// Each entry's name and its compressed bytes as stored.
std::vector<std::pair<std::string, std::string>> stored(const std::vector<uint8_t>& bytes) {
    // Reads the archive bytes themselves and does not unpack, so two results are equal only when
    // names, order and compression all agree.
    auto pkg = zip::package::open_bytes(bytes).value();
    std::vector<std::pair<std::string, std::string>> out;
    // The offset and the packed size mark the entry's data inside the archive. The copy is made as
    // a string so that gtest can compare and print it.
    for (const auto& e : pkg.entries())
        out.emplace_back(e.name, std::string(reinterpret_cast<const char*>(bytes.data() + e.data_offset), e.packed));
    return out;
}

TEST(PackageEditor, UnchangedEntriesKeepTheirCompressedBytes) {
    // Stored at a strength the writer's own default would not give: a
    // recompressed copy would differ.
    std::vector<uint8_t> input;
    {
        // The inner scope ends the writer and its sink before the input is opened. The entries are
        // stored without compression, so any entry passing through a deflating writer would come
        // out with other bytes.
        container::memory_sink sink(input);
        container::zip_writer zip(sink);
        for (const auto& [name, data] : written_book()) ASSERT_TRUE(zip.add_stored(name, data));
        ASSERT_TRUE(zip.finish());
    }
    auto ed = PackageEditor::open(input).value();
    // Reading a part must not mark it as changed, or the comparison of the styles entry below
    // would fail.
    ASSERT_TRUE(ed.get_part("xl/styles.xml"));  // read, never put
    // Each name is put twice, once for a part the package has and once for a new one. The second
    // text has to replace the first; two entries under one name would break the count checked
    // below.
    ed.put_part("xl/workbook.xml", "first");
    ed.put_part("xl/workbook.xml", "<w/>");
    ed.put_part("xl/new.xml", "one");
    ed.put_part("xl/new.xml", "<n/>");
    std::string extra = "<extra/>";
    auto out = ed.write({{"xl/added.xml", extra}}).value();
    auto before = stored(input), after = stored(out);
    // Seven entries come in and nine go out: the changed workbook keeps its place, one part is new
    // through put_part and one through the list given to write.
    ASSERT_EQ(after.size(), before.size() + 2);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        if (before[i].first != "xl/workbook.xml") EXPECT_EQ(after[i].second, before[i].second) << before[i].first;
    }
    // New parts follow the old entries, first those put into the editor and then those handed to
    // write.
    EXPECT_EQ(after[before.size()].first, "xl/new.xml");
    EXPECT_EQ(after[before.size() + 1].first, "xl/added.xml");
    auto texts = unzip(out);
    EXPECT_EQ(text_of(texts, "xl/workbook.xml"), "<w/>");
    EXPECT_EQ(text_of(texts, "xl/new.xml"), "<n/>");
    EXPECT_EQ(text_of(texts, "xl/added.xml"), extra);
}

TEST(PackageEditor, RebuildKeepsOrderAndRefusesANameTwice) {
    auto bytes = zip_of(written_book());
    auto pkg = zip::package::open_bytes(bytes).value();
    // With nothing replaced and nothing added the rebuild is a plain copy of the compressed
    // entries, in the same order.
    auto same = rebuild_package(pkg, bytes, {}, {}).value();
    EXPECT_EQ(stored(same), stored(bytes));
    // The first list holds texts by name: a name the package has is replaced in place, like the
    // styles, and one it lacks is appended, like xl/z.xml. The second list is for additions only,
    // and these come last.
    auto replaced = rebuild_package(pkg, bytes, {{"xl/styles.xml", "<s/>"}, {"xl/z.xml", "<z/>"}},
                                    {{"xl/charts/_rels/chart9.xml.rels", "<r/>"}, {"xl/charts/style9.xml", "<y/>"}})
                        .value();
    auto texts = unzip(replaced);
    std::vector<std::string> names;
    for (const auto& [n, t] : texts) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                               "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                               "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/z.xml",
                                               "xl/charts/_rels/chart9.xml.rels", "xl/charts/style9.xml"}));
    EXPECT_EQ(text_of(texts, "xl/styles.xml"), "<s/>");
    // The styles part is given as an addition although the package has it. Writing it would leave
    // two entries of one name, so the rebuild fails as a whole and names the part.
    auto twice = rebuild_package(pkg, bytes, {}, {{"xl/styles.xml", "<s/>"}});
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().text, "invalid Zip archive: xl/styles.xml is written twice");
}

TEST(PackageEditor, FailureTexts) {
    struct {
        // The kind of fault chooses the prefix. For a package that is no zip, the reader's own
        // lead-in is cut off first, so "not a readable zip package: no end record" becomes
        // "invalid Zip archive: no end record". A missing entry has a fixed text that does not
        // mention the name.
        zip::fault fault;
        std::string message, text;
    } cases[] = {
        {zip::fault::io, "No space left on device", "i/o error: No space left on device"},
        {zip::fault::not_zip, "not a readable zip package: no end record", "invalid Zip archive: no end record"},
        {zip::fault::unreadable, "bad checksum", "unsupported Zip archive: bad checksum"},
        {zip::fault::missing, "xl/x.xml", "specified file not found in archive"},
    };
    for (const auto& c : cases) EXPECT_EQ(zip_error_text(zip::error{c.fault, "", c.message}), c.text);
    // Given to io_error_text, the same lead-in stays, and no prefix is added.
    EXPECT_EQ(io_error_text("not a readable zip package: too short"), "not a readable zip package: too short");
}

TEST(FindKeptPart, LimitsAndOrder) {
    // Fills exactly the 400 parts that are looked at; the one pushed next is the 401st and must
    // not be found. The special parts below overwrite slots 1 to 5, so the count does not move.
    std::vector<OpaquePart> parts(400, part("xl/a.xml", "x", "<a/>"));
    parts.push_back(part("xl/late.xml", "x", "<late/>"));
    // Two parts share a path with different content. The search stops at the first, unlike
    // admit_kept_parts, where the later part wins.
    parts[1] = part("xl/b.xml", "first", "<b1/>");
    parts[2] = part("xl/b.xml", "second", "<b2/>");
    parts[3] = OpaquePart{"xl/bad.xml", "x", "not*base64"};
    // 22,369,628 characters decode to 16,777,221 bytes, 5 over 16 MiB. The next part, with
    // 22,369,624 characters, has just the length that 16 MiB of data takes when padded, so its
    // excess of 2 bytes shows only in the decoded size. The two cover a bound on the text and one
    // on the bytes.
    parts[4] = OpaquePart{"xl/long.xml", "x", std::string(22369628, 'A')};
    parts[5] = OpaquePart{"xl/longest.xml", "x", std::string(22369624, 'A')};
    EXPECT_FALSE(find_kept_part(parts, "xl/late.xml"));
    auto b = find_kept_part(parts, "xl/b.xml");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ct, "first");
    EXPECT_EQ(b->bytes, "<b1/>");
    EXPECT_FALSE(find_kept_part(parts, "xl/bad.xml"));
    EXPECT_FALSE(find_kept_part(parts, "xl/long.xml"));
    EXPECT_FALSE(find_kept_part(parts, "xl/longest.xml"));  // 16 MiB + 2 bytes decoded
    EXPECT_FALSE(find_kept_part(parts, "xl/missing.xml"));
}

// ---- admitting kept parts

TEST(AdmitKeptParts, PairsOfPathAndContentType) {
    // A path is admitted only with the content type that belongs to it, so most rows pair a known
    // path with a wrong type or a near miss. Names differ in strictness: charts take a limited run
    // of digits, seven being too many, threaded comments want a number, the person list has one
    // fixed name, and pivot parts take other endings too, such as "pivotTableAny".
    struct {
        std::string path;
        std::string_view ct;
        bool admitted;
    } cases[] = {
        {"xl/charts/chart7.xml", ct::chart, true},
        {"xl/charts/chart7.xml", ct::chart_style, false},
        {"xl/charts/chart1234567.xml", ct::chart, false},
        {"xl/charts/style3.xml", ct::chart_style, true},
        {"xl/charts/colors3.xml", ct::chart_color_style, true},
        {"xl/persons/person.xml", ct::person, true},
        {"xl/persons/person2.xml", ct::person, false},
        {"xl/vbaProject.bin", ct::vba_project, true},
        {"xl/vbaProject.bin", ct::person, false},
        {"xl/threadedComments/threadedComment2.xml", ct::threaded_comments, true},
        {"xl/threadedComments/threadedCommentX.xml", ct::threaded_comments, false},
        {"xl/externalLinks/externalLink1.xml", ct::external_link, true},
        {"xl/pivotTables/pivotTableAny.xml", ct::pivot_table, true},
        {"xl/pivotCache/pivotCacheRecordsX.xml", ct::pivot_cache_records, true},
        {"xl/pivotCache/pivotCacheDefinition1.xml", ct::pivot_cache_definition, true},
        {"xl/pivotCache/pivotCacheDefinition1.xml", ct::pivot_cache_records, false},
        {"xl/pivotTables/pivotTable1.xml", "", false},
        {"xl/worksheets/sheet1.xml", "application/xml", false},
        {"../xl/pivotTables/pivotTable1.xml", ct::pivot_table, false},
        {"xl/pivotTables/pivotTable1.xml", std::string(ct::pivot_table) + "x", false},
    };
    for (const auto& c : cases) {
        // The macro project is binary, so it gets bytes that are not XML. The other types need a
        // well-formed document to be admitted, and "<a/>" is the smallest one, which leaves path
        // and type to decide the outcome.
        std::string data = c.ct == ct::vba_project ? std::string("\xD0\xCF\x11\xE0", 4) : "<a/>";
        auto got = admit_kept_parts({part(c.path, c.ct, data)});
        EXPECT_EQ(got.contains(c.path), c.admitted) << c.path << " " << c.ct;
    }
    // The arguments run content type first and path second, the reverse of the table above. The
    // second call shows that a relationships part goes with an empty type.
    EXPECT_FALSE(is_admissible_pair(std::string(85, 'a'), "xl/x.xml"));
    EXPECT_TRUE(is_admissible_pair("", "a.rels"));
}

TEST(AdmitKeptParts, CountsSizesAndContent) {
    // Builds numbered pivot table paths, which are admissible by name, so the cases below turn on
    // count and content alone.
    auto pt = [](int n) { return "xl/pivotTables/pivotTable" + std::to_string(n) + ".xml"; };
    // A 401st part is never looked at, even when all before it were refused.
    std::vector<OpaquePart> many(400, OpaquePart{pt(1), std::string(ct::pivot_table), "!!!!"});
    many.push_back(part(pt(2), ct::pivot_table, "<a/>"));
    EXPECT_TRUE(admit_kept_parts(many).empty());

    // Bad Base64 costs nothing; the later of two equal paths wins.
    auto got = admit_kept_parts({OpaquePart{pt(1), std::string(ct::pivot_table), "PGEvP"},
                                 part(pt(1), ct::pivot_table, "<first/>"), part(pt(1), ct::pivot_table, "<second/>")});
    // One path gives one entry. The first of the three parts has five characters, a length no
    // Base64 text can have, and is passed over without harm to those after it.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.begin()->second.bytes, "<second/>");

    // Not one root, or not well-formed: refused. A relationships part that
    // points outside: refused.
    auto bad = admit_kept_parts({part("xl/threadedComments/threadedComment1.xml", ct::threaded_comments, "<a/><b/>"),
                                 part("xl/threadedComments/threadedComment2.xml", ct::threaded_comments, "<a>"),
                                 part("xl/pivotTables/_rels/pivotTable1.xml.rels", "",
                                      rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"http://x\" TargetMode=\"External\"/>"))});
    EXPECT_TRUE(bad.empty());
}

TEST(AdmitKeptParts, TheSixtyFourMebibyteBound) {
    // The bound for a single part is tested on the length of its Base64 text. 33,554,430 bytes are
    // 11,184,810 groups of three and so 44,739,240 characters; one more byte opens another group
    // and makes 44,739,244.
    const size_t mib = 1u << 20;
    // Gives a well-formed part of exactly the asked size: the tags take 3 + 4 = 7 bytes and the
    // filler the rest. The size must be at least 7, since the subtraction is unsigned and would
    // wrap.
    auto big = [&](int n, size_t size) {
        std::string text = "<a>" + std::string(size - 7, 'x') + "</a>";
        return part("xl/pivotTables/pivotTable" + std::to_string(n) + ".xml", ct::pivot_table, text);
    };
    // The padded Base64 of 33,554,430 bytes passes the length test, of one byte more not.
    EXPECT_EQ(admit_kept_parts({big(1, 33554430)}).size(), 1u);
    EXPECT_TRUE(admit_kept_parts({big(1, 33554431)}).empty());

    // A refused relationships part still counts; past 64 MiB everything
    // later stays out, though a small later part would have fitted.
    std::string refused_rels = rels("<!--" + std::string(20 * mib, 'x') +
                                    "--><Relationship Id=\"rId1\" Type=\"t\" Target=\"http://x\" TargetMode=\"External\"/>");
    // What is left of 64 MiB after the first part and the refused relationships part, a little
    // under 14 MiB. The size of the refused part is taken from the text itself, because its markup
    // adds some bytes to the 20 MiB of filler.
    size_t rest = 64 * mib - 30 * mib - refused_rels.size();
    auto got = admit_kept_parts({big(1, 30 * mib), part("xl/pivotTables/_rels/pivotTable1.xml.rels", "", refused_rels),
                                 big(2, rest + 1), big(3, 10)});
    EXPECT_TRUE(got.contains("xl/pivotTables/pivotTable1.xml"));
    // Refused for its outside target, not for its size. It is still counted, or the second table
    // with rest + 1 bytes would fit easily.
    EXPECT_FALSE(got.contains("xl/pivotTables/_rels/pivotTable1.xml.rels"));
    EXPECT_FALSE(got.contains("xl/pivotTables/pivotTable2.xml"));
    // Ten bytes would have fitted after the first two parts, which take about 50 MiB. It stays out
    // because the second table had already gone over the total, and admission stops there for
    // good.
    EXPECT_FALSE(got.contains("xl/pivotTables/pivotTable3.xml"));
    // Exactly 64 MiB is admitted.
    auto full = admit_kept_parts({big(1, 30 * mib), part("xl/pivotTables/_rels/pivotTable1.xml.rels", "", refused_rels),
                                  big(2, rest - 10), big(3, 10)});
    // The sum is 30 MiB, the refused part, rest - 10 and 10, which is 64 MiB to the byte. The
    // three tables are admitted, so the bound is inclusive.
    EXPECT_EQ(full.size(), 3u);
}

// ---- kept items

const std::string xdr_ns = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::string a_ns = "http://schemas.openxmlformats.org/drawingml/2006/main";
// A kept anchor as the import leaves it: its prefixes declared on it.
std::string kept_anchor(const std::string& inner) {
    // Restored anchors keep these declarations when they are written into a drawing, so the
    // expected drawings below are built with this function as well.
    return "<xdr:oneCellAnchor xmlns:xdr=\"" + xdr_ns + "\" xmlns:a=\"" + a_ns + "\" xmlns:r=\"" + office +
           "\" xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><xdr:from/><xdr:ext/>" + inner +
           "<xdr:clientData/></xdr:oneCellAnchor>";
}
// "@CHART@" marks where the relationship id of the restored chart goes, and the id 9 is replaced
// by a free shape id of the target drawing. The mark and the item's part path belong together: an
// anchor with only one of them is refused by collect_kept_items.
const std::string chart_frame =
    "<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id=\"9\" name=\"Chart\"/></xdr:nvGraphicFramePr>"
    "<a:graphic><a:graphicData><c:chart r:id=\"@CHART@\"/></a:graphicData></a:graphic></xdr:graphicFrame>";

// Only the admitted parts are set. The editor stays empty, so tests that go on to restore_anchors
// must emplace it before the call.
RestoreState admitted_state(const std::vector<OpaquePart>& parts) {
    RestoreState st;
    st.admitted = admit_kept_parts(parts);
    return st;
}

// Gives the notes as full sentences. When a note stands for more than one item the count follows
// in brackets, as in " (2)", which is how the tests tell one loss from several.
std::vector<std::string> texts(const RestoreState& st) {
    std::vector<std::string> out;
    for (const auto& l : st.left_out) out.push_back(left_out_sentence(l));
    return out;
}

TEST(CollectKeptItems, MacroProject) {
    auto parts = std::vector<OpaquePart>{part("xl/vbaProject.bin", ct::vba_project, "\x01\x02")};
    struct {
        // The project goes back only when both flags are set. In the three other cases it is left
        // out with a note, since the part itself was fit to be restored.
        bool enabled, target, restored;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        auto st = admitted_state(parts);
        collect_kept_items({item("macro", std::nullopt, "xl/vbaProject.bin")}, st, two_sheets, {}, c.enabled, c.target);
        EXPECT_EQ(st.macro_part.has_value(), c.restored);
        EXPECT_EQ(st.to_write.contains("xl/vbaProject.bin"), c.restored);
        EXPECT_EQ(st.left_out.empty(), c.restored);
        if (!c.restored) EXPECT_EQ(texts(st), std::vector<std::string>{std::string(left_out::macro)});
    }
    // Another path, or a project not admitted: nothing, not even a note.
    auto st = admitted_state({});
    // The first item names the right path but nothing was admitted, the second names a path that
    // is not the macro project's. Both flags are set, so neither result comes from them.
    collect_kept_items({item("macro", std::nullopt, "xl/vbaProject.bin"), item("macro", std::nullopt, "xl/x.bin")}, st,
                       two_sheets, {}, true, true);
    EXPECT_FALSE(st.macro_part);
    EXPECT_TRUE(st.left_out.empty());
}

TEST(CollectKeptItems, PivotTablesAndCaches) {
    // Cache 1 has a local source, cache 2 an outside one. Tables 1 and 3 depend on cache 1 and
    // table 2 on cache 2, so the fate of each table shows whether it was judged by its own cache.
    std::vector<OpaquePart> parts;
    append(parts, cache_parts(1));
    append(parts, cache_parts(2, false));
    append(parts, pivot_parts(1, 1));
    append(parts, pivot_parts(2, 2));
    append(parts, pivot_parts(3, 1));
    auto st = admitted_state(parts);
    // The items run through the outcomes in turn: a refused cache, a cache that takes the free id,
    // the same cache again, a table that stays, one on the refused cache, one whose sheet is gone,
    // and one whose part was not admitted. The last gives no note.
    collect_kept_items({item("pivotCache", std::nullopt, "xl/pivotCache/pivotCacheDefinition2.xml", 7),
                        item("pivotCache", std::nullopt, "xl/pivotCache/pivotCacheDefinition1.xml", 7),
                        item("pivotCache", std::nullopt, "xl/pivotCache/pivotCacheDefinition1.xml", 8),
                        item("pivot", "One", "xl/pivotTables/pivotTable1.xml"),
                        item("pivot", "Two", "xl/pivotTables/pivotTable2.xml"),
                        item("pivot", "Gone", "xl/pivotTables/pivotTable3.xml"),
                        item("pivot", "One", "xl/pivotTables/pivotTable9.xml")},
                       st, two_sheets, {}, false, false);
    // The outside cache is refused; with id 7 then free, the local cache
    // takes it, and the same part under id 8 is skipped.
    ASSERT_EQ(st.pivot_caches.size(), 1u);
    // The pair holds the cache id for the workbook and the index of the cache's entry in
    // book_rel_entries. An index is kept because the relationship id is not known until
    // restore_references numbers the entries.
    EXPECT_EQ(st.pivot_caches[0], (std::pair<uint32_t, size_t>{7, 0}));
    EXPECT_EQ(st.book_rel_entries, std::vector<std::string>{"Type=\"" + std::string(rel::pivot_cache_definition) +
                                                            "\" Target=\"pivotCache/pivotCacheDefinition1.xml\""});
    // Parts are listed with all they refer to. A table or cache written without its relationships
    // or records would point at nothing. Neither cache 2 nor tables 2 and 3 leave anything behind.
    EXPECT_EQ(st.to_write, (std::set<std::string, std::less<>>{
                               "xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
                               "xl/pivotCache/pivotCacheDefinition1.xml", "xl/pivotCache/pivotCacheRecords1.xml",
                               "xl/pivotTables/_rels/pivotTable1.xml.rels", "xl/pivotTables/pivotTable1.xml"}));
    // The table on the refused cache is dropped with its sheet entry.
    EXPECT_EQ(st.sheet_rel_entries[1], std::vector<std::string>{"Type=\"" + std::string(rel::pivot_table) +
                                                                "\" Target=\"../pivotTables/pivotTable1.xml\""});
    EXPECT_TRUE(st.sheet_rel_entries[2].empty());
    // The notes follow the order of events: the cache is refused first, then the table of the
    // missing sheet, and the table on the refused cache is dropped only after the items have been
    // gone through.
    EXPECT_EQ(texts(st), (std::vector<std::string>{std::string(left_out::pivot_outside_source),
                                                   std::string(left_out::pivot_sheet_gone),
                                                   std::string(left_out::pivot_outside_source)}));
}

TEST(CollectKeptItems, NoCacheLeavesNoPivotTable) {
    std::vector<OpaquePart> parts;
    append(parts, cache_parts(1, false));
    append(parts, pivot_parts(1, 1));
    auto st = admitted_state(parts);
    collect_kept_items({item("pivotCache", std::nullopt, "xl/pivotCache/pivotCacheDefinition1.xml", 0),
                        item("pivot", "One", "xl/pivotTables/pivotTable1.xml")},
                       st, two_sheets, {}, false, false);
    EXPECT_TRUE(st.to_write.empty());
    // The key for the sheet stays in the map with an empty list. That matters later, as
    // restore_references writes an empty relationships part for such a sheet.
    ASSERT_TRUE(st.sheet_rel_entries.contains(1));
    EXPECT_TRUE(st.sheet_rel_entries[1].empty());
    // A cache and its table are lost but one note appears, without a count. In the test above,
    // where another cache survives, the same pair of losses gives two.
    EXPECT_EQ(texts(st), std::vector<std::string>{std::string(left_out::pivot_outside_source)});
}

TEST(CollectKeptItems, LinksInIdOrderWithoutGaps) {
    struct {
        // Links are sorted by id and taken as long as the ids run 1, 2, 3 without a gap. So {1, 2,
        // 4} keeps two, {2, 3} keeps none and {1, 1} keeps one. Formulas name an outside workbook
        // by its position in the list, as in [2], so closing up a gap would point them at another
        // book.
        std::vector<uint32_t> ids;
        size_t restored;
        std::vector<std::string> notes;
    } cases[] = {
        {{1, 2, 4}, 2, {std::string(left_out::links)}},
        {{2, 3}, 0, {std::string(left_out::links) + " (2)"}},
        {{3, 1, 2}, 3, {}},
        {{1, 1}, 1, {std::string(left_out::links)}},
    };
    for (const auto& c : cases) {
        std::vector<OpaquePart> parts;
        std::vector<OpaqueItem> items;
        // Parts are numbered by their place in the list and ids come from the case, so {3, 1, 2}
        // gives the first part the id 3. The order can then come only from the ids, not from the
        // file names.
        for (size_t k = 0; k < c.ids.size(); ++k) {
            append(parts, link_parts(int(k + 1)));
            items.push_back(item("extlink", std::nullopt, "xl/externalLinks/externalLink" + std::to_string(k + 1) + ".xml", c.ids[k]));
        }
        auto st = admitted_state(parts);
        collect_kept_items(items, st, two_sheets, {}, false, false);
        EXPECT_EQ(st.link_entries.size(), c.restored) << c.ids.size();
        EXPECT_EQ(texts(st), c.notes);
    }
    // An external target of another scheme fails the relationships test on
    // admission, so the link and those after it stay out.
    std::vector<OpaquePart> parts = link_parts(1, "mailto:x@example.com");
    append(parts, link_parts(2));
    auto st = admitted_state(parts);
    collect_kept_items({item("extlink", std::nullopt, "xl/externalLinks/externalLink1.xml", 1),
                        item("extlink", std::nullopt, "xl/externalLinks/externalLink2.xml", 2)},
                       st, two_sheets, {}, false, false);
    // The second link is sound in itself. It is left out because id 1 is now missing, which is why
    // the note counts two.
    EXPECT_TRUE(st.link_entries.empty());
    EXPECT_EQ(texts(st), std::vector<std::string>{std::string(left_out::links) + " (2)"});
}

TEST(CollectKeptItems, ThreadsAndPersons) {
    const std::string tc = "xl/threadedComments/threadedComment1.xml";
    std::vector<OpaquePart> parts = {part(tc, ct::threaded_comments, "<ThreadedComments/>"),
                                     part("xl/persons/person.xml", ct::person, "<personList/>")};
    // One threads part is offered for three sheets, the first of them not exported, and the person
    // list comes last. The order is what the cases below depend on, since only one threads item is
    // considered.
    std::vector<OpaqueItem> items = {item("threads", "Gone", tc), item("threads", "One", tc), item("threads", "Two", tc),
                                     item("persons", std::nullopt, "xl/persons/person.xml")};
    // Holds threads for sheet Two only. Where the cases need them on sheet One, the same list is
    // taken over under the other name.
    PreparedThreads prepared = {{"Two", {PreparedThread{"{1}", "n", {}, {0, 0}, {0, 0}}}}};
    // Without a seam the kept part goes through the rewrite itself.
    {
        auto st = admitted_state(parts);
        collect_kept_items(items, st, two_sheets, {{"One", prepared.at("Two")}}, false, false);
        // The text comes through unchanged, as the kept part holds no comment that could be moved.
        EXPECT_EQ(st.rewritten[tc], "<ThreadedComments/>");
        EXPECT_TRUE(st.to_write.contains("xl/persons/person.xml"));
        EXPECT_TRUE(texts(st).empty());
    }
    struct {
        std::optional<std::string> rewritten;
        PreparedThreads prepared;
        std::vector<std::string> notes;
    } cases[] = {
        // The first item on an exported sheet is the one considered: "One"
        // has no prepared threads, so "Two" is skipped though it has some.
        {"<new/>", prepared, {std::string(left_out::threads_notes_gone)}},
        {std::nullopt, {{"One", prepared.at("Two")}}, {std::string(left_out::threads_unreadable)}},
        {"<new/>", {{"One", prepared.at("Two")}}, {}},
    };
    for (const auto& c : cases) {
        auto st = admitted_state(parts);
        // Stands in for the rewriting step. An empty optional means the kept part could not be
        // read, which must leave out the threads with their own note.
        ThreadRewrite rewrite = [&](std::string_view, const std::vector<PreparedThread>&) { return c.rewritten; };
        collect_kept_items(items, st, two_sheets, c.prepared, false, false, rewrite);
        EXPECT_EQ(texts(st), c.notes);
        bool restored = c.notes.empty();
        // The person list is tied to the threads: it is restored when they are and left out when
        // they are not, without a note of its own. It holds the authors that the threads refer to.
        EXPECT_EQ(st.persons_part.has_value(), restored);
        EXPECT_EQ(st.to_write.contains("xl/persons/person.xml"), restored);
        EXPECT_EQ(st.rewritten.contains(tc), restored);
        if (restored)
            EXPECT_EQ(st.sheet_rel_entries[1], std::vector<std::string>{"Type=\"" + std::string(rel::threaded_comment) +
                                                                        "\" Target=\"../threadedComments/threadedComment1.xml\""});
    }
}

TEST(CollectKeptItems, SheetsGoneAnchorsSparklinesAndTheItemLimit) {
    std::vector<OpaquePart> parts = {part("xl/charts/chart3.xml", ct::chart, "<c/>")};
    auto anchor = [](std::optional<std::string> sheet, std::optional<std::string> chart, std::string xml = "") {
        // Read before the path is moved into the item. On the next line but one the parameter can
        // no longer be asked whether it held a path.
        bool is_chart = chart.has_value();
        OpaqueItem it = item("anchor", std::move(sheet), std::move(chart));
        it.xml = xml.empty() ? kept_anchor(is_chart ? chart_frame : "<xdr:sp/>") : xml;
        return it;
    };
    auto spark = [](std::optional<std::string> sheet, std::string xml) {
        OpaqueItem it = item("sparklines", std::move(sheet), std::nullopt);
        it.xml = std::move(xml);
        return it;
    };
    // Two of the anchors can be restored: the plain shape and the one with chart 3. The others
    // fail for one reason each: chart 4 was not admitted, the sheet is gone, the prefixes are
    // undeclared, a shape carries a macro, the chart mark has no part, a part has no chart mark,
    // and a link mark has no link behind it.
    std::vector<OpaqueItem> items = {anchor("One", std::nullopt), anchor("One", "xl/charts/chart3.xml"),
                                     anchor("One", "xl/charts/chart4.xml"), anchor("Gone", std::nullopt),
                                     spark("Two", spark_ext("D1")), spark("Two", "<ext uri=\"x\"/>"),
                                     spark("Two", spark_ext("D2")), spark("Gone", spark_ext("D3")),
                                     item("kind unknown", "One", std::nullopt),
                                     // Hand-made anchors that cannot be written back.
                                     anchor("One", std::nullopt, "<xdr:twoCellAnchor><xdr:sp/></xdr:twoCellAnchor>"),
                                     anchor("One", std::nullopt, kept_anchor("<xdr:sp macro=\"Run\"/>")),
                                     anchor("One", std::nullopt, kept_anchor(chart_frame)),
                                     anchor("One", "xl/charts/chart3.xml", kept_anchor("<xdr:sp/>")),
                                     anchor("One", std::nullopt, kept_anchor("<xdr:sp><a:hlinkClick r:id=\"@LINK1@\"/></xdr:sp>"))};
    auto st = admitted_state(parts);
    collect_kept_items(items, st, two_sheets, {}, false, false);
    EXPECT_EQ(st.anchor_items[1].size(), 2u);  // the chart not admitted takes its shapes with it
    // The extension without sparklines is passed over and the two good ones keep their order.
    EXPECT_EQ(st.sparkline_texts[2], (std::vector<std::string>{spark_ext("D1"), spark_ext("D2")}));
    // Only items whose sheet is gone are noted. Anchors and sparklines refused for their content
    // leave no note.
    EXPECT_EQ(texts(st), (std::vector<std::string>{std::string(left_out::anchor_sheet_gone),
                                                   std::string(left_out::sparklines_sheet_gone)}));
    // Items past the 1000th have no effect, whatever their kind.
    std::vector<OpaqueItem> late(1000, item("nothing", std::nullopt, std::nullopt));
    // These two are items 1001 and 1002. The first would add a sparkline and the second a note, so
    // both kinds of effect are covered.
    late.push_back(spark("Two", spark_ext("D1")));
    late.push_back(spark("Gone", spark_ext("D1")));
    auto st2 = admitted_state({});
    collect_kept_items(late, st2, two_sheets, {}, false, false);
    EXPECT_TRUE(st2.sparkline_texts.empty());
    EXPECT_TRUE(st2.left_out.empty());
}

TEST(CollectKeptItems, DropPivotTableEntries) {
    std::vector<std::string> entries = {"Type=\"" + std::string(rel::threaded_comment) + "\" Target=\"a\"",
                                        "Type=\"" + std::string(rel::pivot_table) + "\" Target=\"b\"",
                                        "Type=\"other\" Target=\"c\""};
    // The type is compared, not the target, and the other entries keep their order. The order
    // counts because relationship ids are given out along the list.
    drop_pivot_table_entries(entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"Type=\"" + std::string(rel::threaded_comment) + "\" Target=\"a\"",
                                                 "Type=\"other\" Target=\"c\""}));
}

// ---- references

TEST(RestoreReferences, WorkbookRelationshipsAndLists) {
    auto input = written_book();
    // The only id is rId9, so the new relationships start at rId10. Starting from a high number
    // shows that the ids are derived from the text and not counted from 1.
    input[3].second = rels("<Relationship Id=\"rId9\" Type=\"t\" Target=\"a.xml\"/>");
    auto bytes = zip_of(input);
    RestoreState st;
    st.editor.emplace(PackageEditor::open(bytes).value());
    st.book_rel_entries = {"Type=\"c\" Target=\"pivotCache/pivotCacheDefinition1.xml\"", "Type=\"l\" Target=\"externalLinks/externalLink1.xml\"",
                           "Type=\"l\" Target=\"externalLinks/externalLink2.xml\""};
    // Pairs the cache id 4 with entry 0 of the list above. That entry becomes rId10, so the
    // workbook gets cacheId 4 with r:id rId10.
    st.pivot_caches = {{4, 0}};
    // Indexes into book_rel_entries as well: entries 1 and 2 become rId11 and rId12. The macro
    // project and the person list are not in that list and get the two ids after it, rId13 and
    // rId14.
    st.link_entries = {1, 2};
    st.macro_part = "xl/vbaProject.bin";
    st.persons_part = "xl/persons/person.xml";
    // The result holds a value only on failure, hence ASSERT_FALSE for success. The flag asks for
    // a workbook with macros.
    ASSERT_FALSE(restore_references(st, true));
    std::string r = *st.editor->get_part("xl/_rels/workbook.xml.rels");
    for (const char* want : {"<Relationship Id=\"rId10\" Type=\"c\"", "<Relationship Id=\"rId11\" Type=\"l\" Target=\"externalLinks/externalLink1.xml\"",
                             "<Relationship Id=\"rId12\" Type=\"l\" Target=\"externalLinks/externalLink2.xml\"",
                             "Id=\"rId13\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" Target=\"vbaProject.bin\"",
                             "Id=\"rId14\" Type=\"http://schemas.microsoft.com/office/2017/10/relationships/person\" Target=\"persons/person.xml\""})
        EXPECT_NE(r.find(want), std::string::npos) << want;
    std::string w = *st.editor->get_part("xl/workbook.xml");
    // The children of the workbook element have a fixed order in the format: outside links come
    // after the sheets and before calcPr, pivot caches after calcPr. Applications may reject a
    // workbook in which they are swapped.
    EXPECT_NE(w.find("</sheets><externalReferences><externalReference r:id=\"rId11\"/><externalReference r:id=\"rId12\"/>"
                     "</externalReferences><calcPr"),
              std::string::npos);
    EXPECT_NE(w.find("<pivotCaches><pivotCache cacheId=\"4\" r:id=\"rId10\"/></pivotCaches></workbook>"), std::string::npos);
    std::string t = *st.editor->get_part("[Content_Types].xml");
    // A part can have one override only, so the plain type has to disappear when the macro type is
    // set.
    EXPECT_EQ(t.find(main_ct), std::string::npos);
    EXPECT_NE(t.find("application/vnd.ms-excel.sheet.macroEnabled.main+xml"), std::string::npos);
    // The macro project gets its type through its extension. The written package declares defaults
    // for rels and xml only, so the one for bin has to be added.
    EXPECT_NE(t.find("<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"), std::string::npos);
}

TEST(RestoreReferences, SheetsAndContentTypes) {
    auto input = written_book();
    // The first pivot table already has an override, with a type that differs from the kept one.
    // It must be neither doubled nor changed.
    input[0].second = content_types("<Override PartName=\"/xl/pivotTables/pivotTable1.xml\" ContentType=\"x\"/>");
    // Gives sheet 1 both things to work around: a tableParts element that a drawing has to
    // precede, and an extension list that the sparklines have to join. A second extLst would not
    // be valid.
    input[5].second = worksheet("<tableParts count=\"0\"/><extLst><ext uri=\"a\"/></extLst>");
    // Sheet 2 lacks the r prefix on its root and has a legacyDrawing but no extension list. The
    // prefix has to be declared, the drawing put before legacyDrawing, and a new list made at the
    // end.
    input[6].second = "<worksheet xmlns=\"m\"><sheetData/><legacyDrawing r:id=\"rId1\"/></worksheet>";
    // With rId4 taken, the two entries for sheet 2 become rId5 and rId6. Sheet 1 has no
    // relationships part and starts at rId1.
    input.emplace_back("xl/worksheets/_rels/sheet2.xml.rels", rels("<Relationship Id=\"rId4\" Type=\"t\" Target=\"a\"/>"));
    auto bytes = zip_of(input);
    RestoreState st;
    st.editor.emplace(PackageEditor::open(bytes).value());
    st.admitted = admit_kept_parts({part("xl/pivotTables/pivotTable1.xml", ct::pivot_table, "<a/>"),
                                    part("xl/pivotTables/pivotTable2.xml", ct::pivot_table, "<a/>"),
                                    part("xl/vbaProject.bin", ct::vba_project, "x"),
                                    part("xl/pivotTables/_rels/pivotTable2.xml.rels", "", rels(""))});
    // The macro project is listed for writing although macro_part is not set, a state in which it
    // has to be taken off the list again.
    st.to_write = {"xl/pivotTables/pivotTable1.xml", "xl/pivotTables/pivotTable2.xml", "xl/vbaProject.bin",
                   "xl/pivotTables/_rels/pivotTable2.xml.rels"};
    st.drawing_ids = {{1, "rId7"}, {2, "rId8"}};
    st.sparkline_texts = {{1, {"<ext uri=\"s1\"/>", "<ext uri=\"s2\"/>"}}, {2, {"<ext uri=\"s3\"/>"}}};
    st.sheet_rel_entries = {{1, {"Type=\"p\" Target=\"../a.xml\""}}, {2, {"Type=\"p\" Target=\"../b.xml\"", "Type=\"q\" Target=\"../c.xml\""}}, {3, {}}};
    ASSERT_FALSE(restore_references(st, false));
    // The new extensions stand before the one the sheet had, in the order in which they were
    // collected.
    EXPECT_EQ(*st.editor->get_part("xl/worksheets/sheet1.xml"),
              worksheet("<drawing r:id=\"rId7\"/><tableParts count=\"0\"/><extLst><ext uri=\"s1\"/><ext uri=\"s2\"/><ext uri=\"a\"/></extLst>"));
    EXPECT_EQ(*st.editor->get_part("xl/worksheets/sheet2.xml"),
              "<worksheet xmlns=\"m\" xmlns:r=\"" + office +
                  "\"><sheetData/><drawing r:id=\"rId8\"/><legacyDrawing r:id=\"rId1\"/><extLst><ext uri=\"s3\"/></extLst></worksheet>");
    EXPECT_EQ(*st.editor->get_part("xl/worksheets/_rels/sheet1.xml.rels"),
              rels("<Relationship Id=\"rId1\" Type=\"p\" Target=\"../a.xml\"/>"));
    EXPECT_EQ(*st.editor->get_part("xl/worksheets/_rels/sheet2.xml.rels"),
              rels("<Relationship Id=\"rId4\" Type=\"t\" Target=\"a\"/><Relationship Id=\"rId5\" Type=\"p\" Target=\"../b.xml\"/>"
                   "<Relationship Id=\"rId6\" Type=\"q\" Target=\"../c.xml\"/>"));
    // A sheet whose entries were all dropped still gets a relationships part.
    EXPECT_EQ(*st.editor->get_part("xl/worksheets/_rels/sheet3.xml.rels"), empty_relationships_text);
    std::string t = *st.editor->get_part("[Content_Types].xml");
    // One override is added, for the second table. The relationships part needs none because the
    // default for the rels extension covers it, and the macro project was dropped.
    EXPECT_EQ(t, content_types("<Override PartName=\"/xl/pivotTables/pivotTable1.xml\" ContentType=\"x\"/>"
                               "<Override PartName=\"/xl/pivotTables/pivotTable2.xml\" ContentType=\"" +
                               std::string(ct::pivot_table) + "\"/>"));
    EXPECT_FALSE(st.to_write.contains("xl/vbaProject.bin"));  // no project restored
    // No cache, link, project or person list was to be restored, so the workbook must not even be
    // rewritten with equal text.
    EXPECT_FALSE(st.editor->changed().contains("xl/workbook.xml"));
}

TEST(RestoreReferences, MissingEnds) {
    struct {
        // An empty text means that the part is taken out of the package; any other text replaces
        // it.
        std::string name, text;
        std::string failure;
    } cases[] = {
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData/>", "a sheet has no end"},
        {"xl/worksheets/_rels/sheet1.xml.rels", "<Relationships/>", "a sheet's relationships part has no end"},
        {"xl/_rels/workbook.xml.rels", "", "the workbook has no relationships part"},
        {"xl/_rels/workbook.xml.rels", "<Relationships/>", "workbook.xml.rels has no end"},
        {"xl/workbook.xml", "", "the workbook part is missing"},
        {"xl/workbook.xml", "<workbook><sheets/>", "workbook.xml has no end"},
        {"[Content_Types].xml", "", "[Content_Types].xml is missing"},
        {"[Content_Types].xml", "<Types>", "[Content_Types].xml has no end"},
    };
    for (const auto& c : cases) {
        entries_t input;
        // Taken by value, because the text may be replaced before the entry is copied over.
        for (auto e : written_book()) {
            if (e.first == c.name) {
                if (c.text.empty()) continue;
                e.second = c.text;
            }
            input.push_back(e);
        }
        // The written book has no relationships part for a sheet, so the loop above finds nothing
        // to replace and the part is added here.
        if (c.name == "xl/worksheets/_rels/sheet1.xml.rels") input.emplace_back(c.name, c.text);
        auto bytes = zip_of(input);
        // The state asks for a change in every place the table damages: the sheet, its
        // relationships, the workbook and its relationships, and the content types. A damaged part
        // that nobody had to change would give no failure.
        RestoreState st;
        st.editor.emplace(PackageEditor::open(bytes).value());
        st.admitted = admit_kept_parts({part("xl/pivotTables/pivotTable1.xml", ct::pivot_table, "<a/>")});
        st.to_write = {"xl/pivotTables/pivotTable1.xml"};
        st.sparkline_texts = {{1, {"<ext/>"}}};
        st.sheet_rel_entries = {{1, {"Type=\"p\" Target=\"../a.xml\""}}};
        st.book_rel_entries = {"Type=\"l\" Target=\"x\""};
        st.link_entries = {0};
        auto f = restore_references(st, false);
        ASSERT_TRUE(f) << c.failure;
        // The parts other than the damaged one are intact, so the text shows that the right place
        // was reported.
        EXPECT_EQ(f->text, c.failure);
    }
}

// ---- the whole restore

Opaque pivot_record() {
    // The smallest complete pivot record: one local cache under id 3 and one table on sheet Two
    // that depends on it. Tests rely on the cache item coming first.
    Opaque o;
    append(o.parts, cache_parts(1));
    append(o.parts, pivot_parts(1, 1));
    o.items = {item("pivotCache", std::nullopt, "xl/pivotCache/pivotCacheDefinition1.xml", 3),
               item("pivot", "Two", "xl/pivotTables/pivotTable1.xml")};
    return o;
}

TEST(RestoreOpaqueParts, NothingToRestoreGivesTheInputBack) {
    auto bytes = zip_of(written_book());
    struct {
        const char* what;
        Opaque opaque;
        SheetPositions positions;
        std::vector<std::string> notes;
    } cases[] = {
        {"no record", {}, two_sheets, {}},
        {"items of sheets no longer exported", pivot_record(), {{"One", 1}}, {std::string(left_out::pivot_sheet_gone)}},
    };
    // Not const, because the next line may shorten the record of the case.
    for (auto& c : cases) {
        // Takes out the cache item and leaves the table, whose sheet Two is missing from the
        // positions of this case. Nothing is then left to write, which is the state the test is
        // about.
        if (std::string(c.what) != "no record") c.opaque.items.erase(c.opaque.items.begin());
        auto got = restore_opaque_parts(bytes, c.opaque, c.positions, false, {});
        ASSERT_TRUE(got) << c.what;
        // The archive itself is compared and not only the unpacked parts: with nothing to do the
        // input must come back byte for byte.
        EXPECT_EQ(got->package, bytes) << c.what;
        std::vector<std::string> notes;
        for (const auto& l : got->left_out) notes.push_back(l.text);
        EXPECT_EQ(notes, c.notes) << c.what;
    }
}

TEST(RestoreOpaqueParts, MacroTargetWithoutARecordSwitchesTheMainType) {
    // The record is empty, yet the package has to change: a file meant to hold macros needs the
    // macro type on its main part even when no project goes back.
    auto got = restore_opaque_parts(zip_of(written_book()), {}, two_sheets, true, {});
    ASSERT_TRUE(got);
    auto texts = unzip(got->package);
    // The expected text is the written one with just the type exchanged, so any other change to
    // the content types shows up. The find runs on a second, equal string, which gives a valid
    // position.
    EXPECT_EQ(text_of(texts, "[Content_Types].xml"),
              content_types().replace(content_types().find(main_ct), main_ct.size(),
                                      "application/vnd.ms-excel.sheet.macroEnabled.main+xml"));
    EXPECT_EQ(texts.size(), written_book().size());
}

TEST(RestoreOpaqueParts, PivotTablesComeBackWhole) {
    Opaque o = pivot_record();
    auto got = restore_opaque_parts(zip_of(written_book()), o, two_sheets, false, {});
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_TRUE(got->left_out.empty());
    auto texts = unzip(got->package);
    // The parts have to come back exactly as kept, relationships included, so the paths inside
    // them stay right only because the parts return under their old names.
    for (const auto& p : o.parts) {
        std::string bytes;
        ASSERT_TRUE(container::base64_decode_into(bytes, p.data));
        EXPECT_EQ(text_of(texts, p.path), bytes) << p.path;
    }
    // The sheet had no relationships part, so one is made and numbering starts at rId1.
    EXPECT_EQ(text_of(texts, "xl/worksheets/_rels/sheet2.xml.rels"),
              rels("<Relationship Id=\"rId1\" Type=\"" + std::string(rel::pivot_table) +
                   "\" Target=\"../pivotTables/pivotTable1.xml\"/>"));
    // The workbook's ids 1 to 3 are taken by two sheets and the styles, which makes the cache
    // rId4. The cacheId 3 comes from the kept item.
    EXPECT_NE(text_of(texts, "xl/workbook.xml").find("<pivotCaches><pivotCache cacheId=\"3\" r:id=\"rId4\"/></pivotCaches>"),
              std::string::npos);
    std::string t = text_of(texts, "[Content_Types].xml");
    for (const char* path : {"/xl/pivotTables/pivotTable1.xml", "/xl/pivotCache/pivotCacheDefinition1.xml",
                             "/xl/pivotCache/pivotCacheRecords1.xml"})
        EXPECT_NE(t.find(std::string("PartName=\"") + path + "\""), std::string::npos) << path;
    // Relationships parts are covered by the default for their extension, so none may be listed by
    // name.
    EXPECT_EQ(t.find("_rels/pivot"), std::string::npos);
}

TEST(RestoreOpaqueParts, AnchorsAndThreadsGoBack) {
    const std::string tc = "xl/threadedComments/threadedComment1.xml";
    const std::string kept_tc = "<ThreadedComments><threadedComment ref=\"B2\" id=\"{1}\"><text>hi</text>"
                                "</threadedComment></ThreadedComments>";
    Opaque o;
    o.parts = {part(tc, ct::threaded_comments, kept_tc), part("xl/persons/person.xml", ct::person, "<personList/>")};
    OpaqueItem anchor = item("anchor", "One", std::nullopt);
    anchor.xml = kept_anchor("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"4\" name=\"S\"/></xdr:nvSpPr></xdr:sp>");
    o.items = {anchor, item("threads", "Two", tc), item("persons", std::nullopt, "xl/persons/person.xml")};
    // The two pairs are the old and the new cell, column first and counted from 0. {1, 1} is B2,
    // where the kept comment stands, and {3, 6} is column D, row 7. The rewrite finds the comment
    // by its id "{1}" and changes the reference to D7.
    PreparedThreads threads = {{"Two", {PreparedThread{"{1}", "hi", {{"{1}", std::nullopt}}, {1, 1}, {3, 6}}}}};
    auto got = restore_opaque_parts(zip_of(written_book()), o, two_sheets, false, threads);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_TRUE(got->left_out.empty());
    auto texts = unzip(got->package);
    EXPECT_EQ(text_of(texts, tc), "<ThreadedComments><threadedComment ref=\"D7\" id=\"{1}\"><text>hi</text>"
                                  "</threadedComment></ThreadedComments>");
    EXPECT_EQ(text_of(texts, "xl/worksheets/_rels/sheet2.xml.rels"),
              rels("<Relationship Id=\"rId1\" Type=\"" + std::string(rel::threaded_comment) +
                   "\" Target=\"../threadedComments/threadedComment1.xml\"/>"));
    // The sheet gets its first relationship for the drawing, so the element refers to rId1.
    EXPECT_EQ(text_of(texts, "xl/worksheets/sheet1.xml"), worksheet("<drawing r:id=\"rId1\"/>"));
    // The last 11 characters are "</xdr:wsDr>". Cutting them off, adding the anchor and closing
    // the root again gives the expected text. The shape's kept id 4 becomes 2, the first id given
    // out in a new drawing.
    EXPECT_EQ(text_of(texts, "xl/drawings/drawing1.xml"),
              empty_drawing_text.substr(0, empty_drawing_text.size() - 11) +
                  kept_anchor("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"S\"/></xdr:nvSpPr></xdr:sp>") + "</xdr:wsDr>");
    // The shape has neither chart nor link, so no relationships part may appear for the drawing.
    EXPECT_EQ(text_of(texts, "xl/drawings/_rels/drawing1.xml.rels"), "(absent)");
    std::string types = text_of(texts, "[Content_Types].xml");
    for (const char* path : {"/xl/drawings/drawing1.xml", "/xl/threadedComments/threadedComment1.xml", "/xl/persons/person.xml"})
        EXPECT_NE(types.find(std::string("PartName=\"") + path + "\""), std::string::npos) << path;
    EXPECT_NE(text_of(texts, "xl/_rels/workbook.xml.rels").find("Target=\"persons/person.xml\""), std::string::npos);
}

// ---- kept anchors into drawings

const std::string chart_kept = "xl/charts/chart7.xml";
// The shape ids test how the highest one is found. "+3" counts, even after two spaces, 99999999999
// is too large for 32 bits and is ignored, and a shape without an id is skipped. The highest is
// thus 3 and the first restored shape gets 4.
const std::string drawing_writer_anchor =
    "<xdr:twoCellAnchor><xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/>"
    "<xdr:cNvPr  id=\"+3\" name=\"x\"/><xdr:cNvPr id=\"99999999999\"/><xdr:cNvPr name=\"no id\"/>"
    "</xdr:nvGraphicFramePr></xdr:graphicFrame></xdr:twoCellAnchor>";

// Three sheets; the first has the writer's drawing with one chart, and the
// package has charts 1 and 2 and a colour part.
entries_t drawn_book() {
    // Chart 2 belongs to no drawing but its number is taken, so kept charts start at 3. The colour
    // part has the same name as a kept one, to show that a part of the package is not overwritten.
    entries_t e = written_book();
    e.emplace_back("xl/worksheets/sheet3.xml", worksheet());
    e.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                   rels("<Relationship Id=\"rId1\" Type=\"" + std::string(rel::drawing) + "\" Target=\"../drawings/drawing1.xml\"/>"));
    e.emplace_back("xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"" + xdr_ns + "\">" + drawing_writer_anchor + "</xdr:wsDr>");
    e.emplace_back("xl/drawings/_rels/drawing1.xml.rels",
                   rels("<Relationship Id=\"rId1\" Type=\"" + std::string(chart_rel) + "\" Target=\"../charts/chart1.xml\"/>"));
    e.emplace_back("xl/charts/chart1.xml", "<c/>");
    e.emplace_back("xl/charts/chart2.xml", "<c/>");
    e.emplace_back("xl/charts/colors1.xml", "<cs/>");
    return e;
}

std::vector<OpaquePart> kept_chart_parts() {
    // The chart refers to a style part that drawn_book lacks and to a colour part that it has. The
    // first is copied under its own name, the second is not, and the chart's relationships stay as
    // they are.
    return {part(chart_kept, ct::chart, "<kept-chart/>"),
            part(rels_part_path(chart_kept), "",
                 rels("<Relationship Id=\"rId1\" Type=\"" + std::string(rel::chart_style) + "\" Target=\"style7.xml\"/>"
                      "<Relationship Id=\"rId2\" Type=\"" + std::string(rel::chart_color_style) + "\" Target=\"colors1.xml\"/>")),
            part("xl/charts/style7.xml", ct::chart_style, "<cs:chartStyle/>"),
            part("xl/charts/colors1.xml", ct::chart_color_style, "<cs:colorStyle/>")};
}

// The sheet is set to One throughout, though some tests file the item under other sheets.
// restore_anchors goes by the key in anchor_items and not by this field.
OpaqueItem anchor_item(std::string inner, std::optional<std::string> chart = std::nullopt,
                       std::vector<exchange::ShapeLink> links = {}) {
    OpaqueItem it = item("anchor", "One", std::move(chart));
    it.xml = kept_anchor(inner);
    it.links = std::move(links);
    return it;
}

// The ids are doubled and one is not a number. All three are replaced in the order of the text, so
// they become 5, 6 and 7 after the chart of the first anchor has taken 4.
const std::string three_shapes = "<xdr:grpSp><xdr:cNvPr id=\"1\"/><xdr:sp><xdr:cNvPr descr=\"a\" id=\"1\"/></xdr:sp>"
                                 "<xdr:sp><xdr:cNvPr id=\"x\"/></xdr:sp></xdr:grpSp>";
const std::string two_links = "<xdr:sp><a:hlinkClick r:id=\"@LINK1@\"/><a:hlinkClick r:id=\"@LINK2@\"/></xdr:sp>";

TEST(RestoreAnchors, IntoTheWrittenDrawingAndNewOnes) {
    auto bytes = zip_of(drawn_book());
    RestoreState st = admitted_state(kept_chart_parts());
    st.editor.emplace(PackageEditor::open(bytes).value());
    // The last field of a link tells whether the target lies outside the workbook. Only then does
    // the relationship get the external target mode; "#Two!A1" goes in without it.
    st.anchor_items[1] = {anchor_item(chart_frame + two_links, chart_kept,
                                      {{"@LINK1@", "https://a.example/?x=1&y=<2>", true}, {"@LINK2@", "#Two!A1", false}}),
                          anchor_item(three_shapes)};
    // The target holds the characters that matter in an attribute. The ampersand, both angle
    // brackets and the double quote are escaped; the apostrophe is not, as the attribute is
    // enclosed in double quotes.
    st.anchor_items[2] = {anchor_item("<xdr:sp><a:hlinkClick r:id=\"@LINK1@\"/></xdr:sp>", std::nullopt,
                                      {{"@LINK1@", "a&b<c>\"d'e", true}})};
    // The same kept chart as on sheet 1 is used again. Each anchor gets a copy of its own, so this
    // one becomes chart 4 and not a second reference to chart 3.
    st.anchor_items[3] = {anchor_item("<xdr:sp/>"), anchor_item(chart_frame, chart_kept)};
    st.anchor_items[4] = {anchor_item("<xdr:sp/>")};  // no such sheet
    ASSERT_FALSE(restore_anchors(st));
    EXPECT_TRUE(st.left_out.empty());

    // The kept anchors after the writer's, ids after its highest.
    EXPECT_EQ(st.editor->get_part("xl/drawings/drawing1.xml"),
              "<xdr:wsDr xmlns:xdr=\"" + xdr_ns + "\">" + drawing_writer_anchor +
                  kept_anchor(chart_frame.substr(0, chart_frame.find("id=\"9\"")) + "id=\"4\"" +
                              chart_frame.substr(chart_frame.find("id=\"9\"") + 6, chart_frame.find("@CHART@") - chart_frame.find("id=\"9\"") - 6) +
                              "rId2\"/></a:graphicData></a:graphic></xdr:graphicFrame>"
                              "<xdr:sp><a:hlinkClick r:id=\"rId3\"/><a:hlinkClick r:id=\"rId4\"/></xdr:sp>") +
                  kept_anchor("<xdr:grpSp><xdr:cNvPr id=\"5\"/><xdr:sp><xdr:cNvPr descr=\"a\" id=\"6\"/></xdr:sp>"
                              "<xdr:sp><xdr:cNvPr id=\"7\"/></xdr:sp></xdr:grpSp>") +
                  "</xdr:wsDr>");
    // The writer's relationship stays first. The new ids follow the marks in the anchor text: the
    // chart gets rId2 and the two links rId3 and rId4, the same ids the drawing above refers to.
    EXPECT_EQ(st.editor->get_part("xl/drawings/_rels/drawing1.xml.rels"),
              rels("<Relationship Id=\"rId1\" Type=\"" + std::string(chart_rel) + "\" Target=\"../charts/chart1.xml\"/>"
                   "<Relationship Id=\"rId2\" Type=\"" + std::string(chart_rel) + "\" Target=\"../charts/chart3.xml\"/>"
                   "<Relationship Id=\"rId3\" Type=\"" + std::string(hyperlink_rel) +
                   "\" Target=\"https://a.example/?x=1&amp;y=&lt;2&gt;\" TargetMode=\"External\"/>"
                   "<Relationship Id=\"rId4\" Type=\"" + std::string(hyperlink_rel) + "\" Target=\"#Two!A1\"/>"));
    // Sheets without a drawing get the next numbers, in sheet order.
    EXPECT_EQ(st.drawing_ids, (std::map<uint32_t, std::string>{{2, "rId1"}, {3, "rId1"}}));
    // Sheet 2 has no relationships part yet, so its drawing gets rId1, the id recorded in
    // drawing_ids. Sheet 1 is not in that map because its text already refers to its drawing.
    EXPECT_EQ(st.editor->get_part("xl/worksheets/_rels/sheet2.xml.rels"),
              rels("<Relationship Id=\"rId1\" Type=\"" + std::string(rel::drawing) + "\" Target=\"../drawings/drawing2.xml\"/>"));
    EXPECT_EQ(st.editor->get_part("xl/drawings/_rels/drawing2.xml.rels"),
              rels("<Relationship Id=\"rId1\" Type=\"" + std::string(hyperlink_rel) +
                   "\" Target=\"a&amp;b&lt;c&gt;&quot;d'e\" TargetMode=\"External\"/>"));
    std::string d2 = st.editor->get_part("xl/drawings/drawing2.xml").value();
    EXPECT_TRUE(d2.starts_with("<?xml")) << d2;
    EXPECT_NE(d2.find(kept_anchor("<xdr:sp><a:hlinkClick r:id=\"rId1\"/></xdr:sp>") + "</xdr:wsDr>"), std::string::npos);
    std::string d3 = st.editor->get_part("xl/drawings/drawing3.xml").value();
    // Shape ids are counted per drawing: the id 9 becomes 2 here, though higher ids were given out
    // on sheet 1.
    EXPECT_NE(d3.find("<xdr:cNvPr id=\"2\" name=\"Chart\"/>"), std::string::npos) << d3;
    EXPECT_EQ(st.editor->get_part("xl/drawings/_rels/drawing3.xml.rels"),
              rels("<Relationship Id=\"rId1\" Type=\"" + std::string(chart_rel) + "\" Target=\"../charts/chart4.xml\"/>"));
    EXPECT_FALSE(st.editor->has_part("xl/drawings/drawing4.xml"));

    // Kept charts under numbers after the package's; the style part copied
    // once, the colour part the package has not at all.
    std::vector<std::string> new_names;
    for (const auto& [path, data] : st.new_parts) new_names.push_back(path);
    EXPECT_EQ(new_names, (std::vector<std::string>{"xl/charts/chart3.xml", "xl/charts/_rels/chart3.xml.rels",
                                                   "xl/charts/style7.xml", "xl/charts/chart4.xml",
                                                   "xl/charts/_rels/chart4.xml.rels"}));
    EXPECT_EQ(st.new_parts[0].second, "<kept-chart/>");
    // Lists what restore_references still has to declare. Drawing 1 and the colour part were in
    // the package before, and relationships parts need no entry. Drawing 3 stands before chart 4,
    // as a new drawing is registered before its anchors are filled in.
    EXPECT_EQ(st.content_types,
              (std::vector<std::pair<std::string, std::string>>{
                  {"xl/charts/chart3.xml", std::string(ct::chart)}, {"xl/charts/style7.xml", std::string(ct::chart_style)},
                  {"xl/drawings/drawing2.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                  {"xl/drawings/drawing3.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                  {"xl/charts/chart4.xml", std::string(ct::chart)}}));
}

TEST(RestoreAnchors, DrawingsAndRelationshipsWithoutTheirEnds) {
    // Has an opening tag but no closing one, so nothing can be inserted before the end.
    const std::string cut_rels = "<Relationships xmlns=\"" + pkg_rels_ns + "\">";
    struct {
        const char* what;
        std::string sheet_rels, drawing, drawing_rels;
        std::optional<std::string> error;
        // An anchor is left out when a relationship it needs cannot be written. With only the
        // drawing's relationships cut, that is the chart and the link. With the sheet's
        // relationships cut no new drawing can be attached, so the plain shape is lost as well and
        // the count is 3.
        uint32_t unlinked;      // anchors left out and noted
        bool plain_shape_kept;  // the anchor needing no relationship
    } cases[] = {
        {"a drawing without its closing root", "", "<xdr:wsDr xmlns:xdr=\"x\">", "", "a drawing has no end", 0, false},
        {"a drawing closed on itself", "", "<xdr:wsDr xmlns:xdr=\"x\"/>", "", "a drawing has no end", 0, false},
        {"the drawing's relationships without an end", "", "<xdr:wsDr xmlns:xdr=\"x\"></xdr:wsDr>", cut_rels, std::nullopt, 2, true},
        {"the sheet's relationships without an end, no drawing yet", cut_rels, "", "", std::nullopt, 3, false},
        {"a drawing relationship to a part the package lacks",
         rels("<Relationship Id=\"rId5\" Type=\"" + std::string(rel::drawing) + "\" Target=\"../drawings/drawing8.xml\"/>"),
         "", "", std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        entries_t e = written_book();
        // A given drawing always comes with an intact sheet relationship to it, so that it is
        // found. The sheet's own relationships text is used only in the cases without a drawing.
        if (!c.drawing.empty()) {
            e.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                           rels("<Relationship Id=\"rId1\" Type=\"" + std::string(rel::drawing) + "\" Target=\"../drawings/drawing1.xml\"/>"));
            e.emplace_back("xl/drawings/drawing1.xml", c.drawing);
        } else if (!c.sheet_rels.empty()) {
            e.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", c.sheet_rels);
        }
        if (!c.drawing_rels.empty()) e.emplace_back("xl/drawings/_rels/drawing1.xml.rels", c.drawing_rels);
        auto bytes = zip_of(e);
        RestoreState st = admitted_state(kept_chart_parts());
        st.editor.emplace(PackageEditor::open(bytes).value());
        // One anchor that needs a chart relationship, one that needs a link, and one that needs
        // neither. How many survive shows which of the relationships parts was at fault.
        st.anchor_items[1] = {anchor_item(chart_frame, chart_kept),
                              anchor_item("<xdr:sp><a:hlinkClick r:id=\"@LINK1@\"/></xdr:sp>", std::nullopt, {{"@LINK1@", "#A1", false}}),
                              anchor_item("<xdr:sp/>")};
        auto f = restore_anchors(st);
        EXPECT_EQ(f ? std::optional<std::string>(f->text) : std::nullopt, c.error) << c.what;
        // After a failure the state may be half changed, so nothing further is asked of it.
        if (f) continue;
        EXPECT_EQ(texts(st), c.unlinked ? std::vector<std::string>{std::string(left_out::anchors_unlinked) +
                                                                   (c.unlinked > 1 ? " (" + std::to_string(c.unlinked) + ")" : "")}
                                        : std::vector<std::string>{})
            << c.what;
        // No reference is written without its relationship.
        EXPECT_TRUE(st.new_parts.empty()) << c.what;
        // No drawing was newly attached in any of these cases, and an id recorded here would put a
        // dangling reference into the sheet.
        EXPECT_TRUE(st.drawing_ids.empty()) << c.what;
        auto d = st.editor->get_part("xl/drawings/drawing1.xml");
        EXPECT_EQ(d && d->find("<xdr:sp/>") != std::string::npos, c.plain_shape_kept) << c.what;
        // The drawings of the table contain no "rId" at the start, so any found now would come
        // from an anchor whose relationship could not be written.
        EXPECT_FALSE(d && d->find("rId") != std::string::npos) << c.what;
    }
}

TEST(RestoreAnchors, FindDrawingRel) {
    // The first entry only begins with the drawing type and the second has its external flag set,
    // so both are passed over. Of the two that match, the first in the list is taken, which is
    // rId3.
    std::vector<Relationship> list = {{"rId1", std::string(rel::drawing) + "x", "a", false},
                                      {"rId2", std::string(rel::drawing), "b", true},
                                      {"rId3", std::string(rel::drawing), "c", false},
                                      {"rId4", std::string(rel::drawing), "d", false}};
    ASSERT_TRUE(find_drawing_rel(list));
    EXPECT_EQ(find_drawing_rel(list)->id, "rId3");
    EXPECT_FALSE(find_drawing_rel({list[0], list[1]}));
}

TEST(RestoreOpaqueParts, DamagedPackages) {
    auto bytes = zip_of(written_book());
    // The zip end record stands at the end of the file, so four bytes less leave it incomplete and
    // the package cannot be opened.
    auto cut = std::vector<uint8_t>(bytes.begin(), bytes.end() - 4);
    auto got = restore_opaque_parts(cut, pivot_record(), two_sheets, false, {});
    ASSERT_FALSE(got);
    // Only the beginning is compared, because the rest is the zip reader's own wording.
    EXPECT_TRUE(got.error().text.starts_with("i/o error: not a readable zip package: ")) << got.error().text;

    entries_t no_types = written_book();
    // The content types are the first entry of the written book. Without them the restored pivot
    // parts could not be declared, so the restore fails as a whole and returns no package.
    no_types.erase(no_types.begin());
    auto missing = restore_opaque_parts(zip_of(no_types), pivot_record(), two_sheets, false, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "[Content_Types].xml is missing");
}

}  // namespace
}  // namespace qiro::xlsx_keep
