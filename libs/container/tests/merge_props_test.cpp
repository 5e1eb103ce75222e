/*
 * Covers merging new property values into core.xml and app.xml parts that already exist, where
 * whatever is not being set must survive byte for byte. Each test is a table of input and expected
 * output, built from the small helpers below. The core merge returns either the merged text or a
 * message saying why it refused. For app.xml there is also a writer on top of the merge, which
 * turns a refusal into a fresh part.
 */
#include <gtest/gtest.h>

#include "container/doc_props.h"

using namespace qiro::container;

namespace {

const std::string decl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
const std::string cp_ns = R"(xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties")";
const std::string dc_ns = R"(xmlns:dc="http://purl.org/dc/elements/1.1/")";
const std::string terms_ns = R"(xmlns:dcterms="http://purl.org/dc/terms/")";
const std::string xsi_ns = R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")";
// Must stay below the four strings it joins, since globals in one file are initialised in the
// order they are defined.
const std::string all_ns = cp_ns + " " + dc_ns + " " + terms_ns + " " + xsi_ns;

// Passing a different namespace list lets a row test other prefixes or missing declarations; the
// root element itself is always written with cp.
std::string root(const std::string& body, const std::string& ns = all_ns) {
    return decl + "<cp:coreProperties " + ns + ">" + body + "</cp:coreProperties>";
}

// Title and creator may be left unset, which tells the merge to leave those elements alone. The
// modifier and the modified time are always set, so every successful merge writes both.
DocProps record(std::optional<std::string_view> title, std::optional<std::string_view> creator) {
    DocProps p;
    p.modified = "2026-03-07T09:05:02Z";
    p.title = title;
    p.creator = creator;
    p.last_modified_by = "Ann";
    return p;
}

// Carries the same time as record() and has to change with it. It is a plain pointer, so rows that
// would otherwise add it to a string literal wrap it in std::string first.
constexpr const char* mod = R"(<dcterms:modified xsi:type="dcterms:W3CDTF">2026-03-07T09:05:02Z</dcterms:modified>)";

}  // namespace

