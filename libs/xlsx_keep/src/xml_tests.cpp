/*
 * Decides whether pieces of a workbook can be kept as raw XML and written back later, and supplies
 * the relationship and attribute lookups such decisions need. The tests walk the text once with
 * the tokenizer, tracking depth or bound prefixes, and give up at the first thing they do not
 * accept. The keep tests also refuse text that cannot be tokenized, so a caller needs no separate
 * well-formedness answer from them. No state outlives a call, and the functions can be called in
 * any order.
 */
#include "xlsx_keep/xml_tests.h"

#include <map>
#include <utility>

#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_keep {

namespace {

// Prefixes are compared by the namespace they are bound to, so a file may spell them as it likes.
constexpr std::string_view x14_ns = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
constexpr std::string_view xm_ns = "http://schemas.microsoft.com/office/excel/2006/main";

// A closed list of local names: an element outside it makes is_keepable_sparklines refuse the
// whole text.
constexpr std::string_view sparkline_names[] = {
    "ext",           "sparklineGroups", "sparklineGroup", "sparklines", "sparkline",
    "f",             "sqref",           "colorSeries",    "colorNegative", "colorAxis",
    "colorMarkers",  "colorFirst",      "colorLast",      "colorHigh",  "colorLow",
};

bool is_tag(const xml::event& ev) {
    return ev.kind == xml::kind::start_tag || ev.kind == xml::kind::empty_tag;
}

// substr shortens to what is there, so an `s` shorter than `p` compares unequal instead of reading
// past its end.
bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string plain(std::string_view raw) {
    return xml::unescape_xml(xml::repair_utf8(raw), xml::no_char::replacement);
}

}  // namespace

// An empty list can mean a part without relationships, a relationships part that could not be
// read, or one the strict reader refused; callers cannot tell these apart.
std::vector<Relationship> part_relationships(const zip::package& pkg, std::string_view part) {
    auto bytes = read_package_part(pkg, rels_part_path(part), part_read_limit);
    if (!bytes) return {};
    auto list = read_relationships_strict(xml::repair_utf8(*bytes));
    if (!list) return {};
    return std::move(*list);
}

// The name is matched as written, prefix included, and the first readable match wins. An attribute
// present but empty gives "", while nullopt means it is absent.
std::optional<std::string> attr_value_exact(std::string_view attrs, std::string_view name) {
    xml::attribute_cursor cur(attrs);
    xml::attribute a;
    while (cur.next_any(a)) {
        if (a.malformed) continue;
        if (a.name == name) return plain(a.value);
    }
    return std::nullopt;
}

// True when each prefix used on an element or attribute is declared on that tag or one around it.
// In <a:x xmlns:a="u"><a:y/></a:x> `a` is recorded at depth 0, survives the end of a:y, which
// drops depth 1 and deeper, and goes when a:x closes.
bool prefixes_declared(std::string_view text) {
    xml::tokenizer tok(text);
    xml::event ev;
    uint32_t depth = 0;
    // Pairs rather than a set of names: when an inner element declares a prefix again, only its
    // own entry is dropped at its end and the outer one still holds.
    std::vector<std::pair<std::string, uint32_t>> declared;
    auto known = [&](std::string_view prefix) {
        for (const auto& d : declared)
            if (d.first == prefix) return true;
        return false;
    };
    auto drop_from = [&](uint32_t d) { std::erase_if(declared, [&](const auto& e) { return e.second >= d; }); };
    for (;;) {
        if (!tok.next(ev)) return false;
        if (ev.kind == xml::kind::end) return true;
        if (is_tag(ev)) {
            xml::attribute_cursor cur(ev.body);
            xml::attribute a;
            // Declarations are gathered before any name is checked, because a tag may use a prefix
            // ahead of the xmlns attribute that declares it.
            while (cur.next_any(a))
                if (!a.malformed && starts(a.name, "xmlns:")) declared.emplace_back(a.name.substr(6), depth);
            std::string_view prefix = xml::name_prefix(ev.name);
            if (!prefix.empty() && prefix != "xml" && !known(prefix)) return false;
            xml::attribute_cursor again(ev.body);
            while (again.next_any(a)) {
                if (a.malformed) continue;
                std::string_view p = xml::name_prefix(a.name);
                if (!p.empty() && p != "xml" && p != "xmlns" && !known(p)) return false;
            }
            if (ev.kind == xml::kind::start_tag) ++depth;
            else drop_from(depth);
        } else if (ev.kind == xml::kind::end_tag) {
            // The depth is lowered first, so that it matches the value under which the closing
            // element's declarations were recorded.
            if (depth) --depth;
            drop_from(depth);
        }
    }
}

// Checks the outline by depth: externalLink at 0, a single externalBook at 1, and the three listed
// names at 2. Anything deeper is not looked at. The book's id must equal expected_id, which ties
// the text to the relationship it will be written with.
bool is_keepable_external_link(std::string_view text, std::string_view expected_id) {
    if (!is_single_root_xml(text) || !prefixes_declared(text)) return false;
    xml::tokenizer tok(text);
    xml::event ev;
    uint32_t depth = 0;
    int books = 0;
    for (;;) {
        if (!tok.next(ev)) return false;
        if (ev.kind == xml::kind::end) return books == 1;
        if (ev.kind == xml::kind::end_tag) {
            if (depth) --depth;
            continue;
        }
        if (!is_tag(ev)) continue;
        std::string_view local = xml::local_name(ev.name);
        if (depth == 0 && local != "externalLink") return false;
        if (depth == 1) {
            if (local != "externalBook" || books) return false;
            int ids = 0;
            bool match = false;
            xml::attribute_cursor cur(ev.body);
            xml::attribute a;
            while (cur.next_any(a)) {
                if (a.malformed || xml::local_name(a.name) != "id") continue;
                // Ids are counted by local name, prefixed or not, so a second one is refused even
                // if it matches.
                ++ids;
                match = plain(a.value) == expected_id;
            }
            if (ids != 1 || !match) return false;
            ++books;
        }
        if (depth == 2 && local != "sheetNames" && local != "definedNames" && local != "sheetDataSet")
            return false;
        if (ev.kind == xml::kind::start_tag) ++depth;
    }
}

