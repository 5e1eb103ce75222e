// The tests of chart parts and chart style parts, and the cache rebuild.

#include <charconv>
#include <cmath>

#include "base/ascii.h"
#include "xlsx_keep/charts.h"
#include "xlsx_keep/xml_tests.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"
#include "xml/writer.h"

namespace qiro::xlsx_keep {

namespace {

bool is_tag(const xml::event& ev) {
    return ev.kind == xml::kind::start_tag || ev.kind == xml::kind::empty_tag;
}

std::string plain(std::string_view raw) {
    // Repair comes first, so that the unescaper is given valid UTF-8.
    return xml::unescape_xml(xml::repair_utf8(raw), xml::no_char::replacement);
}

// Some attribute's prefix (not "xmlns") is bound to a relationships namespace.
bool names_a_part(std::string_view body, const std::set<std::string>& rel_prefixes) {
    if (rel_prefixes.empty()) return false;
    xml::attribute_cursor cur(body);
    xml::attribute a;
    while (cur.next_any(a)) {
        if (a.malformed) continue;
        size_t colon = a.name.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view prefix = a.name.substr(0, colon);
        if (prefix != "xmlns" && rel_prefixes.count(std::string(prefix))) return true;
    }
    return false;
}

}  // namespace

// Gathers the prefixes that any element binds to a relationships namespace, without tracking
// scope. A prefix bound deep in the text therefore counts everywhere, which can refuse a part but
// not overlook a binding. Nothing is returned when the text does not read to its end.
std::optional<std::set<std::string>> rel_namespace_prefixes(std::string_view text) {
    std::set<std::string> out;
    xml::tokenizer tok(text);
    xml::event ev;
    for (;;) {
        if (!tok.next(ev)) return std::nullopt;
        if (ev.kind == xml::kind::end) return out;
        if (!is_tag(ev)) continue;
        xml::attribute_cursor cur(ev.body);
        xml::attribute a;
        while (cur.next_any(a)) {
            // A default namespace is passed over because it does not apply to attributes, and only
            // attributes are tested against these prefixes.
            if (a.malformed || a.name.size() < 6 || a.name.substr(0, 6) != "xmlns:") continue;
            std::string v = plain(a.value);
            if (v == strict_rels_ns || v == transitional_rels_ns) out.insert(std::string(a.name.substr(6)));
        }
    }
}

// Accepts a chart only if it stands without other parts or workbooks. The size and the
// well-formedness tests come first; then one pass over the tags looks for barred elements,
// relationship attributes and formulas with a '['.
bool chart_xml_keepable(std::string_view bytes) {
    if (bytes.size() > chart_read_limit) return false;
    if (!is_single_root_xml(bytes) || !prefixes_declared(bytes)) return false;
    auto rel_prefixes = rel_namespace_prefixes(bytes);
    if (!rel_prefixes) return false;
    bool seen = false, refused = false, external = false;
    uint32_t formula_depth = 0;
    std::string formula;
    xml::tokenizer tok(bytes);
    xml::event ev;
    for (;;) {
        if (!tok.next(ev)) return false;
        if (ev.kind == xml::kind::end) break;
        if (is_tag(ev)) {
            std::string_view local = xml::local_name(ev.name);
            // The first tag met is the root, and its local name must be chartSpace whatever its
            // prefix.
            if (!seen && local != "chartSpace") return false;
            seen = true;
            if (local == "pivotFmts" || local == "pivotSource" || local == "userShapes") refused = true;
            if (local == "externalData") external = true;
            // An attribute such as r:id points at another part through the relationships,
            // whichever element carries it.
            if (names_a_part(ev.body, *rel_prefixes)) refused = true;
            // An empty f element has no end tag, so counting it would leave the depth raised for
            // the rest of the text.
            if (ev.kind == xml::kind::start_tag && local == "f") ++formula_depth;
            continue;
        }
        if (ev.kind == xml::kind::end_tag) {
            if (xml::local_name(ev.name) != "f") continue;
            // With nested f elements the text keeps gathering until the outermost one closes, and
            // the bracket test runs once on the whole.
            if (formula_depth > 1) {
                --formula_depth;
                continue;
            }
            // A '[' names another workbook, however the formula writes it.
            if (formula.find('[') != std::string::npos) refused = true;
            formula.clear();
            formula_depth = 0;
            continue;
        }
        if (!formula_depth) continue;
        // A formula can arrive in several pieces. Text is unescaped, CDATA is taken as it stands
        // and a reference is put back together and decoded, so a '[' is found in whichever form it
        // was written.
        if (ev.kind == xml::kind::text) formula += plain(ev.raw);
        else if (ev.kind == xml::kind::cdata) formula.append(ev.body);
        else if (ev.kind == xml::kind::entity_ref || ev.kind == xml::kind::char_ref)
            formula += xml::unescape_xml("&" + std::string(ev.name) + ";");
    }
    return seen && !refused && !external;
}

bool chart_style_part_keepable(std::string_view rel_type, std::string_view bytes) {
    std::string_view root;
    // The relationship type decides which root element the part must have; any other type is
    // refused outright.
    if (rel_type == rel::chart_color_style) root = "colorStyle";
    else if (rel_type == rel::chart_style) root = "chartStyle";
    else return false;
    // Invalid UTF-8 is refused here, not repaired, as the part is stored with its original bytes.
    if (!xml::is_valid_utf8(bytes) || !is_single_root_xml(bytes) || !prefixes_declared(bytes)) return false;
    auto rel_prefixes = rel_namespace_prefixes(bytes);
    if (!rel_prefixes) return false;
    bool first = true;
    xml::tokenizer tok(bytes);
    xml::event ev;
    for (;;) {
        if (!tok.next(ev)) return false;
        if (ev.kind == xml::kind::end) return true;
        if (!is_tag(ev)) continue;
        if (first && xml::local_name(ev.name) != root) return false;
        first = false;
        if (names_a_part(ev.body, *rel_prefixes)) return false;
    }
}

// Writes a numCache or strCache element for a chart reference from the current cell values. It
// gives nothing when the reference is missing, its sheet is unknown, or the range is a block, runs
// backwards or has too many cells.
std::optional<std::string> rebuild_chart_cache(std::string_view prefix, bool number_cache,
                                               std::optional<std::string_view> format_code,
                                               const std::optional<exchange::ChartRef>& ref,
                                               const ChartCellValues& values) {
    if (!ref || prefix.size() > 64) return std::nullopt;
    // The prefix is written into tags unescaped, so only these characters are let through.
    for (char c : prefix) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '_' && c != '-' && c != '.') return std::nullopt;
    }
    const std::map<std::pair<uint32_t, uint32_t>, ChartCellValue>* cells = nullptr;
    // Sheet names match without regard to ASCII case, and the first match is used.
    for (const auto& [name, map] : values)
        if (lower_ascii(name) == lower_ascii(ref->sheet)) {
            cells = &map;
            break;
        }
    if (!cells) return std::nullopt;
    // A cache is one flat list of points, so the range must be a single row or a single column.
    if (ref->c1 != ref->c2 && ref->r1 != ref->r2) return std::nullopt;
    // Counted wide, so a range running backwards or to the last row cannot
    // wrap to a small count.
    if (ref->r2 < ref->r1 || ref->c2 < ref->c1) return std::nullopt;
    uint64_t count = (uint64_t(ref->r2) - ref->r1 + 1) * (uint64_t(ref->c2) - ref->c1 + 1);
    // This also bounds the loops below, which visit every cell of the range.
    if (count > most_cache_points) return std::nullopt;

    const std::string p = prefix.empty() ? std::string() : std::string(prefix) + ":";
    const std::string_view name = number_cache ? "numCache" : "strCache";
    std::string out;
    out += "<" + p;
    out.append(name) += ">";
    if (number_cache)
        out += "<" + p + "formatCode>" + xml::escape_xml_text(format_code.value_or("General")) + "</" + p +
               "formatCode>";
    // The count covers the whole range, blanks included. For rows 2 to 4 of one column with row 3
    // missing, it is 3 and the points written are idx 0 and 2.
    out += "<" + p + "ptCount val=\"" + std::to_string(count) + "\"/>";
    uint64_t idx = 0;
    // Both loops stop by comparing for equality after the work is done. A test of r <= r2 would
    // never fail if r2 were the largest 32-bit value.
    for (uint32_t r = ref->r1;; ++r) {
        for (uint32_t c = ref->c1;; ++c, ++idx) {
            // Cells are keyed by column first, then row.
            auto it = cells->find({c, r});
            if (it != cells->end()) {
                std::string v;
                if (const double* d = std::get_if<double>(&it->second)) {
                    // An infinity or NaN leaves v empty, and the test below then writes no point
                    // for it.
                    if (std::isfinite(*d)) {
                        // Fixed notation needs up to 309 digits for the largest double and over
                        // 320 characters for the smallest, so 400 holds any value. to_chars adds
                        // no terminator; the end is res.ptr.
                        char buf[400];
                        auto res = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::fixed);
                        v.assign(buf, res.ptr);
                    }
                } else if (!number_cache) {
                    v = xml::escape_xml_text(std::get<std::string>(it->second));
                }
                // A number makes a point in either cache if it is finite. A string makes one in a
                // string cache only, even when empty; in a number cache it leaves a gap.
                bool point = std::holds_alternative<double>(it->second) ? !v.empty() : !number_cache;
                if (point)
                    out += "<" + p + "pt idx=\"" + std::to_string(idx) + "\"><" + p + "v>" + v + "</" + p + "v></" +
                           p + "pt>";
            }
            if (c == ref->c2) break;
        }
        // The break above skips the loop's own ++idx after the last column, so the step to the
        // next row is made here.
        ++idx;
        if (r == ref->r2) break;
    }
    out += "</" + p;
    out.append(name) += ">";
    return out;
}

}  // namespace qiro::xlsx_keep
