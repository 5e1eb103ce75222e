// Hyperlinks of a sheet part: one small link record per hyperlink, which
// every cell it covers names under the style key "link". Only targets of a
// few plain forms are taken; a target that would run script is refused.

#include <algorithm>
#include <limits>

#include "xlsx_import/sheet_records.h"
#include "xml/attributes.h"
#include "xlsx_package/attributes.h"

namespace qiro::xlsx_import {

namespace {

using xlsx::attr_value;
using xlsx::char_count;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::optional<xlsx::Rect> link_rect(std::string_view ref) {
    std::string bare;
    bare.reserve(ref.size());
    for (char c : ref)
        if (c != '$') bare += c;
    std::string_view s = bare;
    size_t colon = s.find(':');
    std::string_view a = s.substr(0, colon), b = a;
    if (colon != s.npos) {
        b = s.substr(colon + 1);
        if (b.find(':') != b.npos) return std::nullopt;
    }
    auto p = import::parse_cell_ref(a);
    auto q = import::parse_cell_ref(b);
    if (!p || !q) return std::nullopt;
    return xlsx::Rect{std::min(p->col, q->col), std::min(p->row, q->row), std::max(p->col, q->col),
                      std::max(p->row, q->row)};
}

bool plain_target(std::string_view t) {
    if (t.starts_with("mailto:")) return true;
    if (t.find("://") != t.npos) return true;
    if (t.find(':') == t.npos) return true;
    return t.size() >= 3 && is_ascii_letter(t[0]) && t[1] == ':';
}

}  // namespace

bool is_script_target(std::string_view target) {
    size_t colon = target.find(':');
    if (colon == target.npos) return false;
    // A browser passes over spaces, tabs, line breaks and control characters
    // in a scheme, so they hide nothing here either.
    std::string scheme;
    for (char c : target.substr(0, colon)) {
        if ((unsigned char)c <= 0x20) continue;
        scheme += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return scheme == "javascript" || scheme == "vbscript" || scheme == "data";
}

std::optional<hyperlink_read> link_of_hyperlink(std::string_view attrs, const import::rel_map* rels) {
    enum { ref, loc, id, tooltip };
    static constexpr std::array<std::string_view, 4> names{"ref", "location", "id", "tooltip"};
    auto a = attrs_of(attrs, names);
    if (!a[ref]) return std::nullopt;
    auto at = link_rect(*a[ref]);
    if (!at) return std::nullopt;
    uint64_t cells = (uint64_t(at->c2) - at->c1 + 1) * (uint64_t(at->r2) - at->r1 + 1);
    if (cells > most_link_cells || !within_sheet(std::vector<xlsx::Rect>{*at})) return std::nullopt;

    auto& location = a[loc];
    if (location && location->empty()) location.reset();
    std::optional<std::string> target;
    if (a[id] && rels) {
        auto found = rels->find(*a[id]);
        if (found != rels->end() && !found->second.empty()) target = found->second;
    }

    // The record in its canonical text: its keys in byte order, "loc" before
    // "tip" before "url".
    std::string text, tip;
    if (target) {
        if (is_script_target(*target) || !plain_target(*target)) return std::nullopt;
        std::string url = location ? *target + "#" + *location : *target;
        if (char_count(url) > most_link_chars) return std::nullopt;
        text = "\"url\":" + exchange::json_text::string(url).text();
    } else {
        if (!location || char_count(*location) > most_link_chars) return std::nullopt;
        text = "\"loc\":" + exchange::json_text::string(*location).text();
    }
    if (a[tooltip] && !a[tooltip]->empty()) {
        if (char_count(*a[tooltip]) > most_tip_chars) return std::nullopt;
        tip = "\"tip\":" + exchange::json_text::string(*a[tooltip]).text();
    }
    std::string body = "{";
    if (target) body += tip.empty() ? text : tip + "," + text;
    else body += tip.empty() ? text : text + "," + tip;
    body += "}";
    return hyperlink_read{*at, exchange::json_text::adopt_canonical(std::move(body))};
}

void place_link(PackageSheet& rec, const hyperlink_read& link, uint32_t most, uint32_t& linked, uint32_t& excess) {
    const auto& r = link.at;
    uint64_t cells = (uint64_t(r.c2) - r.c1 + 1) * (uint64_t(r.r2) - r.r1 + 1);
    uint64_t room = linked < most ? most - linked : 0;
    uint64_t placed = std::min(cells, room);
    uint64_t past = uint64_t(excess) + (cells - placed);
    excess = uint32_t(std::min<uint64_t>(past, std::numeric_limits<uint32_t>::max()));
    if (placed == 0) return;
    uint32_t index = uint32_t(rec.links.size());
    rec.links.push_back(link.link);
    uint64_t n = 0;
    for (uint32_t row = r.r1; row <= r.r2 && n < placed; ++row)
        for (uint32_t col = r.c1; col <= r.c2 && n < placed; ++col, ++n)
            rec.cells.push_back(cell_entry{.col = col, .row = row, .link = index});
    linked += uint32_t(placed);
}

}  // namespace qiro::xlsx_import