// Plain text search, with no parsing, so the results are only candidates for
// is_keepable_sparklines to judge. Each runs from "<ext " to the nearest "</ext>", whose 6 bytes
// are included, and the search goes on after it.
std::vector<std::string> find_sparkline_exts(std::string_view worksheet) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        size_t open = worksheet.find("<ext ", pos);
        if (open == std::string_view::npos) break;
        size_t close = worksheet.find("</ext>", open);
        if (close == std::string_view::npos) break;
        size_t end = close + 6;
        std::string_view candidate = worksheet.substr(open, end - open);
        if (candidate.find(sparkline_ext_uri) != std::string_view::npos) out.emplace_back(candidate);
        pos = end;
    }
    return out;
}

bool is_keepable_sparklines(std::string_view text) {
    // The lower bound keeps text.size() - 6 on the next line from wrapping around.
    if (text.size() < 6 || text.size() > most_sparkline_bytes) return false;
    if (!starts(text, "<ext") || text.substr(text.size() - 6) != "</ext>") return false;
    if (!is_single_root_xml(text)) return false;
    if (text.find(sparkline_ext_uri) == std::string_view::npos) return false;
    xml::tokenizer tok(text);
    xml::event ev;
    // The std::less<> comparator lets the map be searched with a string_view, without building a
    // string for each name.
    std::map<std::string, std::string, std::less<>> bound;
    // One list of declared prefixes per open element, pushed at its start tag and popped at its
    // end tag to undo those bindings.
    std::vector<std::vector<std::string>> opened;
    auto unbind = [&](const std::vector<std::string>& prefixes) {
        for (const auto& p : prefixes) bound.erase(p);
    };
    for (;;) {
        if (!tok.next(ev)) return false;
        if (ev.kind == xml::kind::end) return true;
        // Cut out of its part, the text keeps no declarations an entity
        // could come from: written back, such a reference breaks the sheet.
        if (ev.kind == xml::kind::entity_ref && !xml::predefined_entity(ev.name)) return false;
        if (ev.kind == xml::kind::end_tag) {
            if (!opened.empty()) {
                unbind(opened.back());
                opened.pop_back();
            }
            continue;
        }
        if (!is_tag(ev)) continue;
        std::vector<std::string> mine;
        xml::attribute_cursor cur(ev.body);
        xml::attribute a;
        while (cur.next_any(a)) {
            if (a.malformed || !starts(a.name, "xmlns:")) continue;
            std::string prefix(a.name.substr(6));
            bound[prefix] = plain(a.value);
            mine.push_back(std::move(prefix));
        }
        std::string_view local = xml::local_name(ev.name);
        bool in_vocabulary = false;
        for (auto n : sparkline_names) in_vocabulary |= n == local;
        if (!in_vocabulary) return false;
        std::string_view prefix = xml::name_prefix(ev.name);
        // An unprefixed element is held to the vocabulary alone; a prefixed one must also resolve
        // to one of the two namespaces above.
        if (!prefix.empty()) {
            auto it = bound.find(prefix);
            if (it == bound.end() || (it->second != x14_ns && it->second != xm_ns)) return false;
        }
        xml::attribute_cursor again(ev.body);
        while (again.next_any(a)) {
            if (a.malformed) continue;
            std::string_view p = xml::name_prefix(a.name);
            if (!p.empty() && p != "xmlns" && !bound.count(p)) return false;
        }
        if (ev.kind == xml::kind::start_tag) opened.push_back(std::move(mine));
        else unbind(mine);
    }
}

// A document type can only stand before the root element, so the walk stops at the first tag and a
// large part is not read through.
bool has_doctype(std::string_view text) {
    xml::tokenizer tok(text);
    xml::event ev;
    while (tok.next(ev)) {
        if (ev.kind == xml::kind::doctype) return true;
        if (ev.kind == xml::kind::end || is_tag(ev)) return false;
    }
    return false;
}

// Requires exactly one cacheSource. A missing `type` is accepted like "worksheet", but a
// connectionId is refused even when empty, as is a worksheetSource with an `id`.
bool is_local_pivot_cache(std::string_view text) {
    xml::tokenizer tok(text);
    xml::event ev;
    int sources = 0;
    for (;;) {
        if (!tok.next(ev)) return false;
        if (ev.kind == xml::kind::end) return sources == 1;
        // Kept and written back, a document type would make the package
        // one Excel refuses.
        if (ev.kind == xml::kind::doctype) return false;
        if (!is_tag(ev)) continue;
        std::string_view local = xml::local_name(ev.name);
        if (local == "worksheetSource") {
            if (xml::attr_raw(ev.body, "id")) return false;
        } else if (local == "cacheSource") {
            auto type = attr_value_exact(ev.body, "type");
            if (type && *type != "worksheet") return false;
            if (attr_value_exact(ev.body, "connectionId")) return false;
            ++sources;
        }
    }
}

// Both types must name the same kind of part: a colour style relationship with the content type of
// a chart style is refused.
bool is_chart_style_part(std::string_view rel_type, std::string_view content_type) {
    return (rel_type == rel::chart_color_style && content_type == ct::chart_color_style) ||
           (rel_type == rel::chart_style && content_type == ct::chart_style);
}

}  // namespace qiro::xlsx_keep
