// The workbook part and the document properties, read from small packages
// made here, and through the whole import.

#include "xlsx_import/workbook_part.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "xlsx_import/doc_properties.h"
#include "xlsx_import/import_workbook.h"
#include "zip_maker.h"

namespace qiro::xlsx_import {
namespace {

using nlohmann::json;

// Builds the zip in memory and hands its bytes to the package as a vector, so the package does not
// depend on the local string. value() gives a reference into p, hence the explicit move on return.
zip::package package_of(const std::vector<std::pair<std::string, std::string>>& parts) {
    zip::testing::maker m;
    for (const auto& [name, data] : parts) m.add(name, data);
    std::string bytes = m.build();
    auto p = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!p) ADD_FAILURE() << p.error().message;
    return std::move(p.value());
}

// Puts what read_workbook_xml returns next to what it writes through its reference arguments, so a
// test can look at the whole outcome in one place.
struct book_read {
    workbook_read got;
    std::optional<exchange::Calc> calc;
    bool date1904 = false;
    std::vector<exchange::LossItem> lost;
};

// date1904 is the value the flag holds before reading starts, which lets a test see whether the
// part clears it.
book_read read_book(const std::string& inner, bool date1904 = false) {
    book_read r;
    r.date1904 = date1904;
    // The r and mc prefixes are bound to made-up names, and some tests use x or x15ac with no
    // declaration at all. The tests therefore rely on a reader that goes by the written names and
    // does not resolve namespaces.
    auto pkg = package_of({{"xl/workbook.xml",
                            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="r" xmlns:mc="mc">)" +
                                inner + "</workbook>"}});
    xlsx::LossReport report;
    r.got = read_workbook_xml(pkg, r.calc, r.date1904, report);
    r.lost = xlsx::finish_loss_report(report);
    return r;
}

// Writes each loss as "what xN (detail); " and leaves out the brackets when there is no detail.
// The closing "; " stays, so expected texts end with it, and an empty list gives an empty text.
std::string lost_text(const std::vector<exchange::LossItem>& lost) {
    std::string out;
    for (const auto& l : lost) out += l.what + " x" + std::to_string(l.count) + (l.detail.empty() ? "" : " (" + l.detail + ")") + "; ";
    return out;
}

// With nothing but defaults no Calc is made at all, which the first row checks with nullopt.
TEST(WorkbookPart, CalculationSettingsAreStoredOnlyAwayFromDefaults) {
    struct row {
        const char* xml;
        std::optional<exchange::Calc> calc;
        const char* lost;
    };
    // The mode auto and full precision are defaults, yet they are expected here: iterate="1" makes
    // the element worth storing, and the other fields it gives go in with it. In the last row the
    // same two defaults stand beside iterate="0" and leave no trace.
    exchange::Calc iterating;
    iterating.mode = "auto";
    iterating.iterate = true;
    iterating.iterate_count = 50;
    iterating.iterate_delta = 0.01;
    iterating.full_precision = true;
    exchange::Calc manual;
    manual.mode = "manual";
    exchange::Calc displayed;
    displayed.full_precision = false;
    // Strips the copy down to iterate alone. A count of -1 or 1e99 and a delta of x cannot be
    // read, so those fields stay unset while the iterate flag still counts.
    exchange::Calc no_count = iterating;
    no_count.mode.reset();
    no_count.iterate_count.reset();
    no_count.iterate_delta.reset();
    no_count.full_precision.reset();
    exchange::Calc r1c1;
    // Attributes without a field of their own go into settings under the key element@attribute.
    r1c1.settings["calcPr@refMode"] = "R1C1";
    row rows[] = {
        {R"(<calcPr calcId="191029" fullCalcOnLoad="1"/>)", std::nullopt, ""},
        {R"(<calcPr calcMode="auto" iterate="1" iterateCount="50" iterateDelta="0.01" fullPrecision="true"/>)", iterating,
         "iterative calculation (circular references) x1; "},
        {R"(<calcPr calcMode="manual"/>)", manual, "manual calculation x1; "},
        {R"(<calcPr fullPrecision="0"/>)", displayed, "precision as displayed (values rounded when calculated) x1; "},
        {R"(<calcPr iterate="true" iterateCount="-1" iterateDelta="x"/>)", no_count,
         "iterative calculation (circular references) x1; "},
        {R"(<calcPr iterate="true" iterateCount="1e99"/>)", no_count, "iterative calculation (circular references) x1; "},
        // Carried quietly, so not told.
        {R"(<calcPr calcMode="auto" iterate="0" fullPrecision="1" refMode="R1C1"/>)", r1c1, ""},
    };
    for (const auto& r : rows) {
        auto b = read_book(r.xml);
        EXPECT_EQ(b.calc, r.calc) << r.xml;
        EXPECT_EQ(lost_text(b.lost), r.lost) << r.xml;
    }
    // A later calcPr that says something replaces the earlier fields.
    auto b = read_book(R"(<calcPr calcMode="manual"/><calcPr iterate="1"/>)");
    // Replacing goes by the whole element and not field by field: the second calcPr has no mode,
    // so the manual mode of the first must be gone.
    ASSERT_TRUE(b.calc);
    EXPECT_EQ(b.calc->mode, std::nullopt);
    EXPECT_EQ(b.calc->iterate, true);
}

