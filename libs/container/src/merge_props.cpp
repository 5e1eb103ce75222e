/*
 * Rewrites the property parts of an existing document while copying what it does not replace byte
 * for byte. Each merge runs the tokenizer over the text and appends raw events to `out`; `depth`
 * tells the root's direct children from deeper elements, and `skipping` drops the old content of a
 * replaced one. Values still missing are added just before the root's end tag, when it is known
 * that they did not occur. The finished text is tested as UTF-8 before it is returned.
 */
#include "container/doc_props.h"
#include "doc_props_internal.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::container {

namespace {

using namespace props;

// The table serves both ways: it recognises elements by namespace and local name, and its order is
// the order in which missing ones are added.
struct core_slot {
    core_property p;
    std::string_view ns;
    std::string_view local;
    bool typed;
};
constexpr core_slot core_slots[] = {
    {core_property::title, ns_dc, "title", false},
    {core_property::creator, ns_dc, "creator", false},
    {core_property::last_modified_by, ns_cp, "lastModifiedBy", false},
    {core_property::created, ns_dcterms, "created", true},
    {core_property::modified, ns_dcterms, "modified", true},
};

// The enumerator's value must stay below the number of bits in an unsigned.
unsigned bit(core_property p) { return 1u << static_cast<unsigned>(p); }

// "<name attrs/>" read as "<name attrs>".
std::string as_start_tag(const xml::event& ev) {
    std::string_view raw = ev.raw;
    if (raw.ends_with("/>")) raw.remove_suffix(2);
    return std::string(raw) + ">";
}

// `attrs` must bring its own leading space. It is copied as it stands, while `text` is escaped
// here.
std::string element(std::string_view qname, std::string_view attrs, std::string_view text) {
    return "<" + std::string(qname) + std::string(attrs) + ">" + escape(text) + "</" +
           std::string(qname) + ">";
}

// A tokenizer failure in words: where the input stops early, the merge's own reason.
std::string read_failure(const xml::tokenizer& tok, bool skipping, std::string_view part) {
    const xml::error& e = tok.last_error();
    if (e.code == xml::error_code::unclosed_element || e.code == xml::error_code::unexpected_end)
        return std::string(part) + (skipping ? " ends inside an element" : " has no root element");
    return e.message;
}

// Points into the map, so it must not outlive the entry; null when the root does not bind the URI
// to a prefix.
const std::string* prefix_of(const namespace_map& ns, std::string_view uri) {
    auto it = ns.find(std::string(uri));
    return it == ns.end() ? nullptr : &it->second;
}

// The map leads from URI to prefix, so finding a prefix means walking through it.
bool prefix_taken(const namespace_map& ns, std::string_view prefix) {
    for (const auto& [_, p] : ns)
        if (p == prefix) return true;
    return false;
}

// The events inside an element being replaced are dropped up to its end tag
// (the root is depth 1); true when `ev` was one of them.
bool skipped(const xml::event& ev, bool& skipping, uint32_t& depth) {
    // The caller enters with depth 2. For a title holding text and one nested element, the nested
    // start tag makes it 3, its end tag 2, and the title's own end tag 1, which ends the skipping.
    // That last tag is dropped too, as the replacement has already written one.
    if (!skipping) return false;
    if (ev.kind == xml::kind::start_tag) ++depth;
    if (ev.kind == xml::kind::end_tag && --depth == 1) skipping = false;
    return true;
}

// Both the document's raw bytes and the caller's values end up in `out`, so one test here covers
// them together.
status finished_utf8(const std::string& out) {
    if (!xml::is_valid_utf8(out)) return fail("the merged text is not valid UTF-8");
    return done();
}

}  // namespace

// Maps each prefixed namespace's URI to its prefix. A default namespace is not recorded, and where
// two prefixes share a URI the later one wins. The URI is unescaped so that it can be compared
// with the constants.
result<namespace_map> root_namespaces(std::string_view tag_name, std::string_view attrs) {
    namespace_map ns;
    xml::attribute_cursor cursor(attrs);
    xml::attribute a;
    while (cursor.next_any(a)) {
        if (a.malformed) return fail("an attribute of " + std::string(tag_name) + " cannot be read");
        if (a.name.starts_with("xmlns:"))
            ns[xml::unescape_xml(a.value)] = std::string(a.name.substr(6));
    }
    return ns;
}