TEST(MergeCore, UpdatesInPlaceAddsAtTheEndKeepsTheRest) {
    struct row {
        const char* what;
        std::string in;
        DocProps props;
        std::string out;
    };
    // An entity, a comment and a nested element with its own namespace would each show up a merge
    // that parsed and rewrote the content instead of copying it.
    const std::string keep = R"(<cp:keywords a="1">k &amp; <!--c--><x:y xmlns:x="u"/></cp:keywords>)";
    // Existing elements are updated where they stand, and missing ones go before the closing root
    // tag in the order title, creator, last modifier, created, modified. In the last row modified
    // therefore stays ahead of the added last modifier. In the taken-prefix row dcterms already
    // means urn:other, so dctermsx is declared and is used in the element name and in its type
    // value alike; dc is declared too, though no element there needs it.
    const row rows[] = {
        {"creator replaced inside its own tag, unknown properties byte for byte",
         root(keep + R"(<dc:creator  id="7">Old</dc:creator><cp:lastModifiedBy/>)" + mod),
         record(std::nullopt, "New"),
         root(keep + R"(<dc:creator  id="7">New</dc:creator><cp:lastModifiedBy>Ann</cp:lastModifiedBy>)" + mod)},
        {"missing properties added in their order, with the document's prefixes",
         root("<dc:title>T</dc:title>"), [] {
             // record() leaves the creation time unset, so this row fills it in by hand.
             DocProps p = record(std::nullopt, "C");
             p.created = "2020-01-01T00:00:00Z";
             return p;
         }(),
         root("<dc:title>T</dc:title><dc:creator>C</dc:creator><cp:lastModifiedBy>Ann</cp:lastModifiedBy>"
              R"(<dcterms:created xsi:type="dcterms:W3CDTF">2020-01-01T00:00:00Z</dcterms:created>)" +
              std::string(mod))},
        {"Dublin Core under dc1 is recognised and used",
         root("<dc1:title>Old</dc1:title>", cp_ns + R"( xmlns:dc1="http://purl.org/dc/elements/1.1/" )" + terms_ns + " " + xsi_ns),
         record("T", "C"),
         root("<dc1:title>T</dc1:title><dc1:creator>C</dc1:creator><cp:lastModifiedBy>Ann</cp:lastModifiedBy>" + std::string(mod),
              cp_ns + R"( xmlns:dc1="http://purl.org/dc/elements/1.1/" )" + terms_ns + " " + xsi_ns)},
        {"a taken prefix makes the added declaration dctermsx",
         root("", cp_ns + R"( xmlns:dcterms="urn:other")"), record(std::nullopt, std::nullopt),
         decl + "<cp:coreProperties " + cp_ns + R"( xmlns:dcterms="urn:other" )" + dc_ns +
             R"( xmlns:dctermsx="http://purl.org/dc/terms/" )" + xsi_ns + ">" +
             "<cp:lastModifiedBy>Ann</cp:lastModifiedBy>"
             R"(<dctermsx:modified xsi:type="dctermsx:W3CDTF">2026-03-07T09:05:02Z</dctermsx:modified>)"
             "</cp:coreProperties>"},
        {"no title in the record: the title is left alone",
         root("<dc:title>Keep <b>me</b></dc:title>"), record(std::nullopt, std::nullopt),
         root("<dc:title>Keep <b>me</b></dc:title><cp:lastModifiedBy>Ann</cp:lastModifiedBy>" + std::string(mod))},
        {"the second title is copied unchanged",
         root("<dc:title>1</dc:title><dc:title>2</dc:title>"), record("New & <x>", std::nullopt),
         root("<dc:title>New &amp; &lt;x&gt;</dc:title><dc:title>2</dc:title><cp:lastModifiedBy>Ann</cp:lastModifiedBy>" + std::string(mod))},
        {"an empty property element takes the new text and keeps its attributes",
         root(R"(<dc:creator x="1"/>)"), record(std::nullopt, "C"),
         root(R"(<dc:creator x="1">C</dc:creator><cp:lastModifiedBy>Ann</cp:lastModifiedBy>)" + std::string(mod))},
        {"an existing xsi:type stays and none is added",
         root(R"(<dcterms:modified>old</dcterms:modified>)"), record(std::nullopt, std::nullopt),
         root(R"(<dcterms:modified>2026-03-07T09:05:02Z</dcterms:modified><cp:lastModifiedBy>Ann</cp:lastModifiedBy>)")},
    };
    for (const auto& r : rows) {
        auto merged = merge_core_xml(r.in, r.props);
        ASSERT_TRUE(merged) << r.what << ": " << merged.message();
        EXPECT_EQ(*merged, r.out) << r.what;
    }
}

TEST(MergeCore, RefusesWhatItCannotMerge) {
    // The order of checks shows in the messages: a self-closing root is called empty before its
    // name is looked at, so the unprefixed one gets that message too. With a proper closing tag
    // the unprefixed root is refused by name, even though its default namespace is the right one.
    // A root that is never closed counts as no root at all.
    const std::pair<std::string, std::string> rows[] = {
        {"", "core.xml has no root element"},
        {decl + "<coreProperties " + all_ns + "/>", "core.xml root is empty: coreProperties"},
        {decl + "<cp:coreProperties " + all_ns + "/>", "core.xml root is empty: cp:coreProperties"},
        {decl + "<coreProperties xmlns=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"></coreProperties>",
         "core.xml is not cp:coreProperties"},
        {decl + "<cp:other " + all_ns + "></cp:other>", "core.xml is not cp:coreProperties"},
        {decl + "<cp:coreProperties " + all_ns + "><cp:keywords>x", "core.xml has no root element"},
        {decl + "<!DOCTYPE x><cp:coreProperties " + all_ns + "></cp:coreProperties>", "core.xml has a doctype"},
    };
    for (const auto& [in, reason] : rows) {
        auto merged = merge_core_xml(in, record("T", std::nullopt));
        ASSERT_FALSE(merged) << in;
        EXPECT_EQ(merged.message(), reason) << in;
    }
    // Cut inside a replaced title: the old content was being dropped.
    auto cut = merge_core_xml(root("").substr(0, root("").size() - 20) + "<dc:title>old", record("T", std::nullopt));
    // The 20 characters cut off are exactly the closing root tag, so the input stops inside a
    // title that was about to be replaced. The unclosed keywords row above, whose element is not
    // being set, gets a different message.
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.message(), "core.xml ends inside an element");
}

TEST(MergeApp, ReplacesTheApplicationAndDropsVersionAndCompany) {
    const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties")";
    // Only direct children of the root are changed: the first Application takes the new text, a
    // second one is dropped along with AppVersion and Company, and the Company nested in Extra
    // stays. A missing Application is added last with the root's own prefix, as ep shows. An
    // Application with content keeps its attributes, but a self-closing one is written anew
    // without them, unlike a self-closing creator in core.xml.
    const std::pair<std::string, std::string> rows[] = {
        {"<Properties" + ns + "><Application a=\"1\">Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
             "<AppVersion>16.0300</AppVersion><Company>X</Company><Application>Second</Application><Extra><Company/></Extra></Properties>",
         "<Properties" + ns + "><Application a=\"1\">Q</Application><DocSecurity>0</DocSecurity><Extra><Company/></Extra></Properties>"},
        {"<Properties" + ns + "><TitlesOfParts/></Properties>",
         "<Properties" + ns + "><TitlesOfParts/><Application>Q</Application></Properties>"},
        {"<ep:Properties xmlns:ep=\"u\"><ep:Company/></ep:Properties>",
         "<ep:Properties xmlns:ep=\"u\"><ep:Application>Q</ep:Application></ep:Properties>"},
        {"<Properties><Application x=\"y\"/></Properties>", "<Properties><Application>Q</Application></Properties>"},
    };
    for (const auto& [in, out] : rows) {
        auto merged = merge_app_xml(in, "Q");
        ASSERT_TRUE(merged) << in << ": " << merged.message();
        EXPECT_EQ(*merged, out);
        // When the merge succeeds, the writer must return the same bytes.
        EXPECT_EQ(write_app_xml(std::string_view(in), "Q"), out);
    }
    // Whatever the merge refuses, the writer answers with a fresh part, so the old content is
    // given up rather than the write failing.
    for (const std::string bad : {"", "<Properties>", "<!DOCTYPE p><Properties/>", "<Other/>", "<Properties/>"}) {
        EXPECT_FALSE(merge_app_xml(bad, "Q")) << bad;
        EXPECT_EQ(write_app_xml(std::string_view(bad), "Q"), fresh_app_xml("Q"));
    }
    EXPECT_EQ(merge_app_xml("<Other></Other>", "Q").message(), "app.xml is not Properties");
    EXPECT_EQ(merge_app_xml("<Properties/>", "Q").message(), "app.xml root is empty: Properties");
    // No earlier part at all leads to the same fresh one.
    EXPECT_EQ(write_app_xml(std::nullopt, "Q"), fresh_app_xml("Q"));
}
