/*
 * Runs the tokenizer over small and very large documents and compares its events, rendered as
 * strings, with expected ones. The central idea is that a document held whole in memory and the
 * same document read in small steps through a dribble source must give the same events and errors.
 * Further tests cover offsets, depth, limits, refused input and namespace lookup, and the last
 * ones check the attribute helpers that work on a start tag's body. An event is rendered or copied
 * before the following call to next, which reuses the same event object.
 */
#include "xml/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "xml/attributes.h"
#include "../fuzz/dribble.h"

namespace qiro::xml {
namespace {

// There is no default label, so a compiler that checks enum switches can point out a new kind that
// lacks a letter. The empty string after the switch is reached only by a value outside the listed
// kinds.
const char* kind_letter(kind k) {
    switch (k) {
        case kind::start_tag:
            return "S";
        case kind::empty_tag:
            return "E";
        case kind::end_tag:
            return "/";
        case kind::text:
            return "T";
        case kind::cdata:
            return "C";
        case kind::comment:
            return "!";
        case kind::pi:
            return "?";
        case kind::doctype:
            return "D";
        case kind::entity_ref:
            return "&";
        case kind::char_ref:
            return "#";
        case kind::end:
            return "$";
    }
    return "";
}

// Events as "S(name|body) T(|body) ..." or the error code's number after "error".
std::string render(tokenizer& t) {
    std::string out;
    event ev;
    // The cap turns a tokenizer that never reaches its end into a plain mismatch instead of a hung
    // test, so a case may have at most 1000 events.
    for (int guard = 0; guard < 1000; ++guard) {
        // Events read before the fault stay in the string, so a case also pins how far the
        // tokenizer gets before it fails.
        if (!t.next(ev)) return out + "error" + std::to_string(int(t.last_error().code));
        out += kind_letter(ev.kind);
        if (ev.kind == kind::end) return out;
        out += "(" + std::string(ev.name) + "|" + std::string(ev.body) + ") ";
    }
    return out + "runaway";
}

// Both members are C strings, so a document with a zero byte can't be written as a case here.
struct token_case {
    const char* doc;
    const char* events;
};

const token_case cases[] = {
    {"<a/>", "E(a|) $"},
    {"<a x=\"1\" y='2'>hi</a>", "S(a| x=\"1\" y='2') T(|hi) /(a|) $"},
    {"<a x=\"a>b\"/>", "E(a| x=\"a>b\") $"},
    {"<?xml version=\"1.0\"?>\r\n<r>\n</r>",
     "?(xml|version=\"1.0\") T(|\r\n) S(r|) T(|\n) /(r|) $"},
    {"<t>a &amp; b&#x41;&#65;</t>", "S(t|) T(|a ) &(amp|) T(| b) #(#x41|) #(#65|) /(t|) $"},
    {"<t><![CDATA[<x>&]]></t>", "S(t|) C(|<x>&) /(t|) $"},
    {"<!-- c -- d --><r/>", "!(| c -- d ) E(r|) $"},
    {"<!DOCTYPE r [<!ENTITY e \"x>y\"><!-- ] > -->]><r>&e;</r>",
     "D(DOCTYPE| r [<!ENTITY e \"x>y\"><!-- ] > -->]) S(r|) &(e|) /(r|) $"},
    {"<x:a xmlns:x=\"u\"></x:a >", "S(x:a| xmlns:x=\"u\") /(x:a|) $"},
    // Entities are never expanded: a billion laughs stays one reference.
    {"<!DOCTYPE l [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r>&b;</r>",
     "D(DOCTYPE| l [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]) S(r|) &(b|) /(r|) $"},
    {"", "$"},
    {"  ", "T(|  ) $"},
    // Faults, by code: 1 unexpected end, 2 bad markup, 3 bad name, 4 bad reference,
    // 5 mismatched, 6 stray, 7 unclosed.
    {"<a", "error1"},
    {"<a x=\"1", "error1"},
    {"<!-- x", "error1"},
    {"< a/>", "error2"},
    {"<a <b/>", "error2"},
    {"<!ELEMENT x>", "error2"},
    {"<a\x01/>", "error3"},
    {"<t>a & b</t>", "S(t|) T(|a ) error4"},
    {"<t>&;</t>", "S(t|) error4"},
    {"<a></b>", "S(a|) error5"},
    {"</a>", "error6"},
    {"<a><b></b>", "S(a|) S(b|) /(b|) error7"},
};

TEST(Tokenizer, CasesWholeAndStreamed) {
    for (const auto& c : cases) {
        tokenizer whole{std::string_view(c.doc)};
        EXPECT_EQ(render(whole), c.events) << c.doc;
        // A step of 1 puts a read boundary between every two bytes, while 3 and 7 make the
        // boundaries fall at shifting places within tokens.
        for (size_t step : {1, 3, 7}) {
            dribble src(c.doc, step);
            options o;
            o.window = 64;
            tokenizer streamed(src, o);
            EXPECT_EQ(render(streamed), c.events) << c.doc << " read " << step << " at a time";
        }
    }
}

TEST(Tokenizer, EventsJoinToTheSourceWithOffsetsAndDepth) {
    std::string doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><r a='1'><c r=\"A1\"><v>1</v></c><d/>x&lt;</r>";
    tokenizer t{std::string_view(doc)};
    event ev;
    std::string joined;
    // The byte order mark takes three bytes and belongs to no event, but offsets still count it.
    uint64_t expect_offset = 3;
    std::vector<uint32_t> depths;
    while (t.next(ev) && ev.kind != kind::end) {
        // Each event has to begin where the raw bytes of the one before it ended, which rules out
        // both gaps and overlaps.
        EXPECT_EQ(ev.offset, expect_offset);
        expect_offset += ev.raw.size();
        joined.append(ev.raw);
        depths.push_back(ev.depth);
    }
    EXPECT_TRUE(t.had_bom());
    EXPECT_EQ(joined, doc.substr(3));
    // A start tag and its end tag report the same depth, and what lies between them is one deeper:
    // v is at 2, its text at 3 and its end tag at 2 again.
    EXPECT_EQ(depths, (std::vector<uint32_t>{0, 0, 1, 2, 3, 2, 1, 1, 1, 1, 0}));
}

TEST(Tokenizer, LongTextComesInPiecesCutBetweenCharacters) {
    std::string body;
    // The literal is split because a and b are hex digits and would otherwise be taken into the
    // \xA9 escape. Each round adds 7 bytes, an odd length that moves the multi-byte characters
    // against the cuts, and the body ends at 5005 bytes.
    while (body.size() < 5000)
        body +=
            "\xC3\xA9"
            "ab\xE2\x82\xAC";
    std::string doc = "<t>" + body + "</t>";
    dribble src(doc, 100);
    options o;
    o.window = 256;
    o.text_piece = 300;
    tokenizer t(src, o);
    event ev;
    std::string text;
    int pieces = 0;
    while (t.next(ev) && ev.kind != kind::end) {
        if (ev.kind != kind::text) continue;
        ++pieces;
        // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for
        // them and for no other byte.
        EXPECT_NE(static_cast<unsigned char>(ev.body[0]) & 0xC0, 0x80)
            << "piece starts inside a character";
        text.append(ev.body);
    }
    // The loop ends on an error as well as at the end event, so the error code tells the two
    // apart.
    EXPECT_EQ(t.last_error().code, error_code::none);
    EXPECT_GT(pieces, 2);
    EXPECT_EQ(text, body);
}

// Every event in full (kind, offsets, name, body, raw), then the error if any.
std::string render_exactly(tokenizer& t) {
    std::string out;
    event ev;
    while (t.next(ev)) {
        out += std::string(kind_letter(ev.kind)) + "@" + std::to_string(ev.offset) + "/" +
               std::to_string(ev.depth) + "(" + std::string(ev.name) + "|" + std::string(ev.body) +
               "|" + std::string(ev.raw) + ")\n";
        if (ev.kind == kind::end) return out;
    }
    // The end event returns from inside the loop, so this point is reached only when next fails.
    // Offset and message are part of the result, which means a streamed failure must match in
    // wording too.
    const error& e = t.last_error();
    return out + "error" + std::to_string(int(e.code)) + "@" + std::to_string(e.offset) + " " + e.message;
}

TEST(Tokenizer, LongTokensSplitAcrossManyRefillsGiveTheEventsOfOneRead) {
    // Each scan resumes where the last refill stopped it; the tricky places
    // are a quote, a '>' or a closing sequence falling at the cut.
    std::string run(40000, 'v');
    for (size_t i = 0; i < run.size(); i += 997) run[i] = '>';
    std::string other_quotes = run;
    // Single quotes go into the value that double quotes enclose, so a scan resumed after a refill
    // must still remember which quote opened the value.
    for (size_t i = 500; i < other_quotes.size(); i += 1511) other_quotes[i] = '\'';
    // The endings hold near misses, such as a dash, a space and another dash before the real close
    // of the comment, to catch a scan that accepts a broken closing sequence.
    const std::string docs[] = {
        "<r><c a=\"" + other_quotes + "\" b='" + run + "\"' c=\"\"/></r>",
        "<" + std::string(30000, 'n') + " x=\"1\">t</" + std::string(30000, 'n') + ">",
        "<r><!--" + run + "- -- ->--></r>",
        "<r><![CDATA[" + run + "]] ]>]]></r>",
        "<?pi " + run + "? >?><r/>",
        "<!DOCTYPE r [<!ENTITY e \"" + run + "\"><!--" + run + "] >--> ]><r>&e;</r>",
    };
    for (const std::string& doc : docs) {
        tokenizer whole{std::string_view(doc)};
        std::string expected = render_exactly(whole);
        // The whole read is the yardstick for the streamed ones, so a failure in it stops the
        // test. Searching for the word works because none of the documents contains it.
        ASSERT_EQ(expected.find("error"), std::string::npos) << expected.substr(0, 200);
        // Cut short inside the long token: the same error at the same place.
        std::string cut = doc.substr(0, doc.size() / 2);
        tokenizer whole_cut{std::string_view(cut)};
        std::string expected_cut = render_exactly(whole_cut);
        for (size_t step : {1, 13, 8192}) {
            dribble src(doc, step);
            options o;
            // Tokens here run to some 80000 bytes and each must arrive as one event, so the
            // 64-byte window can't be a limit on token length.
            o.window = 64;
            tokenizer streamed(src, o);
            EXPECT_EQ(render_exactly(streamed), expected) << doc.substr(0, 20) << " read " << step;
            dribble cut_src(cut, step);
            tokenizer streamed_cut(cut_src, o);
            EXPECT_EQ(render_exactly(streamed_cut), expected_cut) << cut.substr(0, 20) << " read " << step;
        }
    }
}

TEST(Tokenizer, LimitsOnTokenLengthAndDepth) {
    std::string doc = "<a x=\"" + std::string(5000, 'y') + "\"/>";
    dribble src(doc, 1000);
    options o;
    o.window = 256;
    o.max_token = 1024;
    tokenizer t(src, o);
    event ev;
    // The tag is 5009 bytes long, well over the 1024 allowed, so it fails without giving an event
    // first.
    EXPECT_FALSE(t.next(ev));
    EXPECT_EQ(t.last_error().code, error_code::token_too_long);

    std::string deep;
    for (int i = 0; i < 20; ++i) deep += "<a>";
    options shallow;
    shallow.max_depth = 10;
    tokenizer d{std::string_view(deep), shallow};
    int n = 0;
    while (d.next(ev)) ++n;
    // Ten start tags fit, at depths 0 to 9, and the eleventh is refused.
    EXPECT_EQ(n, 10);
    EXPECT_EQ(d.last_error().code, error_code::too_deep);
}

TEST(Tokenizer, Utf16IsRefusedAndReadFailuresPassThrough) {
    // The length is given because the text holds zero bytes; measured as a C string it would end
    // after three.
    tokenizer t{std::string_view("\xFF\xFE<\0a\0", 6)};
    event ev;
    EXPECT_FALSE(t.next(ev));
    EXPECT_EQ(t.last_error().code, error_code::not_utf8);

    // Delivers no bytes and reports a failed read, whose text the tokenizer must hand on unchanged
    // as its own error message.
    struct broken : byte_source {
        result read(std::span<char>) override { return {0, true}; }
        std::string failure() const override { return "disk gone"; }
    } b;
    tokenizer f(b);
    EXPECT_FALSE(f.next(ev));
    EXPECT_EQ(f.last_error().code, error_code::read_failed);
    EXPECT_EQ(f.last_error().message, "disk gone");
}

TEST(Tokenizer, NamespacesOnDemand) {
    std::string doc =
        "<w xmlns=\"main\" xmlns:r=\"rel\"><s r:id=\"1\"/><r:x "
        "xmlns:r=\"inner\"><r:y/></r:x><z/></w>";
    tokenizer t{std::string_view(doc)};
    event ev;
    std::vector<std::string> seen;
    while (t.next(ev) && ev.kind != kind::end) {
        // Lookups depend on the current position, so they are made right after each opening event.
        // The inner binding of r already applies to the r:x tag that declares it and is gone again
        // by z.
        if (ev.kind == kind::end_tag) continue;
        auto ns = t.element_namespace(ev.name);
        seen.push_back(std::string(ev.name) + "=" + std::string(ns.value_or("-")) + "/" +
                       std::string(t.namespace_uri("r").value_or("-")));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"w=main/rel", "s=main/rel", "r:x=inner/inner",
                                              "r:y=inner/inner", "z=main/rel"}));
    // The xml prefix is bound without any declaration, and still resolves once the document has
    // been read.
    EXPECT_EQ(t.namespace_uri("xml").value_or(""), "http://www.w3.org/XML/1998/namespace");
}

