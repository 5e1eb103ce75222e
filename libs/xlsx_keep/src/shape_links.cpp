// Hyperlinks of kept shapes as link tokens, and the two checks a kept
// anchor meets on import and again before the export writes it.

#include <algorithm>

#include "anchor_text.h"
#include "xlsx_keep/drawings.h"
#include "xlsx_keep/xml_tests.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_keep {

namespace {

bool is_tag(const xml::event& ev) {
    return ev.kind == xml::kind::start_tag || ev.kind == xml::kind::empty_tag;
}

// Bytes are repaired before references are resolved, so an id written as "&#64;LINK1@" compares
// equal to "@LINK1@".
std::string plain(std::string_view raw) {
    return xml::unescape_xml(xml::repair_utf8(raw), xml::no_char::replacement);
}

// Any prefix will do, since a document may bind its own to the relationships namespace; a bare
// `id` without a colon does not count.
bool is_prefixed_id(std::string_view name) {
    return name.find(':') != std::string_view::npos && xml::local_name(name) == "id";
}

// The value is tested as read, so action="" counts as no action.
bool has_action(std::string_view body) {
    xml::attribute_cursor cur(body);
    xml::attribute a;
    while (cur.next_any(a))
        if (!a.malformed && a.name == "action" && !a.value.empty()) return true;
    return false;
}

}  // namespace

// raw_value must still be escaped as it was in the part: only the double quote is turned into an
// entity here, and a bare `&` or `<` would go out unchanged.
void append_attribute(std::string& out, std::string_view name, std::string_view raw_value) {
    out += ' ';
    out.append(name);
    out += "=\"";
    // A value read between single quotes may hold a double quote, which the
    // double quotes written here could not.
    for (char c : raw_value) {
        if (c == '"') out += "&quot;";
        else out += c;
    }
    out += '"';
}

// The search begins at 1 because text[0] is taken to be the `<`. Besides `/`, `>` and ASCII white
// space, the name ends at Unicode white space, matched by its UTF-8 bytes: C2 A0 is U+00A0. For
// "<xdr:oneCellAnchor>" the result is 18; npos means nothing ended the name.
size_t tag_name_end(std::string_view text) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 1; i < text.size(); ++i) {
        unsigned char c = at(i);
        if (c == '/' || c == '>' || c == ' ' || (c >= 0x09 && c <= 0x0D)) return i;
        if (c == 0xC2 && i + 1 < text.size() && (at(i + 1) == 0x85 || at(i + 1) == 0xA0)) return i;
        if (c >= 0xE1 && c <= 0xE3 && i + 2 < text.size()) {
            unsigned char b = at(i + 1), d = at(i + 2);
            if (c == 0xE1 && b == 0x9A && d == 0x80) return i;                         // U+1680
            // Third bytes 80 to 8A are U+2000 to U+200A; A8, A9 and AF are U+2028, U+2029 and
            // U+202F.
            if (c == 0xE2 && b == 0x80 && (d <= 0x8A || d == 0xA8 || d == 0xA9 || d == 0xAF)) return i;
            if (c == 0xE2 && b == 0x81 && d == 0x9F) return i;                         // U+205F
            if (c == 0xE3 && b == 0x80 && d == 0x80) return i;                         // U+3000
        }
    }
    return std::string_view::npos;
}

