/*
 * Pins how document properties become XML when there is no earlier part to merge with, and how
 * their times are checked and formatted. The time check decides whether a creation time is used as
 * given or gives way to the modified time. Expected parts are compared as whole strings, so
 * element order, escaping and namespace declarations are all fixed here.
 */
#include "container/doc_props.h"

#include <gtest/gtest.h>

using namespace qiro::container;

TEST(DocProps, CheckW3cdtf) {
    // The check is of shape, not of the calendar: 30 February, month 13 and hour 25 pass. A date
    // may stand alone, but a time needs seconds and a zone, either Z or an offset with a colon,
    // and a decimal point needs a digit after it. Surrounding white space is ignored, including
    // the no-break and ideographic spaces.
    const std::pair<const char*, bool> rows[] = {
        {"2024-02-30", true},
        {"2024-01-05T10:20:30Z", true},
        {"2024-01-05t10:20:30z", true},
        {"2024-01-05T10:20:30.125+02:00", true},
        {"  2024-01-05T10:20:30Z \t", true},
        {"\u00a02024-02-30\u3000", true},
        {"2024-13-05T25:20:30Z", true},
        {"2024", false},
        {"2024-01", false},
        {"2024/01/05", false},
        {"2024-01-05T10:20:30", false},
        {"2024-01-05T10:20Z", false},
        {"2024-01-05T10:20:30.Z", false},
        {"2024-01-05T10:20:30+0200", false},
        {"2024-01-05T10:20:30.5", false},
        {"2024-01-05 10:20:30Z", false},
        {"", false},
    };
    for (const auto& [text, ok] : rows) EXPECT_EQ(check_w3cdtf(text), ok) << text;
}

TEST(DocProps, TimesAreWholeSecondsInUtc) {
    EXPECT_EQ(w3cdtf_of(1772874302), "2026-03-07T09:05:02Z");
    // Times before 1970 are clamped to the epoch rather than written as earlier dates.
    EXPECT_EQ(w3cdtf_of(-86400 * 365), "1970-01-01T00:00:00Z");
    EXPECT_EQ(w3cdtf_of(0), "1970-01-01T00:00:00Z");
    std::string now = now_w3cdtf();
    EXPECT_TRUE(check_w3cdtf(now)) << now;
    EXPECT_EQ(now.size(), 20u);
}

TEST(DocProps, FreshCorePart) {
    DocProps p;
    p.modified = "2026-03-07T09:05:02Z";
    p.title = "A & <B>";
    p.creator = "O'Neil \"x\"";
    // A creation time that fails the check is replaced by the modified time, as the expected
    // created element shows.
    p.created = "not a time";
    EXPECT_EQ(write_core_xml(p),
              R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
              R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
              R"(<dc:title>A &amp; &lt;B&gt;</dc:title><dc:creator>O&apos;Neil &quot;x&quot;</dc:creator>)"
              R"(<cp:lastModifiedBy></cp:lastModifiedBy>)"
              R"(<dcterms:created xsi:type="dcterms:W3CDTF">2026-03-07T09:05:02Z</dcterms:created>)"
              R"(<dcterms:modified xsi:type="dcterms:W3CDTF">2026-03-07T09:05:02Z</dcterms:modified>)"
              R"(</cp:coreProperties>)");

    DocProps bare;
    bare.modified = "m";
    // An empty title is still a title and gets an empty element, while the unset creator and
    // created get none. The modified value goes out unchecked, here as a bare m.
    bare.title = "";
    std::string core = write_core_xml(bare);
    EXPECT_NE(core.find("<dc:title></dc:title><cp:lastModifiedBy></cp:lastModifiedBy>"
                        "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">m</dcterms:modified></cp:coreProperties>"),
              std::string::npos);
    EXPECT_EQ(core.find("creator"), std::string::npos);
    EXPECT_EQ(core.find("created"), std::string::npos);
}

TEST(DocProps, NewValues) {
    DocProps p;
    p.modified = "M";
    // The spaces pass the check and stay in the value; nothing trims them.
    p.created = " 2020-01-01 ";
    EXPECT_EQ(new_core_value(core_property::created, p), " 2020-01-01 ");
    EXPECT_EQ(new_core_value(core_property::last_modified_by, p), "");
    // No value means the property is not to be written, unlike the empty string for the last
    // modifier, which is.
    EXPECT_EQ(new_core_value(core_property::title, p), std::nullopt);
    EXPECT_EQ(new_core_value(core_property::modified, p), "M");
}

TEST(DocProps, FreshAppPart) {
    EXPECT_EQ(fresh_app_xml("Q & A"),
              R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
              R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
              R"(<Application>Q &amp; A</Application></Properties>)");
}