TEST(Tokenizer, EndRepeatsAfterTheDocument) {
    tokenizer t{std::string_view("<a/>")};
    event ev;
    ASSERT_TRUE(t.next(ev));
    ASSERT_TRUE(t.next(ev));
    EXPECT_EQ(ev.kind, kind::end);
    ASSERT_TRUE(t.next(ev));
    EXPECT_EQ(ev.kind, kind::end);
    EXPECT_EQ(t.events(), 2u);  // the end counts once
}

TEST(Attributes, CursorSkipsMalformedAndReadsBareNames) {
    struct row {
        const char* attrs;
        const char* expect;  // name=value;... of the well-formed ones
    } rows[] = {
        {" a=\"1\" b='x y'", "a=1;b=x y;"},
        {" a = \"1\"\tc", "a=1;c=;"},
        {" a=1 b=\"2\"", "b=2;"},
        {" =\"1\" b=\"2\"", "b=2;"},
        {" a=\"open", ""},
        {" 9x=\"1\" y=\"2\"", "y=2;"},
        {"", ""},
    };
    for (const auto& r : rows) {
        // A malformed attribute is passed over and reading goes on with the next: the unquoted a=1
        // is dropped and b is kept. A bare name counts as well formed and has an empty value.
        attribute_cursor cur(r.attrs);
        attribute a;
        std::string got;
        while (cur.next(a)) got += std::string(a.name) + "=" + std::string(a.value) + ";";
        EXPECT_EQ(got, r.expect) << r.attrs;
    }
}

