/*
 * Reads parts, relationship lists and content types of a zip package and decides which part names,
 * relationships and external targets can be kept. Both relationship readers share one routine that
 * differs only in strictness. The test of a relationships part builds on the rest: it checks the
 * XML shape, reads the list strictly, resolves each internal target and puts it through the part
 * name rule, or puts an external link's target through the target rule. Input that cannot be
 * parsed gives nullopt or false, except that reading content types stops and keeps what it has. No
 * state is held between calls.
 */
#include "xlsx_keep/package.h"

#include "base/ascii.h"
#include "import_state/part_ops.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_keep {

namespace {

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string attr_text(std::string_view raw) {
    return xml::unescape_xml(xml::repair_utf8(raw), xml::no_char::replacement);
}

// Collects every Relationship element, whatever its namespace prefix. Missing attributes become
// empty strings, so callers must test those they need. If the tokenizer fails part way, the whole
// list is given up, not just the rest.
std::optional<std::vector<Relationship>> read_rels(std::string_view text, bool strict) {
    xml::tokenizer tok(text);
    xml::event ev;
    std::vector<Relationship> out;
    for (;;) {
        if (!tok.next(ev)) return std::nullopt;
        if (ev.kind == xml::kind::end) return out;
        if (ev.kind != xml::kind::start_tag && ev.kind != xml::kind::empty_tag) continue;
        if (xml::local_name(ev.name) != "Relationship") continue;
        // The strict form makes a first pass over the attributes and refuses the whole list on a
        // malformed one, a name with a prefix, or a name given twice.
        if (strict) {
            std::vector<std::string_view> names;
            xml::attribute_cursor cur(ev.body);
            xml::attribute a;
            while (cur.next_any(a)) {
                if (a.malformed || a.name.find(':') != std::string_view::npos) return std::nullopt;
                for (auto n : names)
                    if (n == a.name) return std::nullopt;
                names.push_back(a.name);
            }
        }
        std::optional<std::string> id, type, target, mode;
        xml::attribute_cursor cur(ev.body);
        xml::attribute a;
        while (cur.next_any(a)) {
            if (a.malformed) continue;
            auto take = [&](std::optional<std::string>& slot, std::string_view want) {
                // The first value wins, which matters only in the lenient form, where a name may
                // be repeated.
                if (!slot && a.name == want) slot = attr_text(a.value);
            };
            take(id, "Id");
            take(type, "Type");
            take(target, "Target");
            take(mode, "TargetMode");
        }
        // A relationship without TargetMode is internal, and the case of the word does not matter.
        out.push_back({id.value_or(""), type.value_or(""), target.value_or(""),
                       mode && lower_ascii(*mode) == "external"});
    }
}

// Decodes one UTF-8 sequence at `i`; false on an invalid one.
bool next_code_point(std::string_view s, size_t& i, uint32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so three. A
    // continuation byte such as 0x80 fits no case and gives 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > s.size()) return false;
    if (len == 1) {
        cp = c;
    } else {
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        cp = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((b(i + k) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b(i + k) & 0x3F);
        }
        // Smallest code point for each length. Anything below it is an overlong form: C0 AF
        // decodes to 0x2F, which is under 0x80 and refused.
        static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF) return false;
    }
    // The index moves only on success, so after a failure it still stands at the bad sequence.
    i += len;
    return true;
}

// 1 to 6 digits, then exactly `tail`.
bool numbered_tail(std::string_view rest, std::string_view tail) {
    size_t d = 0;
    while (d < rest.size() && is_digit(rest[d])) ++d;
    return d >= 1 && d <= 6 && rest.substr(d) == tail;
}

// The whole name must fit: "xl/charts/chart12.xml.rels" does not pass with the tail ".xml".
bool numbered(std::string_view name, std::string_view prefix, std::string_view tail) {
    return starts(name, prefix) && numbered_tail(name.substr(prefix.size()), tail);
}

}  // namespace

// Gives nullopt alike for a part that is absent, larger than the limit or unreadable, so callers
// cannot tell these apart.
std::optional<std::string> read_package_part(const zip::package& pkg, std::string_view name,
                                             uint64_t limit) {
    auto index = pkg.find_part(name);
    if (!index) return std::nullopt;
    // The declared size is tested before anything is opened.
    if (pkg.entries()[*index].unpacked > limit) return std::nullopt;
    auto bytes = pkg.read_part(*index, limit);
    if (!bytes) return std::nullopt;
    return std::move(bytes.value());
}

std::string rels_part_path(std::string_view part) { return import::rels_part_path(part); }

