// Cutting a drawing part into its anchors in one pass over the tokenizer,
// with no tree: the only copies are the anchors' texts, names and references.

#include <algorithm>
#include <cstring>

#include "xlsx_keep/drawings.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_keep {

namespace {

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Names and values as text, invalid UTF-8 replaced; most are plain ASCII.
std::string text_of(std::string_view raw) { return is_ascii(raw) ? std::string(raw) : xml::repair_utf8(raw); }

std::string plain(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) return text_of(raw);
    return xml::unescape_xml(xml::repair_utf8(raw), xml::no_char::replacement);
}

bool is_rels_namespace(std::string_view raw) {
    // Both URIs are plain ASCII: only an escaped form needs the unescaping.
    if (raw == transitional_rels_ns || raw == strict_rels_ns) return true;
    if (raw.find('&') == std::string_view::npos) return false;
    std::string v = plain(raw);
    return v == transitional_rels_ns || v == strict_rels_ns;
}

struct anchor_reading {
    size_t start = 0;
    std::vector<std::string_view> names;  // views into the text, each once
    std::vector<AnchorRef> refs;

    void add_name(std::string_view n) {
        // Anchors repeat a few names many times: the last ones catch most.
        for (size_t i = names.size(); i-- > 0;)
            if (names[i] == n) return;
        names.push_back(n);
    }
};

}  // namespace

std::optional<DrawingAnchors> read_drawing_anchors(std::string_view text) {
    DrawingAnchors out;
    std::vector<std::string> rel_prefixes;
    auto is_rel_prefix = [&](std::string_view p) {
        return std::find(rel_prefixes.begin(), rel_prefixes.end(), p) != rel_prefixes.end();
    };
    std::optional<anchor_reading> current;
    uint32_t depth = 0;
    xml::tokenizer tok(text);
    xml::event ev;
    for (;;) {
        if (!tok.next(ev)) {
            // A text that stops early keeps the anchors it finished.
            auto code = tok.last_error().code;
            if (code == xml::error_code::unclosed_element || code == xml::error_code::unexpected_end) return out;
            return std::nullopt;
        }
        switch (ev.kind) {
            case xml::kind::end:
                return out;
            // Cut out of its part, an anchor would lose the declarations its
            // references rely on; such a drawing gives nothing.
            case xml::kind::doctype:
                return std::nullopt;
            case xml::kind::start_tag:
            case xml::kind::empty_tag: {
                const bool has_colon = std::memchr(ev.body.data(), ':', ev.body.size()) != nullptr;
                if (has_colon || depth == 0) {
                    xml::attribute_cursor cur(ev.body);
                    xml::attribute a;
                    while (cur.next_any(a)) {
                        if (a.malformed) continue;
                        const bool declares = a.name.substr(0, 6) == "xmlns:";
                        if (depth == 0 && (a.name == "xmlns" || declares))
                            out.root_namespaces.push_back({text_of(a.name), plain(a.value)});
                        if (declares && is_rels_namespace(a.value) && !is_rel_prefix(a.name.substr(6)))
                            rel_prefixes.emplace_back(a.name.substr(6));
                    }
                }
                if (depth == 1) {
                    current.emplace();
                    current->start = size_t(ev.offset);
                }
                if (!current) {
                    if (ev.kind == xml::kind::start_tag) ++depth;
                    break;
                }
                current->add_name(xml::local_name(ev.name));
                if (has_colon && !rel_prefixes.empty()) {
                    xml::attribute_cursor cur(ev.body);
                    xml::attribute a;
                    while (cur.next_any(a)) {
                        if (a.malformed) continue;
                        size_t colon = a.name.find(':');
                        if (colon == std::string_view::npos || !is_rel_prefix(a.name.substr(0, colon))) continue;
                        current->refs.push_back({text_of(xml::local_name(ev.name)), text_of(a.name.substr(colon + 1)),
                                                 plain(a.value), text_of(a.name)});
                    }
                }
                if (ev.kind == xml::kind::empty_tag) {
                    if (depth == 1) current.reset();
                } else {
                    ++depth;
                }
                break;
            }
            case xml::kind::end_tag:
                if (depth == 0) return std::nullopt;
                if (depth-- == 2 && current) {
                    DrawingAnchor a;
                    size_t stop = size_t(ev.offset + ev.raw.size());
                    a.xml.assign(text.substr(current->start, stop - current->start));
                    a.refs = std::move(current->refs);
                    // In byte order, each placed at the end without a search.
                    std::sort(current->names.begin(), current->names.end());
                    for (std::string_view n : current->names) a.names.emplace_hint(a.names.end(), text_of(n));
                    out.anchors.push_back(std::move(a));
                    current.reset();
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace qiro::xlsx_keep
