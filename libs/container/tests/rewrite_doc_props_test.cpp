/*
 * Tests rewrite_doc_properties, which takes the bytes of a zip package and gives back new bytes
 * with the document properties replaced. A real workbook shows that the other entries are carried
 * over in their packed form; small archives from make_zip show what happens to property parts that
 * cannot be merged, to bad input and to a name in another case. The results are opened again with
 * qiro::zip::package, so each output also has to be a readable zip.
 */
#include <gtest/gtest.h>

#include "container/doc_props.h"
#include "test_files.h"
#include "zip/package.h"
#include "container/zip_writer.h"

using namespace qiro::container;

namespace {

const std::string corpus_book = std::string(QIRO_CORPUS) + "/excel-calc/TEXT/PROPER.xlsx";

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<uint8_t> out;
    memory_sink sink(out);
    zip_writer zip(sink);
    for (const auto& [name, data] : entries) EXPECT_TRUE(zip.add_deflated(name, data));
    EXPECT_TRUE(zip.finish());
    return out;
}

// Fixed values, so that the expected XML can be searched for or built again with write_core_xml.
DocProps record() {
    DocProps p;
    p.modified = "2026-03-07T09:05:02Z";
    p.creator = "Ann";
    p.created = "2020-01-01T00:00:00Z";
    return p;
}

// Returns a marker text instead of failing, so a missing or unreadable part shows up by name in
// the comparison that uses it. Reads at most 4 MiB.
std::string part(const qiro::zip::package& pkg, const std::string& name) {
    auto i = pkg.find(name);
    if (!i) return "<missing>";
    auto r = pkg.read_part(*i, 4u << 20);
    return r ? *r : "<unreadable>";
}

// A view of the entry's bytes as they lie in the archive, still packed. It points into the given
// bytes, which have to outlive it.
std::string_view packed_data(std::span<const uint8_t> bytes, const qiro::zip::entry& e) {
    return {reinterpret_cast<const char*>(bytes.data() + e.data_offset), static_cast<size_t>(e.packed)};
}

}  // namespace

TEST(RewriteDocProps, AnExcelPackageKeepsEveryOtherEntryRaw) {
    auto input = bytes_of(container_test::slurp(corpus_book));
    ASSERT_FALSE(input.empty()) << corpus_book;
    auto out = rewrite_doc_properties(input, "QiroOffice Sheet 0.8.0", record());
    ASSERT_TRUE(out) << out.message();

    auto before = qiro::zip::package::open_bytes(input);
    auto after = qiro::zip::package::open_bytes(*out);
    ASSERT_TRUE(before);
    ASSERT_TRUE(after) << after.error().message;
    ASSERT_EQ(before->entries().size(), after->entries().size());
    // Comparing by index also requires the entries to keep their order.
    for (size_t i = 0; i < before->entries().size(); ++i) {
        const auto &a = before->entries()[i], &b = after->entries()[i];
        EXPECT_EQ(a.name, b.name);
        if (a.name.starts_with("docProps/")) continue;
        // Equal packed bytes show that the entry was copied and not unpacked and deflated again,
        // which could change them even with the same content.
        EXPECT_EQ(packed_data(input, a), packed_data(*out, b)) << a.name;
        EXPECT_EQ(a.crc, b.crc);
        EXPECT_EQ(a.method, b.method);
    }
    std::string core = part(*after, "docProps/core.xml");
    // The search starts at the closing bracket of the opening tag, so attributes on that tag do
    // not matter.
    EXPECT_NE(core.find(">Ann</dc:creator>"), std::string::npos) << core;
    EXPECT_NE(core.find(">2026-03-07T09:05:02Z</dcterms:modified>"), std::string::npos) << core;
    EXPECT_NE(core.find(">2020-01-01T00:00:00Z</dcterms:created>"), std::string::npos) << core;
    std::string app = part(*after, "docProps/app.xml");
    EXPECT_NE(app.find(">QiroOffice Sheet 0.8.0</Application>"), std::string::npos) << app;
    // The version belonged to the program that wrote the file before, so it must not stay beside
    // the new application name.
    EXPECT_EQ(app.find("AppVersion"), std::string::npos) << app;
    // Every part of the rewritten package reads back.
    for (size_t i = 0; i < after->entries().size(); ++i) EXPECT_TRUE(after->read_part(i, 1u << 24));
}

TEST(RewriteDocProps, PartsThatCannotBeMergedBecomeFresh) {
    std::string big_text(1u << 20, 'x');
    // The cut at 1 MiB falls inside a two-byte character.
    std::string cut_core = "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"><dc:title>";
    // The filler ends at 1048575 bytes, one short of 1 MiB. The two bytes of the last character
    // then lie on either side of the limit, and the cut leaves half a character.
    cut_core += std::string((1u << 20) - cut_core.size() - 1, 'a') + "\u00e9</dc:title></cp:coreProperties>";
    struct row {
        const char* what;
        std::string core;
    };
    const row rows[] = {
        {"unclosed root", "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"><dc:title>old"},
        {"a default-namespace root", "<coreProperties xmlns=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"/>"},
        {"longer than 1 MiB, cut inside a character", cut_core},
    };
    for (const auto& r : rows) {
        auto input = make_zip({{"[Content_Types].xml", "<Types/>"}, {"docProps/core.xml", r.core}});
        auto out = rewrite_doc_properties(input, "Q", record());
        ASSERT_TRUE(out) << r.what << ": " << out.message();
        auto pkg = qiro::zip::package::open_bytes(*out);
        ASSERT_TRUE(pkg);
        // Equality with write_core_xml shows that nothing of the old part is kept, not even the
        // title it held.
        EXPECT_EQ(part(*pkg, "docProps/core.xml"), write_core_xml(record())) << r.what;
        EXPECT_FALSE(pkg->find("docProps/app.xml")) << "a missing app part is not added";
    }
}

TEST(RewriteDocProps, Failures) {
    // The explicit length keeps the zero bytes. The text starts with the little-endian UTF-16 mark
    // FF FE, and it makes the whole rewrite fail, unlike the parts above, which are replaced by
    // fresh ones.
    std::string utf16 = std::string("\xff\xfe<\0c\0p\0", 8);
    auto input = make_zip({{"docProps/core.xml", utf16}});
    auto out = rewrite_doc_properties(input, "Q", record());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.message(), "stream did not contain valid UTF-8");

    auto junk = bytes_of("this is no zip at all, only some words");
    out = rewrite_doc_properties(junk, "Q", record());
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.message().starts_with("i/o error: ")) << out.message();
    EXPECT_EQ(out.message().find("not a readable zip package"), std::string::npos) << out.message();

    // A name that differs only in case is copied, not rewritten.
    auto other_case = make_zip({{"docProps/Core.xml", "not xml"}});
    out = rewrite_doc_properties(other_case, "Q", record());
    ASSERT_TRUE(out) << out.message();
    auto pkg = qiro::zip::package::open_bytes(*out);
    ASSERT_TRUE(pkg);
    // The content is no XML at all, so it could not have come through unchanged if the part had
    // been treated as core properties.
    EXPECT_EQ(part(*pkg, "docProps/Core.xml"), "not xml");
}