// Goes by the URI behind the prefix, not the prefix itself: with "d" bound to the ns_dc URI,
// "d:title" is the title. A name without a prefix is not recognised.
std::optional<core_property> core_property_kind(std::string_view element,
                                                const namespace_map& namespaces) {
    std::string_view prefix = xml::name_prefix(element);
    if (prefix.empty()) return std::nullopt;
    std::string_view local = xml::local_name(element);
    for (const auto& [uri, p] : namespaces) {
        if (p != prefix) continue;
        for (const auto& slot : core_slots)
            if (slot.ns == uri && slot.local == local) return slot.p;
    }
    return std::nullopt;
}

result<std::string> merge_core_xml(std::string_view text, const DocProps& values) {
    xml::tokenizer tok(text);
    xml::event ev;
    std::string out;
    out.reserve(text.size() + 512);
    namespace_map ns;
    uint32_t depth = 0;
    bool skipping = false;
    // One bit for each property already met. It is set even when there is no new value, so the
    // end-tag step does not add the element again; a later duplicate is copied unchanged.
    unsigned handled = 0;

    for (;;) {
        if (!tok.next(ev)) return fail(read_failure(tok, skipping, "core.xml"));
        if (ev.kind == xml::kind::end) break;
        if (skipped(ev, skipping, depth)) continue;
        switch (ev.kind) {
            case xml::kind::start_tag: {
                if (depth == 0) {
                    std::string_view qname = ev.name;
                    size_t colon = qname.rfind(':');
                    std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
                    if (local != "coreProperties") return fail("core.xml is not cp:coreProperties");
                    auto found = root_namespaces(ev.name, ev.body);
                    if (!found) return fail(found.message());
                    ns = std::move(found).value();
                    const std::string* cp = prefix_of(ns, ns_cp);
                    // The local name is not enough: the root's prefix must be the one bound to the
                    // core properties URI. A root in a default namespace is refused, since that
                    // binding is not in the map.
                    if (ns.empty() || !cp || *cp != xml::name_prefix(qname))
                        return fail("core.xml is not cp:coreProperties");
                    // Binds the namespaces that added elements may need. If the document uses "dc"
                    // for another URI, the new prefix becomes "dcx". The map is updated as well,
                    // so the steps below see the same prefixes as the written root tag.
                    std::string added;
                    for (auto [uri, base] : {std::pair{ns_dc, "dc"}, std::pair{ns_dcterms, "dcterms"},
                                             std::pair{ns_xsi, "xsi"}}) {
                        if (prefix_of(ns, uri)) continue;
                        std::string prefix = base;
                        while (prefix_taken(ns, prefix)) prefix += "x";
                        added += " xmlns:" + prefix + "=\"" + std::string(uri) + "\"";
                        ns[std::string(uri)] = prefix;
                    }
                    std::string_view raw = ev.raw;
                    raw.remove_suffix(1);  // the closing '>'
                    out.append(raw).append(added).append(">");
                    depth = 1;
                    break;
                }
                auto kind = depth == 1 ? core_property_kind(ev.name, ns) : std::nullopt;
                if (kind && !(handled & bit(*kind))) {
                    handled |= bit(*kind);
                    // Without a new value the element falls through to the plain copy and keeps
                    // its old text.
                    if (auto value = new_core_value(*kind, values)) {
                        // The start tag is copied raw, which keeps its attributes, a date's
                        // xsi:type for instance.
                        out.append(ev.raw).append(escape(*value));
                        out.append("</").append(ev.name).append(">");
                        depth = 2;
                        skipping = true;
                        break;
                    }
                }
                out.append(ev.raw);
                ++depth;
                break;
            }
            case xml::kind::empty_tag: {
                if (depth == 0) return fail("core.xml root is empty: " + std::string(ev.name));
                auto kind = depth == 1 ? core_property_kind(ev.name, ns) : std::nullopt;
                if (kind && !(handled & bit(*kind))) {
                    handled |= bit(*kind);
                    if (auto value = new_core_value(*kind, values)) {
                        // An empty tag has to be opened up to take a value. No skipping follows,
                        // because it has no separate end tag to wait for.
                        out.append(as_start_tag(ev)).append(escape(*value));
                        out.append("</").append(ev.name).append(">");
                        break;
                    }
                }
                out.append(ev.raw);
                break;
            }
            case xml::kind::end_tag:
                if (depth == 1) {
                    // The root step has made sure that these URIs are bound; otherwise operator[]
                    // would insert an empty prefix.
                    const std::string& xsi = ns[std::string(ns_xsi)];
                    const std::string& dcterms = ns[std::string(ns_dcterms)];
                    for (const auto& slot : core_slots) {
                        if (handled & bit(slot.p)) continue;
                        auto value = new_core_value(slot.p, values);
                        if (!value) continue;
                        std::string qname = ns[std::string(slot.ns)] + ":" + std::string(slot.local);
                        // The type's value is itself a prefixed name, so it must use the
                        // document's own prefix for dcterms, which may differ from the usual one.
                        std::string attrs =
                            slot.typed ? " " + xsi + ":type=\"" + dcterms + ":W3CDTF\"" : std::string();
                        out += element(qname, attrs, *value);
                    }
                }
                out.append(ev.raw);
                if (depth > 0) --depth;
                break;
            case xml::kind::doctype: return fail("core.xml has a doctype");
            default: out.append(ev.raw);
        }
    }
    // Reached when the input holds no root at all, for example when it is empty or only a comment.
    if (depth != 0 || ns.empty()) return fail("core.xml has no root element");
    if (auto s = finished_utf8(out); !s) return fail(s.message());
    return out;
}