std::string resolve_part_target(std::string_view base, std::string_view target) {
    return import::resolve_part_target(base, target);
}

// Lenient form: malformed attributes are skipped and of repeated ones the first counts.
std::optional<std::vector<Relationship>> read_relationships(std::string_view text) {
    return read_rels(text, false);
}

// Strict form, for lists whose parts are to be written back; one bad attribute on a Relationship
// refuses the entire list.
std::optional<std::vector<Relationship>> read_relationships_strict(std::string_view text) {
    return read_rels(text, true);
}

// Adds to what out already holds; a later entry for the same key replaces an earlier one. Keys are
// put in lower case because content_type_of looks them up that way.
void read_content_types_text(std::string_view bytes, ContentTypes& out) {
    std::string text = xml::repair_utf8(bytes);
    xml::tokenizer tok(text);
    xml::event ev;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        if (ev.kind != xml::kind::start_tag && ev.kind != xml::kind::empty_tag) continue;
        std::string_view local = xml::local_name(ev.name);
        if (local == "Default") {
            auto ext = xml::attr_value(ev.body, "Extension");
            auto type = xml::attr_value(ev.body, "ContentType");
            if (ext && type) out.defaults[lower_ascii(*ext)] = *type;
        } else if (local == "Override") {
            auto name = xml::attr_value(ev.body, "PartName");
            auto type = xml::attr_value(ev.body, "ContentType");
            if (!name || !type) continue;
            std::string_view n = *name;
            while (!n.empty() && n[0] == '/') n.remove_prefix(1);
            // PartName begins with a slash while part paths here do not, so it is stripped to make
            // the keys comparable.
            out.overrides[lower_ascii(n)] = *type;
        }
    }
}

// An Override for the exact part goes before the Default for its extension. For
// "xl/_rels/workbook.xml.rels" the extension is "rels", the text after the last dot. The result is
// empty when neither is found.
std::string content_type_of(const ContentTypes& types, std::string_view part) {
    std::string low = lower_ascii(part);
    if (auto it = types.overrides.find(low); it != types.overrides.end()) return it->second;
    size_t dot = low.rfind('.');
    std::string ext = dot == std::string::npos ? low : low.substr(dot + 1);
    if (auto it = types.defaults.find(ext); it != types.defaults.end()) return it->second;
    return {};
}

// "xl/charts/chart12.xml" with the prefix "xl/charts/chart" gives 12. The form test allows at most
// six digits, so the sum stays within 999999.
std::optional<uint32_t> numbered_part_number(std::string_view name, std::string_view prefix) {
    if (!numbered(name, prefix, ".xml")) return std::nullopt;
    uint32_t n = 0;
    for (char c : name.substr(prefix.size()))
        if (is_digit(c)) n = n * 10 + uint32_t(c - '0');
        else break;
    return n;
}

// First refuses names by their characters and path form, then accepts only the listed folders and
// names; whatever is not listed is refused.
bool is_keepable_part_name(std::string_view name) {
    if (name.size() > 200) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    // A leading slash, "..", a backslash or an empty segment could make one part reachable under
    // several spellings or lead out of its folder.
    if (starts(name, "/") || name.find("..") != std::string_view::npos ||
        name.find('\\') != std::string_view::npos || name.find("//") != std::string_view::npos)
        return false;
    // Control characters, and those that would need escaping inside an XML attribute, are refused.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"' || c == '&' || c == '\'' ||
            c == '<' || c == '>')
            return false;
    // Below these two folders any name passes that got through the tests above; the other kinds
    // need an exact or a numbered name.
    if (starts(name, "xl/pivotTables/") || starts(name, "xl/pivotCache/")) return true;
    if (name == "xl/persons/person.xml" || name == "xl/vbaProject.bin") return true;
    if (numbered(name, "xl/threadedComments/threadedComment", ".xml")) return true;
    if (numbered(name, "xl/externalLinks/externalLink", ".xml")) return true;
    if (numbered(name, "xl/externalLinks/_rels/externalLink", ".xml.rels")) return true;
    for (std::string_view kind : {"chart", "style", "colors"}) {
        if (numbered(name, "xl/charts/" + std::string(kind), ".xml")) return true;
        if (numbered(name, "xl/charts/_rels/" + std::string(kind), ".xml.rels")) return true;
    }
    return false;
}