// The part ends with a definedName still open, which makes the closing workbook tag a mismatch.
// What came before that point must still be there.
TEST(WorkbookPart, SheetsNamesActiveTabAndTheDateSystem) {
    auto b = read_book(
        R"(<workbookPr date1904="true" codeName="ThisWorkbook"/><bookViews><workbookView activeTab="2"/></bookViews>)"
        R"(<sheets><sheet name="A" sheetId="1" r:id="rId1"/><sheet name="B" state="hidden" r:id="rId2"/>)"
        R"(<sheet name="C" state="veryHidden" r:id="rId3"/><sheet name="D" state="visible" r:id="rId4"/><sheet/></sheets>)"
        R"(<definedNames><definedName name="Local" localSheetId="1">B!$A$1</definedName>)"
        R"(<definedName name="Amp">"a&amp;b"</definedName><definedName name="Odd" localSheetId="x">1</definedName>)"
        R"(<definedName name="Open">2)");
    ASSERT_EQ(b.got.sheets.size(), 5u);
    // Folds a sheet into one text: name, relationship id, then h and v for the two flags. C gives
    // "hv", so a veryHidden sheet has to set the plain hidden flag as well.
    auto sheet = [&](size_t i) {
        const auto& s = b.got.sheets[i];
        return s.name + "/" + s.rel_id + "/" + (s.hidden ? "h" : "") + (s.very_hidden ? "v" : "");
    };
    EXPECT_EQ(sheet(0), "A/rId1/");
    EXPECT_EQ(sheet(1), "B/rId2/h");
    EXPECT_EQ(sheet(2), "C/rId3/hv");
    EXPECT_EQ(sheet(3), "D/rId4/");
    // An empty sheet tag still takes its place in the list. localSheetId and activeTab count
    // sheets by position, so dropping the entry would shift those after it.
    EXPECT_EQ(sheet(4), "//");
    // The name still open at the end of the part is dropped.
    ASSERT_EQ(b.got.names.size(), 3u);
    EXPECT_TRUE(b.got.names[0].scoped);
    // localSheetId counts from zero, so 1 means the second sheet, B.
    EXPECT_EQ(b.got.names[0].sheet_index, 1u);
    EXPECT_EQ(b.got.names[0].formula, "B!$A$1");
    EXPECT_FALSE(b.got.names[1].scoped);
    EXPECT_EQ(b.got.names[1].formula, "\"a&b\"");
    // A localSheetId that is not a number does not cost the name its place; it is read as a name
    // of the whole workbook.
    EXPECT_FALSE(b.got.names[2].scoped);
    EXPECT_TRUE(b.date1904);
    ASSERT_TRUE(b.calc);
    EXPECT_EQ(b.calc->active, 2u);
    // The date system is a flag, never a kept setting.
    EXPECT_EQ(b.calc->settings, (exchange::text_map{{"workbookPr@codeName", "ThisWorkbook"}}));
    EXPECT_EQ(lost_text(b.lost), "");

    // Tab 0 is the default and makes no Calc. 4294967296 is one more than a uint32_t can hold and
    // is dropped instead of wrapping round to 0, while a leading plus sign is accepted.
    struct tab {
        const char* value;
        std::optional<uint32_t> active;
    } tabs[] = {{"0", std::nullopt}, {"2", 2}, {"x", std::nullopt}, {"4294967296", std::nullopt}, {"+3", 3}};
    for (const auto& t : tabs) {
        auto v = read_book(std::string(R"(<bookViews><workbookView activeTab=")") + t.value + R"("/></bookViews>)");
        EXPECT_EQ(v.calc ? v.calc->active : std::nullopt, t.active) << t.value;
        EXPECT_EQ(v.calc.has_value(), t.active.has_value()) << t.value;
    }
    // A later workbookPr without the flag clears it again.
    EXPECT_FALSE(read_book(R"(<workbookPr date1904="1"/><workbookPr/>)").date1904);
    // The flag goes in as true and must come out false: "yes" is not a true value, and a
    // workbookPr that is present overwrites what was there before.
    EXPECT_FALSE(read_book(R"(<workbookPr date1904="yes"/>)", true).date1904);
}

// An unknown element adds one to the count, and its name appears once in the detail, so two
// fileSharing and one smartTagPr make x3 with two names. An AlternateContent counts once however
// much it holds, and not at all when it has just an absPath or an empty Fallback. Protection is
// told when a lock is on, so "0", "false" and an empty password stay quiet.
TEST(WorkbookPart, TopLevelContentAndTheAlternateWrapper) {
    struct row {
        std::string xml;
        const char* lost;
    } rows[] = {
        {R"(<fileVersion appName="xl"/><workbookPr/><bookViews/><sheets/><calcPr/><extLst/>)", ""},
        {R"(<fileSharing readOnlyRecommended="1"/><fileSharing/><smartTagPr/>)", "other workbook content x3 (fileSharing, smartTagPr); "},
        {R"(<mc:AlternateContent><mc:Choice Requires="x15"><x15ac:absPath url="C:\x\"/></mc:Choice></mc:AlternateContent>)", ""},
        {R"(<mc:AlternateContent><mc:Choice Requires="x"><x:thing/><x:other/></mc:Choice></mc:AlternateContent>)",
         "other workbook content x1 (AlternateContent); "},
        {R"(<mc:AlternateContent><mc:Fallback/></mc:AlternateContent><fileSharing/>)", "other workbook content x1 (fileSharing); "},
        // Nested deeper than the top level, nothing is checked.
        {R"(<extLst><ext uri="{x}"><x:anything/></ext></extLst>)", ""},
        {R"(<workbookProtection lockStructure="1"/>)", "workbook protection x1; "},
        {R"(<workbookProtection lockStructure="0" lockWindows="false"/>)", ""},
        {R"(<workbookProtection workbookPassword="CC3D" lockStructure="1" lockWindows="1"/>)", "workbook protection x1; "},
        {R"(<workbookProtection revisionsPassword=""/>)", ""},
        {R"(<workbookPr updateLinks="never"/><bookViews><workbookView visibility="hidden"/></bookViews>)",
         "workbook options x1 (updateLinks=never); workbook window settings x1 (visibility=hidden); "},
        // Two findings of one kind in one element count twice.
        {R"(<bookViews><workbookView visibility="hidden" minimized="1"/></bookViews>)",
         "workbook window settings x2 (minimized=1, visibility=hidden); "},
        // An element name past 64 characters is cut in the detail.
        {"<" + std::string(70, 'q') + "/>", ""},
    };
    // Stops one short of the end, because the last row's loss is checked by its detail below; its
    // own lost text is not used. A new row therefore has to go above that one.
    for (size_t i = 0; i + 1 < std::size(rows); ++i)
        EXPECT_EQ(lost_text(read_book(rows[i].xml).lost), rows[i].lost) << rows[i].xml;
    auto cut = read_book(rows[std::size(rows) - 1].xml).lost;
    ASSERT_EQ(cut.size(), 1u);
    // Of the 70 letters 64 are kept, and an ellipsis marks the cut.
    EXPECT_EQ(cut[0].detail, std::string(64, 'q') + "\u2026");
}

// Attributes are judged one by one, so a bad one does not take its neighbours with it.
// lockRevision goes because of its value; revisionsAlgorithmName is absent from the result too,
// although SHA-1 has the same form as the SHA-512 that is kept.
TEST(WorkbookPart, ProtectionKeepsEachAttributeThatPasses) {
    auto b = read_book(
        R"(<workbookProtection workbookAlgorithmName="SHA-512" workbookHashValue="ab+/cd==" workbookSaltValue="c2FsdA=="
           workbookSpinCount="100000" lockStructure="1" lockRevision="maybe!" revisionsAlgorithmName="SHA-1"/>)");
    ASSERT_TRUE(b.calc && b.calc->protect);
    EXPECT_EQ(*b.calc->protect, (exchange::text_map{{"lockStructure", "1"},
                                                    {"workbookAlgorithmName", "SHA-512"},
                                                    {"workbookHashValue", "ab+/cd=="},
                                                    {"workbookSaltValue", "c2FsdA=="},
                                                    {"workbookSpinCount", "100000"}}));
    // A hash outside base64 is dropped; the rest stays.
    auto bad = read_book(R"(<workbookProtection workbookHashValue="ab-cd" workbookAlgorithmName="SHA 512" lockWindows="1"/>)");
    ASSERT_TRUE(bad.calc && bad.calc->protect);
    // The hyphen is outside the base64 alphabet and "SHA 512" has a space in it, which leaves the
    // lock alone.
    EXPECT_EQ(*bad.calc->protect, (exchange::text_map{{"lockWindows", "1"}}));
    // When no attribute passes, no Calc is made to hold an empty map.
    EXPECT_FALSE(read_book(R"(<workbookProtection workbookHashValue=""/>)").calc);
}

// The entries are merged while the count goes up, so the loss report does not grow with the number
// of elements in the part.
TEST(WorkbookPart, ManyUnknownElementsMakeOneEntry) {
    std::string xml;
    for (int i = 0; i < 100000; ++i) xml += "<fileSharing/>";
    auto b = read_book(xml);
    EXPECT_EQ(lost_text(b.lost), "other workbook content x100000 (fileSharing); ");
}

TEST(WorkbookPart, MalformedXmlKeepsWhatWasRead) {
    // The third sheet tag breaks off at its name, so the parser fails there and the two complete
    // sheets before it remain.
    auto b = read_book(R"(<sheets><sheet name="A" r:id="rId1"/><sheet name="B" r:id="rId2"/><sheet name=</sheets>)");
    EXPECT_EQ(b.got.sheets.size(), 2u);
    // No part at all: nothing read, nothing touched.
    auto pkg = package_of({{"xl/other.xml", "<a/>"}});
    std::optional<exchange::Calc> calc;
    // Starts as true so that "left alone" can be told from "reset to false". With a workbook part
    // present the flag would be overwritten, as the date system test shows.
    bool date1904 = true;
    xlsx::LossReport report;
    auto got = read_workbook_xml(pkg, calc, date1904, report);
    EXPECT_TRUE(got.sheets.empty() && got.names.empty() && !calc && date1904 && report.entries.empty());
}

// ---- Document properties

core_props_state core_of(const std::string& xml) {
    // The outcome of the reading is not looked at, so a part that breaks off yields the state
    // reached up to that point. The malformed case at the end of the next test depends on this.
    auto pkg = package_of({{"docProps/core.xml", xml}});
    core_props_state st;
    import::read_part_events(pkg, "docProps/core.xml", [&](const import::part_event& ev) { core_props_event(st, ev); });
    return st;
}

// Trimming also takes the no-break space and the ideographic space, and a text with nothing left
// counts as absent, not as empty. A repeated creator is joined on without a separator, giving
// "AnaBo". Text after a child element is not taken, so "A<b/>tail" reads as "A".
TEST(CoreProperties, TrimmedTextsOfThreeElements) {
    const char* head = R"(<cp:coreProperties xmlns:cp="c" xmlns:dc="d" xmlns:dcterms="t">)";
    struct row {
        std::string body;
        std::optional<std::string> title, author, created;
    } rows[] = {
        {"<dc:title>Tom &amp; Jerry</dc:title>", "Tom & Jerry", {}, {}},
        {"<dc:title>\n  Plan \u00a0</dc:title><dc:creator> \t </dc:creator>", "Plan", {}, {}},
        {"<dc:creator>Ana</dc:creator><dc:creator>Bo</dc:creator>", {}, "AnaBo", {}},
        {"<dcterms:created xsi:type=\"W3CDTF\">2024-01-02T03:04:05Z</dcterms:created><dc:subject>s</dc:subject>", {}, {}, "2024-01-02T03:04:05Z"},
        {"<dc:title>A<b/>tail</dc:title>", "A", {}, {}},
        {"<dc:title>\u3000</dc:title>", {}, {}, {}},
    };
    for (const auto& r : rows) {
        auto st = core_of(head + r.body + "</cp:coreProperties>");
        EXPECT_EQ(st.title, r.title) << r.body;
        EXPECT_EQ(st.author, r.author) << r.body;
        EXPECT_EQ(st.created, r.created) << r.body;
    }
    // Malformed XML keeps what was read before it.
    EXPECT_EQ(core_of(std::string(head) + "<dc:title>T</dc:title><dc:creator>A<").title, "T");
}

custom_props_state custom_of(const std::string& props) {
    // Works like core_of, with the custom properties reader and its own part name.
    auto pkg = package_of({{"docProps/custom.xml", R"(<Properties xmlns:vt="v">)" + props + "</Properties>"}});
    custom_props_state st;
    import::read_part_events(pkg, "docProps/custom.xml",
                             [&](const import::part_event& ev) { custom_props_event(st, ev); });
    return st;
}

// Name and text go in unescaped, so a caller writes &amp; itself. The pid is 2 for each property,
// and the count test below still keeps 256 of them, so properties are not told apart by pid.
std::string prop(const std::string& name, const std::string& kind, const std::string& text) {
    return R"(<property fmtid="{x}" pid="2" name=")" + name + R"("><vt:)" + kind + ">" + text + "</vt:" + kind +
           "></property>";
}

// The value is tested but stored as written: " 42 " keeps its spaces and "+7" its sign. An i4 must
// fit 32 bits, so -2147483648 passes and 2147483648, one past the top, does not. lpstr is stored
// as lpwstr. The trailing line break of a text is removed, but its spaces and tabs stay.
TEST(CustomProperties, KindsAndTheirTests) {
    // One optional serves both outcomes: a value is the property expected back, and nullopt means
    // that it is refused and counted once.
    struct row {
        std::string xml;
        std::optional<exchange::CustomProp> kept;
    } rows[] = {
        {prop("Client", "lpwstr", "Acme &amp; Co"), exchange::CustomProp{"Client", "lpwstr", "Acme & Co"}},
        {prop("Old", "lpstr", "x"), exchange::CustomProp{"Old", "lpwstr", "x"}},
        {prop("N", "i4", " 42 "), exchange::CustomProp{"N", "i4", " 42 "}},
        {prop("N", "i4", "-2147483648"), exchange::CustomProp{"N", "i4", "-2147483648"}},
        {prop("N", "i4", "2147483648"), std::nullopt},
        {prop("N", "i4", "3000000000"), std::nullopt},
        {prop("N", "i4", "+7"), exchange::CustomProp{"N", "i4", "+7"}},
        {prop("N", "i4", "-+7"), std::nullopt},
        {prop("N", "i4", "4.5"), std::nullopt},
        {prop("R", "r8", "1e3"), exchange::CustomProp{"R", "r8", "1e3"}},
        {prop("R", "r8", "NaN"), std::nullopt},
        {prop("R", "r8", "inf"), std::nullopt},
        {prop("B", "bool", "true"), exchange::CustomProp{"B", "bool", "true"}},
        {prop("B", "bool", "TRUE"), std::nullopt},
        {prop("T", "lpwstr", "line\r\n"), exchange::CustomProp{"T", "lpwstr", "line"}},
        {prop("T", "lpwstr", " two words \t"), exchange::CustomProp{"T", "lpwstr", " two words \t"}},
        {prop("D", "filetime", "2024-01-01T00:00:00Z"), std::nullopt},
        {prop("", "lpwstr", "x"), std::nullopt},
        {prop(std::string(255, 'n'), "lpwstr", "x"), exchange::CustomProp{std::string(255, 'n'), "lpwstr", "x"}},
        {prop(std::string(256, 'n'), "lpwstr", "x"), std::nullopt},
        {prop("L", "lpwstr", std::string(4096, 'v')), exchange::CustomProp{"L", "lpwstr", std::string(4096, 'v')}},
        {prop("L", "lpwstr", std::string(4097, 'v')), std::nullopt},
        {R"(<property name="Empty"></property>)", std::nullopt},
        {R"(<property name="V"><vt:vector size="1"><vt:lpwstr>a</vt:lpwstr></vt:vector></property>)", std::nullopt},
    };
    for (const auto& r : rows) {
        auto st = custom_of(r.xml);
        // Both branches check the list and the counter, so a property that vanished without being
        // counted would fail here.
        if (r.kept) {
            ASSERT_EQ(st.kept.size(), 1u) << r.xml.substr(0, 120);
            EXPECT_EQ(st.kept[0], *r.kept);
            EXPECT_EQ(st.refused, 0u);
        } else {
            EXPECT_TRUE(st.kept.empty()) << r.xml.substr(0, 120);
            EXPECT_EQ(st.refused, 1u) << r.xml.substr(0, 120);
        }
    }
    // A property left open by the next one is dropped uncounted.
    auto st = custom_of(R"(<property name="A"><vt:lpwstr>a</vt:lpwstr><property name="B"><vt:i4>1</vt:i4></property>)");
    ASSERT_EQ(st.kept.size(), 1u);
    EXPECT_EQ(st.kept[0][0], "B");
    // A was still open when B began, so it is neither kept nor counted as refused.
    EXPECT_EQ(st.refused, 0u);
}

TEST(CustomProperties, BoundsOfCountAndSize) {
    std::string many;
    for (int i = 0; i < 10000; ++i) many += prop("p" + std::to_string(i), "i4", std::to_string(i));
    auto st = custom_of(many);
    // The first 256 stay in the order of the part, p0 to p255, and the other 9744 add to the
    // counter without being stored.
    ASSERT_EQ(st.kept.size(), 256u);
    EXPECT_EQ(st.kept[255][0], "p255");
    EXPECT_EQ(st.refused, 10000u - 256u);

    // A 5 MB value is refused and never held whole; the entity pieces count too.
    std::string huge(5'000'000, 'x');
    // The state is set by hand as if the reader stood inside the value of a property named Big.
    // The text can then be fed in pieces and looked at before the property ends, which custom_of
    // does not allow.
    custom_props_state big;
    big.open = true;
    big.name = "Big";
    big.kind = "lpwstr";
    // Sends 611 pieces. The last has 2,880 characters, because substr stops at the end of the
    // view.
    for (size_t at = 0; at < huge.size(); at += 8192)
        custom_props_event(big, {import::part_event::kind::text, {}, {}, std::string_view(huge).substr(at, 8192)});
    // One more than the 4096 allowed is enough to know later that the value is too long, so the
    // first piece already fills the text and the others add nothing.
    EXPECT_EQ(big.text.size(), 4097u);
    // The decision falls at the end of the property: the overlong text is refused there, and until
    // then nothing has been counted.
    custom_props_event(big, {import::part_event::kind::end, "property", {}, {}});
    EXPECT_TRUE(big.kept.empty());
    EXPECT_EQ(big.refused, 1u);
    auto whole = custom_of(prop("Big", "lpwstr", huge) + prop("Small", "lpwstr", "s"));
    // Small must come through after Big, so the state left by the overlong value may not spill
    // into the next property.
    ASSERT_EQ(whole.kept.size(), 1u);
    EXPECT_EQ(whole.kept[0][0], "Small");
}

// ---- Through the whole import

struct temp_file {
    // The full path of the file; the destructor works out the directory from it, so it must stay
    // as the constructor set it.
    std::string path;
    temp_file(const std::string& name, const std::string& bytes) {
        // An array and not a pointer to a literal, because mkdtemp writes the directory's name
        // over the six X's. Each object gets a directory of its own, so tests running side by side
        // do not meet.
        char dir[] = "/tmp/workbook_part_testXXXXXX";
        path = std::string(mkdtemp(dir)) + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before the import opens the file.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~temp_file() {
        // The file goes first, since rmdir removes only an empty directory.
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
};

// Covers in one package the settings that the tests above read singly, so that they can be
// followed into the reply.
std::string settings_package() {
    zip::testing::maker m;
    m.add("[Content_Types].xml", R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)");
    m.add("_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    m.add("xl/workbook.xml",
          R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
          R"(<workbookPr codeName="ThisWorkbook" date1904="1"/><workbookProtection workbookAlgorithmName="SHA-512" workbookHashValue="aGFzaA==" workbookSaltValue="c2FsdA==" workbookSpinCount="100000" lockStructure="1"/>)"
          R"(<bookViews><workbookView activeTab="1" tabRatio="700"/></bookViews>)"
          R"(<sheets><sheet name="One" sheetId="1" r:id="rId1"/><sheet name="Two" sheetId="2" state="veryHidden" r:id="rId2"/></sheets>)"
          R"(<definedNames><definedName name="Book">One!$A$1</definedName><definedName name="Local" localSheetId="1">Two!$B$2</definedName><definedName name="Rate" localSheetId="0">0.5</definedName></definedNames>)"
          R"(<calcPr calcId="191029" calcMode="manual" iterate="1" iterateCount="10" iterateDelta="0.5" fullPrecision="0"/></workbook>)");
    m.add("xl/_rels/workbook.xml.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)");
    for (const char* p : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
        m.add(p, R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)");
    // The root relationships name just the workbook, and the title is still expected in the reply,
    // so the document properties have to be found by their part names.
    m.add("docProps/core.xml", R"(<cp:coreProperties xmlns:cp="c" xmlns:dc="d"><dc:title> Budget </dc:title><dc:creator>Ana</dc:creator></cp:coreProperties>)");
    m.add("docProps/custom.xml",
          R"(<Properties xmlns="p" xmlns:vt="v"><property name="Client" fmtid="{x}" pid="2"><vt:lpwstr>Acme</vt:lpwstr></property>)"
          R"(<property name="When" pid="3"><vt:filetime>2024-01-01T00:00:00Z</vt:filetime></property><property name="N" pid="4"><vt:i4>7</vt:i4></property></Properties>)");
    return m.build();
}

// The expectations follow settings_package value by value, so a change in one needs the same
// change in the other.
TEST(WorkbookPart, ReachesTheReply) {
    temp_file f("settings.xlsx", settings_package());
    auto text = import_reply(f.path, false);
    // Asserted because value() below needs a result; on failure the import's own sentence is
    // printed.
    ASSERT_TRUE(text.ok()) << text.sentence();
    json r = json::parse(text.value());
    const json& calc = r["calc"];
    EXPECT_EQ(calc["mode"], "manual");
    EXPECT_EQ(calc["iterate"], true);
    EXPECT_EQ(calc["iterate_count"], 10);
    EXPECT_EQ(calc["iterate_delta"], 0.5);
    EXPECT_EQ(calc["full_precision"], false);
    EXPECT_EQ(calc["active"], 1);
    EXPECT_EQ(calc["settings"], json::parse(R"({"workbookPr@codeName":"ThisWorkbook","workbookView@tabRatio":"700"})"));
    EXPECT_EQ(calc["protect"], json::parse(R"({"lockStructure":"1","workbookAlgorithmName":"SHA-512","workbookHashValue":"aGFzaA==","workbookSaltValue":"c2FsdA==","workbookSpinCount":"100000"})"));
    // The filetime property between the two is missing here and turns up in the losses below; the
    // order of the rest is unchanged.
    EXPECT_EQ(calc["custom"], json::parse(R"([["Client","lpwstr","Acme"],["N","i4","7"]])"));
    EXPECT_EQ(r["title"], "Budget");
    EXPECT_TRUE(r["sheets"][1]["hidden"]);
    EXPECT_TRUE(r["sheets"][1]["very_hidden"]);
    // Names of both scopes reach the reply.
    EXPECT_EQ(r["names"], json::parse(R"([{"name":"Local","sheet":"Two","c1":1,"r1":1,"c2":1,"r2":1,"text":null}])"));
    // Local belongs to a sheet and points at a cell, so it appears above as zero-based corners,
    // with B2 as 1,1. Book has no sheet and Rate is the number 0.5, and these two are carried here
    // as text.
    EXPECT_EQ(calc["xnames"], json::parse(R"([{"name":"Book","sheet":null,"text":"One!$A$1"},{"name":"Rate","sheet":"One","text":"0.5"}])"));

    // Maps the text of a loss to its count and to whether the setting is kept, so the order of the
    // list does not matter.
    std::map<std::string, std::pair<int, bool>> lost;
    for (const auto& l : r["lost"]) lost[l["what"]] = {l["count"], l["kept"]};
    using entry = std::pair<int, bool>;
    // Indexing a map adds a missing key as 0 and false, so an absent loss fails the comparison
    // instead of throwing.
    EXPECT_EQ(lost["manual calculation"], entry(1, true));
    EXPECT_EQ(lost["iterative calculation (circular references)"], entry(1, true));
    EXPECT_EQ(lost["precision as displayed (values rounded when calculated)"], entry(1, true));
    // Reported as not kept, although its attributes stand in calc["protect"] above.
    EXPECT_EQ(lost["workbook protection"], entry(1, false));
    EXPECT_EQ(lost["custom document properties (dates and other kinds)"], entry(1, false));
    // Uses count because indexing would add the entry it is meant to find absent.
    EXPECT_EQ(lost.count("other workbook content"), 0u);
}

}  // namespace
}  // namespace qiro::xlsx_import