// Puts `application` into the first Application element and drops any further one, along with
// AppVersion and Company. Only direct children of the root are replaced, and they are matched by
// local name whatever their prefix.
result<std::string> merge_app_xml(std::string_view text, std::string_view application) {
    xml::tokenizer tok(text);
    xml::event ev;
    std::string out;
    out.reserve(text.size() + 128);
    uint32_t depth = 0;
    bool skipping = false, written = false;
    std::string root_prefix;

    auto is_replaced = [](std::string_view qname) {
        std::string_view local = xml::local_name(qname);
        return local == "Application" || local == "AppVersion" || local == "Company";
    };
    for (;;) {
        if (!tok.next(ev)) return fail(read_failure(tok, skipping, "app.xml"));
        if (ev.kind == xml::kind::end) break;
        if (skipped(ev, skipping, depth)) continue;
        switch (ev.kind) {
            case xml::kind::start_tag:
                if (depth == 0) {
                    if (xml::local_name(ev.name) != "Properties") return fail("app.xml is not Properties");
                    size_t colon = ev.name.find(':');
                    // Keeps the colon, so a root "ep:Properties" gives "ep:" and an added element
                    // is named "ep:Application"; without a prefix it stays empty.
                    root_prefix = colon == std::string_view::npos ? "" : std::string(ev.name.substr(0, colon + 1));
                    out.append(ev.raw);
                    depth = 1;
                } else if (depth == 1 && is_replaced(ev.name)) {
                    if (xml::local_name(ev.name) == "Application" && !written) {
                        out.append(ev.raw).append(escape(application));
                        out.append("</").append(ev.name).append(">");
                        written = true;
                    }
                    // Applies to the dropped elements as well: their start tag was not copied, so
                    // content and end tag must go too.
                    depth = 2;
                    skipping = true;
                } else {
                    out.append(ev.raw);
                    ++depth;
                }
                break;
            case xml::kind::empty_tag:
                if (depth == 0) return fail("app.xml root is empty: " + std::string(ev.name));
                if (depth == 1 && is_replaced(ev.name)) {
                    if (xml::local_name(ev.name) == "Application" && !written) {
                        // Written anew without the attributes of the empty tag.
                        out += element(ev.name, {}, application);
                        written = true;
                    }
                    break;
                }
                out.append(ev.raw);
                break;
            case xml::kind::end_tag:
                // No Application was met, so it is added as the root's last child.
                if (depth == 1 && !written) {
                    out += element(root_prefix + "Application", {}, application);
                    written = true;
                }
                out.append(ev.raw);
                if (depth > 0) --depth;
                break;
            case xml::kind::doctype: return fail("app.xml has a doctype");
            default: out.append(ev.raw);
        }
    }
    if (depth != 0 || !written) return fail("app.xml has no root element");
    if (auto s = finished_utf8(out); !s) return fail(s.message());
    return out;
}

std::string write_app_xml(std::optional<std::string_view> text, std::string_view application) {
    // A failed merge is not reported: its reason is discarded and a fresh part takes the place of
    // the old text, whose other properties are then gone.
    if (text)
        if (auto merged = merge_app_xml(*text, application)) return std::move(merged).value();
    return fresh_app_xml(application);
}

}  // namespace qiro::container