// True for text the tokenizer reads to its end, with exactly one top-level element, everything
// closed and no doctype. Two roots side by side fail on the count, an unclosed root on the depth.
bool is_single_root_xml(std::string_view bytes) {
    xml::tokenizer tok(bytes);
    xml::event ev;
    uint32_t depth = 0, roots = 0;
    for (;;) {
        if (!tok.next(ev)) return false;
        switch (ev.kind) {
            case xml::kind::end: return roots == 1 && depth == 0;
            case xml::kind::doctype: return false;
            case xml::kind::start_tag:
                if (depth == 0) ++roots;
                ++depth;
                break;
            case xml::kind::empty_tag:
                if (depth == 0) ++roots;
                break;
            case xml::kind::end_tag:
                // The test keeps the unsigned depth from wrapping below zero on an end tag without
                // a start.
                if (depth) --depth;
                break;
            default: break;
        }
    }
}

// Works out which part the relationships belong to and applies the rules for that kind of part. An
// external link needs exactly one external target; pivot tables, pivot caches and charts may have
// internal ones only, each of the right type and place.
bool is_keepable_rels(std::string_view rels_name, std::string_view bytes) {
    std::string text = xml::repair_utf8(bytes);
    if (!is_single_root_xml(text)) return false;
    std::string source;
    for (size_t i = 0; i < rels_name.size();) {
        // Turning "/_rels/" into "/" and cutting ".rels" below gives the owner:
        // "xl/charts/_rels/chart1.xml.rels" becomes "xl/charts/chart1.xml". Relative targets are
        // resolved against it.
        if (rels_name.substr(i, 7) == "/_rels/") {
            source += '/';
            i += 7;
        } else {
            source += rels_name[i++];
        }
    }
    size_t cut = source.rfind(".rels");
    source = cut == std::string::npos ? std::string() : source.substr(0, cut);
    auto list = read_relationships_strict(text);
    if (!list) return false;
    if (starts(source, "xl/externalLinks/externalLink")) {
        if (!numbered_part_number(source, "xl/externalLinks/externalLink") || list->size() != 1) return false;
        const Relationship& r = list->front();
        return !r.id.empty() && r.external && r.type == rel::external_link_path &&
               is_external_target_ok(r.target);
    }
    // Every other kind of source may point only inside the package.
    for (const auto& r : *list)
        if (r.external) return false;
    for (const auto& r : *list) {
        std::string t = resolve_part_target(source, r.target);
        if (!is_keepable_part_name(t)) return false;
        if (starts(source, "xl/pivotTables/")) {
            if (r.type != rel::pivot_cache_definition || !starts(t, "xl/pivotCache/pivotCacheDefinition"))
                return false;
        } else if (starts(source, "xl/pivotCache/pivotCacheDefinition")) {
            if (r.type != rel::pivot_cache_records || !starts(t, "xl/pivotCache/pivotCacheRecords"))
                return false;
        } else if (starts(source, "xl/charts/chart")) {
            bool colors = r.type == rel::chart_color_style && numbered(t, "xl/charts/colors", ".xml");
            bool style = r.type == rel::chart_style && numbered(t, "xl/charts/style", ".xml");
            if (!colors && !style) return false;
        } else {
            // A source of an unlisted kind may have no relationships, so the first one met refuses
            // the list.
            return false;
        }
    }
    return true;
}

// Refuses invalid UTF-8, control characters including 0x7F to 0x9F, surrogates, and the
// noncharacters FFFE and FFFF. Surrogates are tested here because next_code_point lets them
// through.
bool target_chars_ok(std::string_view target) {
    for (size_t i = 0; i < target.size();) {
        uint32_t cp = 0;
        if (!next_code_point(target, i, cp)) return false;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
            cp == 0xFFFF)
            return false;
    }
    return true;
}

// Accepts web and file addresses, drive paths such as c:/, paths that begin with a slash or two
// backslashes, and relative paths without a scheme. The target is expected to be unescaped
// already, so a remaining "&#" is refused.
bool is_external_target_ok(std::string_view target) {
    if (target.empty() || target.size() > 2048 || !target_chars_ok(target) ||
        target.find("&#") != std::string_view::npos)
        return false;
    std::string low = lower_ascii(target);
    if (starts(low, "http://") || starts(low, "https://") || starts(low, "file:")) return true;
    if (low.size() >= 3 && is_letter(low[0]) && low[1] == ':' && (low[2] == '/' || low[2] == '\\'))
        return true;
    if (starts(low, "\\\\") || starts(low, "/")) return true;
    // A colon before the first slash would be a scheme, so "mailto:x" is refused, while
    // "books/a:b.xlsx" passes because its colon comes after the slash. Without a slash the whole
    // target is tested.
    size_t sep = low.find_first_of("/\\");
    std::string_view head = std::string_view(low).substr(0, sep);
    return head.find(':') == std::string_view::npos;
}

}  // namespace qiro::xlsx_keep