// One digit makes 7 bytes, as in "@LINK7@", and two make 8, as in "@LINK12@"; a three-digit token
// is refused. The size is tested first, so back() never meets an empty string. Only the form is
// checked: "@LINK0@" passes too.
bool is_link_token(std::string_view s) {
    if ((s.size() != 7 && s.size() != 8) || s.substr(0, 5) != "@LINK" || s.back() != '@') return false;
    for (size_t i = 5; i + 1 < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// A target that is not external must start with `#`, and "&#", the opening of a numeric character
// reference, may not occur anywhere in it.
bool is_link_target_ok(std::string_view target, bool external) {
    if (external) return is_external_target_ok(target);
    return !target.empty() && target.size() <= 2048 && target[0] == '#' && target_chars_ok(target) &&
           target.find("&#") == std::string_view::npos;
}

// The number is the list's size plus one, so with three links present the next token is "@LINK4@".
// Each successful call adds an entry, even for an id seen before, so two shapes sharing a
// relationship get separate tokens. On nullopt the list is unchanged.
std::optional<std::string> assign_link_token(const std::vector<Relationship>& rels,
                                             std::vector<exchange::ShapeLink>& links, std::string_view id) {
    const Relationship* found = nullptr;
    for (const auto& r : rels)
        if (r.id == id && r.type == hyperlink_rel) {
            found = &r;
            break;
        }
    if (!found || links.size() >= most_shape_links || !is_link_target_ok(found->target, found->external))
        return std::nullopt;
    std::string token = "@LINK" + std::to_string(links.size() + 1) + "@";
    links.push_back({token, found->target, found->external});
    return token;
}

// Copies the anchor event by event and changes only the hlinkClick elements: one that can be kept
// gets a token for its id, any other is dropped and counted in `removed`. On nullopt `links` may
// already have grown, because tokens are assigned before the rest of the text is read.
std::optional<rewritten_links> rewrite_shape_links(std::string_view anchor, const std::vector<Relationship>& rels,
                                                   std::vector<exchange::ShapeLink>& links) {
    rewritten_links out;
    out.text.reserve(anchor.size());
    xml::tokenizer tok(anchor);
    xml::event ev;
    uint32_t skipping = 0;  // open elements of a removed hyperlink
    for (;;) {
        if (!tok.next(ev)) return std::nullopt;
        if (ev.kind == xml::kind::end) break;
        if (skipping) {
            // Empty tags open nothing and leave the depth alone. A removed link holding one child
            // with its own end tag goes 1, 2, 1, 0, and copying resumes after the link's end tag.
            if (ev.kind == xml::kind::start_tag) ++skipping;
            else if (ev.kind == xml::kind::end_tag) --skipping;
            continue;
        }
        if (!is_tag(ev) || xml::local_name(ev.name) != "hlinkClick") {
            out.text.append(ev.raw);
            continue;
        }
        std::string id;
        xml::attribute_cursor cur(ev.body);
        xml::attribute a;
        while (cur.next_any(a))
            if (!a.malformed && is_prefixed_id(a.name)) {
                id = plain(a.value);
                break;
            }
        std::optional<std::string> token;
        // Only an empty element can keep its link; one written with a start tag is removed along
        // with its content, as is one with an action or without a prefixed id.
        if (ev.kind == xml::kind::empty_tag && !id.empty() && !has_action(ev.body))
            token = assign_link_token(rels, links, id);
        if (!token) {
            ++out.removed;
            if (ev.kind == xml::kind::start_tag) skipping = 1;
            continue;
        }
        out.text += '<';
        out.text.append(ev.name);
        // The tag is rebuilt from a second walk because the first stopped at the id. Attribute
        // order is kept, and values go through as read, with no unescaping, since append_attribute
        // expects them escaped.
        xml::attribute_cursor again(ev.body);
        while (again.next_any(a)) {
            // Unlike the search for the id, which passes over a malformed attribute, the rebuild
            // cannot write one back, so the whole anchor is given up.
            if (a.malformed) return std::nullopt;
            append_attribute(out.text, a.name, is_prefixed_id(a.name) ? std::string_view(*token) : a.value);
        }
        out.text += "/>";
    }
    return out;
}

bool has_unkept_drawing_element(const std::set<std::string>& names) {
    static constexpr std::string_view unkept[] = {"webPr",      "oleObj",      "script",          "control",
                                                  "hlinkHover", "contentPart", "AlternateContent"};
    for (std::string_view n : unkept)
        if (names.count(std::string(n))) return true;
    return false;
}

// Attributes are matched by local name under any prefix. An empty macro="" is accepted, and text
// that cannot be tokenized counts as not free.
bool is_free_of_shape_macros(std::string_view text) {
    xml::tokenizer tok(text);
    xml::event ev;
    for (;;) {
        if (!tok.next(ev)) return false;
        if (ev.kind == xml::kind::end) return true;
        if (!is_tag(ev)) continue;
        xml::attribute_cursor cur(ev.body);
        xml::attribute a;
        while (cur.next_any(a)) {
            if (a.malformed) continue;
            std::string_view local = xml::local_name(a.name);
            if ((local == "macro" || local == "textlink") && !a.value.empty()) return false;
        }
    }
}

// An empty list passes, so an anchor without references is fine. The comparison is with r.value as
// the anchor reader delivered it.
bool refs_are_link_tokens(const std::vector<AnchorRef>& refs) {
    return std::all_of(refs.begin(), refs.end(), [](const AnchorRef& r) {
        return r.element == "hlinkClick" && r.attribute == "id" && is_link_token(r.value);
    });
}

bool has_foreign_ref(const std::vector<AnchorRef>& refs) { return !refs_are_link_tokens(refs); }

// Answers true whenever it cannot vouch for the text: on a tokenizer error, and on a document
// type, which could declare entities of its own.
bool has_foreign_entity(std::string_view text) {
    xml::tokenizer tok(text);
    xml::event ev;
    for (;;) {
        if (!tok.next(ev)) return true;
        if (ev.kind == xml::kind::end) return false;
        if (ev.kind == xml::kind::doctype) return true;
        if (ev.kind == xml::kind::entity_ref && !xml::predefined_entity(ev.name)) return true;
    }
}

// The cheap size and first-byte tests come before any parsing, and the `<` test also gives
// tag_name_end the start it relies on. With `chart` set the anchor may refer to nothing but its
// chart; without it, to nothing but link tokens.
bool is_keepable_anchor(std::string_view text, bool chart) {
    if (text.empty() || text.size() > most_anchor_bytes || text[0] != '<') return false;
    if (!is_single_root_xml(text)) return false;
    std::string wrapped;
    // The 13 extra bytes are "<wsDr>" (6) and "</wsDr>" (7), the root put around the lone anchor
    // so that read_drawing_anchors can read it like a drawing part.
    wrapped.reserve(text.size() + 13);
    wrapped.append("<wsDr>").append(text).append("</wsDr>");
    auto read = read_drawing_anchors(wrapped);
    if (!read || read->anchors.size() != 1) return false;
    const DrawingAnchor& anchor = read->anchors[0];
    size_t name_end = tag_name_end(text);
    if (name_end == std::string_view::npos) return false;
    std::string_view local = xml::local_name(text.substr(1, name_end - 1));
    if (local != "absoluteAnchor" && local != "oneCellAnchor" && local != "twoCellAnchor") return false;
    if (has_unkept_drawing_element(anchor.names)) return false;
    // The check runs on the bare text, not the wrapped one: the anchor must carry its own
    // namespace declarations.
    if (!prefixes_declared(text)) return false;
    if (!is_free_of_shape_macros(text)) return false;
    // Cut out of its part, the text keeps no declarations such an entity
    // could rely on; written back, it would make the drawing unreadable.
    if (has_foreign_entity(text)) return false;
    if (chart) {
        if (anchor.names.count("hlinkClick")) return false;
        return anchor.refs.size() == 1 && anchor.refs[0].element == "chart" && anchor.refs[0].attribute == "id" &&
               anchor.refs[0].value == chart_token;
    }
    // The chart token is searched for in the whole text, so it may not even stand in a shape's
    // wording or a name.
    return refs_are_link_tokens(anchor.refs) && text.find(chart_token) == std::string_view::npos;
}

// Tokens in the text and in the list must agree as sorted lists, repeats included: "@LINK1@" used
// twice but listed once fails. Order does not matter, and a listed link that no shape uses fails
// as well.
bool links_match_anchor(std::string_view text, const std::vector<exchange::ShapeLink>& links) {
    if (links.size() > most_shape_links) return false;
    std::vector<std::string> used;
    xml::tokenizer tok(text);
    xml::event ev;
    bool want_end = false;
    for (;;) {
        if (!tok.next(ev)) return false;
        // After an hlinkClick start tag the very next event must be an end tag, so even white
        // space between the two is refused.
        if (want_end) {
            if (ev.kind != xml::kind::end_tag) return false;
            want_end = false;
            continue;
        }
        if (ev.kind == xml::kind::end) break;
        if (!is_tag(ev) || xml::local_name(ev.name) != "hlinkClick") continue;
        std::vector<std::string> ids;
        xml::attribute_cursor cur(ev.body);
        xml::attribute a;
        while (cur.next_any(a))
            if (!a.malformed && is_prefixed_id(a.name)) ids.push_back(plain(a.value));
        // Exactly one prefixed id is allowed, since with two it would be unclear which one the
        // token stands for.
        if (ids.size() != 1 || !is_link_token(ids[0]) || has_action(ev.body)) return false;
        used.push_back(std::move(ids[0]));
        want_end = ev.kind == xml::kind::start_tag;
    }
    std::vector<std::string> listed;
    for (const auto& l : links) listed.push_back(l.token);
    std::sort(used.begin(), used.end());
    std::sort(listed.begin(), listed.end());
    if (used != listed) return false;
    return std::all_of(links.begin(), links.end(), [](const exchange::ShapeLink& l) {
        return is_link_token(l.token) && is_link_target_ok(l.target, l.external);
    });
}

}  // namespace qiro::xlsx_keep