TEST(Attributes, ValueByLocalNameUnescapedAndRepaired) {
    std::string_view tag = " name=\"S\" r:id=\"rId1\" t=\"a &amp; b\" e=\"\" bad=\"\xFF\"";
    EXPECT_EQ(attr_value(tag, "id").value_or("?"), "rId1");
    EXPECT_EQ(attr_value(tag, "t").value_or("?"), "a & b");
    // An empty value is still a value; the question mark fallback would show if it were treated as
    // missing.
    EXPECT_EQ(attr_value(tag, "e").value_or("?"), "");
    EXPECT_FALSE(attr_value(tag, "missing"));
    EXPECT_EQ(attr_value(tag, "bad").value_or("?"), "\xEF\xBF\xBD");
}

TEST(Attributes, ValFlag) {
    struct row {
        const char* attrs;
        bool flag;
    } rows[] = {{"", true},
                {" val=\"0\"", false},
                {" val=\"false\"", false},
                {" val=\"False\"", true},
                {" val=\"1\"", true},
                {" x:val=\"0\"", false}};
    // A missing val means true, while 0 and false turn the flag off. The comparison is
    // case-sensitive, so False leaves it on, and a prefix on the name makes no difference.
    for (const auto& r : rows) EXPECT_EQ(val_flag(r.attrs), r.flag) << r.attrs;
}

}  // namespace
}  // namespace qiro::xml
