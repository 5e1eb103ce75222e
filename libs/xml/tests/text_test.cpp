/*
 * Checks the text helpers: unescaping references, turning reference events into text, repairing
 * UTF-8 and escaping. The cases are mainly tables of input and expected output. The two ways to
 * resolve a reference, unescape_xml on a string and reference_text on an event, are held to the
 * same treatment of numbers that name no character.
 */
#include "xml/text.h"

#include <gtest/gtest.h>

namespace qiro::xml {
namespace {

// Unescaping makes a single pass, so a doubly escaped ampersand loses one level only. What can't
// be resolved stays as written, such as the uppercase X form or 4294967296, which is 2^32 and
// would wrap to 0 in 32 bits.
TEST(Text, UnescapeXml) {
    struct row {
        const char* in;
        const char* out;
    } rows[] = {
        {"plain", "plain"},
        {"a &amp;amp; b", "a &amp; b"},
        {"&#65;&#x42;&#X43;", "AB&#X43;"},
        {"&unknown;", "&unknown;"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#4294967296;", "&#4294967296;"},
        {"5 & 6", "5 & 6"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#+65;&#x+42;", "AB"},
        {"&#x20AC;", "\xE2\x82\xAC"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&#;&#x;", "&#;&#x;"},
        {"a&b;c&lt", "a&b;c&lt"},
    };
    for (const auto& r : rows) EXPECT_EQ(unescape_xml(r.in), r.out) << r.in;
}

TEST(Text, ReferencesToNoCharacter) {
    // Zero, surrogates and numbers past U+10FFFF name no character: as written
    // by default, U+FFFD for the package readers; other references are alike.
    const std::string fffd = "\xEF\xBF\xBD";
    struct row {
        const char* in;
        std::string as_written, replaced;
    } rows[] = {
        {"&#0;", "&#0;", fffd},
        {"&#x0;", "&#x0;", fffd},
        {"a&#xD800;b", "a&#xD800;b", "a" + fffd + "b"},
        {"&#x110000;", "&#x110000;", fffd},
        {"&#99999999999999999999;", "&#99999999999999999999;", fffd},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"&#1;", "\x01", "\x01"},
        {"&#xZZ;&nbsp;&#;", "&#xZZ;&nbsp;&#;", "&#xZZ;&nbsp;&#;"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(unescape_xml(r.in), r.as_written) << r.in;
        EXPECT_EQ(unescape_xml(r.in, no_char::replacement), r.replaced) << r.in;
    }
    event e;
    e.kind = kind::char_ref;
    for (const char* name : {"#0", "#xD800", "#x110000", "#4294967296"}) {
        e.name = name;
        EXPECT_FALSE(reference_text(e)) << name;
        EXPECT_EQ(reference_text(e, no_char::replacement).value_or("?"), fffd) << name;
    }
    // Replacement covers numbers without a character; #zz is no number at all, so there is still
    // no text.
    e.name = "#zz";
    EXPECT_FALSE(reference_text(e, no_char::replacement));
}

TEST(Text, ReferenceEvents) {
    event e;
    e.kind = kind::entity_ref;
    e.name = "quot";
    EXPECT_EQ(reference_text(e).value_or("?"), "\"");
    e.name = "nbsp";
    EXPECT_FALSE(reference_text(e));
    e.kind = kind::char_ref;
    e.name = "#x41";
    EXPECT_EQ(reference_text(e).value_or("?"), "A");
    e.name = "#xDFFF";
    EXPECT_FALSE(reference_text(e));
}

TEST(Text, Utf8Repair) {
    struct row {
        std::string in, out;
    } rows[] = {
        {"ok \xC3\xA9", "ok \xC3\xA9"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(repair_utf8(r.in), r.out);
        // A string must count as valid exactly when repair leaves it unchanged. In these rows each
        // bad byte costs one U+FFFD, so F4 90 80 80, which lies past U+10FFFF, becomes four.
        EXPECT_EQ(is_valid_utf8(r.in), r.in == r.out);
    }
}

TEST(Text, Escaping) {
    EXPECT_EQ(escape_text("a<b>&\"c\""), "a&lt;b&gt;&amp;\"c\"");
    // An XML parser turns a literal newline in an attribute into a space, so it has to be written
    // as a reference.
    EXPECT_EQ(escape_attribute("\"x\"\n"), "&quot;x&quot;&#x0A;");
}

}  // namespace
}  // namespace qiro::xml
