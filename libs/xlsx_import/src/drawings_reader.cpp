// The drawings of a sheet. Each drawing part is streamed once per import
// through the anchor rules; every anchor that names a picture or a chart
// becomes one record on the sheet. A media part is read whole under the
// picture limits or left out (never kept cut), and a picture whose header
// claims more pixels than the web view could decode is left out as well.
// A chart part is read and parsed once per import however many anchors
// name it; only the keeping is asked again for each.

#include "xlsx_import/drawings.h"

#include <algorithm>

#include "base/ascii.h"
#include "chart_xml/read_chart.h"
#include "container/base64.h"
#include "import_state/part_ops.h"
#include "xlsx_import/anchor.h"
#include "xlsx_import/colours.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/relationships.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"
#include "zip/limits.h"

namespace qiro::xlsx_import {

namespace {

using open = drawing_reading::open;
using ev_kind = import::part_event::kind;

constexpr double emu_per_px = 9525;

bool is_anchor_name(std::string_view n) {
    return n == "twoCellAnchor" || n == "oneCellAnchor" || n == "absoluteAnchor";
}

open open_of(std::string_view n) {
    if (n == "from") return open::from;
    if (n == "to") return open::to;
    if (n == "col") return open::col;
    if (n == "row") return open::row;
    if (n == "colOff") return open::col_off;
    if (n == "rowOff") return open::row_off;
    if (n == "absoluteAnchor") return open::anchor_abs;
    if (xlsx::is_anchor_kind(n)) return open::anchor_one_or_abs;
    return open::other;
}

double number_or_zero(std::optional<double> v) { return v.value_or(0); }

double attr_number(std::string_view attrs, std::string_view name) {
    return number_or_zero(xlsx::finite_number_attr(attrs, name));
}

std::string_view trim(std::string_view t) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    return t;
}

void on_start(drawing_reading& st, std::string_view n, std::string_view attrs) {
    if (is_anchor_name(n)) {
        st.current = DrawingAnchor{};
        st.current->kind = std::string(n);
        return;
    }
    if (!st.current) return;
    DrawingAnchor& a = *st.current;
    open parent = st.stack.empty() ? open::other : st.stack.back();
    if (n == "ext") {
        if (parent == open::anchor_one_or_abs || parent == open::anchor_abs)
            a.ext = std::array<double, 2>{attr_number(attrs, "cx") / emu_per_px,
                                          attr_number(attrs, "cy") / emu_per_px};
    } else if (n == "pos") {
        if (parent == open::anchor_abs)
            a.pos = {attr_number(attrs, "x") / emu_per_px, attr_number(attrs, "y") / emu_per_px};
    } else if (n == "pic") {
        a.in_picture = true;
    } else if (n == "blip") {
        if (a.in_picture) a.embed_rel = xlsx::attr_value(attrs, "embed");
    } else if (n == "chart") {
        if (auto id = xlsx::attr_value(attrs, "id")) a.chart_rel = std::move(*id);
    } else if (n == "cNvPr") {
        if (a.in_picture && a.name.empty()) {
            a.name = xlsx::attr_value(attrs, "name").value_or("");
            a.descr = xlsx::attr_value(attrs, "descr").value_or("");
        }
    } else if (n == "srcRect") {
        if (xlsx::any_nonzero_int_attr(attrs, {"l", "t", "r", "b"})) a.cropped = true;
    }
}

void on_text(drawing_reading& st, std::string_view text) {
    if (st.stack.size() < 2 || !st.current) return;
    open top = st.stack.back(), under = st.stack[st.stack.size() - 2];
    if (under != open::from && under != open::to) return;
    int field;
    switch (top) {
        case open::col: field = 0; break;
        case open::row: field = 1; break;
        case open::col_off: field = 2; break;
        case open::row_off: field = 3; break;
        default: return;
    }
    double v = number_or_zero(xlsx::parse_number_text(trim(text)));
    if (field >= 2) v /= emu_per_px;
    (under == open::from ? st.current->from : st.current->to)[field] = v;
}

void on_end(drawing_reading& st, std::string_view n) {
    if (!st.stack.empty()) st.stack.pop_back();
    if (!is_anchor_name(n)) return;
    if (st.current && (st.current->chart_rel || st.current->embed_rel)) {
        if (st.on_finished) st.on_finished(*st.current);
        else st.finished.push_back(std::move(*st.current));
    }
    st.current.reset();
}

std::string lower(std::string_view s) { return lower_ascii(s); }

uint32_t be32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}
uint32_t be16(std::string_view b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }
uint32_t le16(std::string_view b, size_t at) { return uint32_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at]); }
uint32_t le32(std::string_view b, size_t at) { return le16(b, at + 2) << 16 | le16(b, at); }

std::optional<std::array<uint64_t, 2>> sides(uint64_t w, uint64_t h) {
    if (w == 0 || h == 0) return std::nullopt;
    return std::array<uint64_t, 2>{w, h};
}

std::optional<std::array<uint64_t, 2>> jpeg_pixels(std::string_view b) {
    // Segments after the start-of-image marker, up to the first frame header.
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (uint8_t(b[i]) != 0xFF) return std::nullopt;
        uint8_t m = uint8_t(b[i + 1]);
        if (m == 0xFF) { ++i; continue; }  // fill byte
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) { i += 2; continue; }  // no length
        if (m == 0xD9 || m == 0xDA) return std::nullopt;  // image data before any frame
        size_t len = be16(b, i + 2);
        if (len < 2) return std::nullopt;
        bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frame) {
            if (len < 7 || i + 9 > b.size()) return std::nullopt;
            return sides(be16(b, i + 7), be16(b, i + 5));
        }
        i += 2 + len;
    }
    return std::nullopt;
}

void note_not_drawn(xlsx::LossReport& report, const PackageSheet& sheet) {
    xlsx::note_loss_at(report, chart_not_drawn, 1, sheet.name);
}

// A chart part read and parsed, or what stopped it.
chart_part_read read_chart_part(const zip::package& pkg, const std::string& path, const chart_parser& parse) {
    chart_part_read out;
    auto index = pkg.find_part(path);
    if (!index) return out;
    const zip::entry& e = pkg.entries()[*index];
    uint64_t limit = std::min(zip::part_size_limit(import::import_limits(), e.name), most_chart_bytes);
    if (e.unpacked > limit) return out;
    auto bytes = pkg.read_part(*index, limit);
    if (!bytes || !xml::is_valid_utf8(*bytes)) return out;
    auto text = std::make_shared<const std::string>(std::move(*bytes));
    out.chart = parse(*text);
    if (!out.chart) return out;
    out.three_d = text->find("3DChart>") != std::string::npos || text->find("3DChart ") != std::string::npos;
    std::set<std::string_view> kinds;
    bool bar_like = false;
    for (const auto& s : out.chart->series) {
        kinds.insert(s.kind);
        bar_like = bar_like || s.kind == "bar" || s.kind == "pie" || s.kind == "donut";
    }
    out.mixing = kinds.size() >= 2 && bar_like;
    out.text = std::move(text);
    return out;
}

void picture_step(const zip::package& pkg, const DrawingAnchor& a, const std::string& drawing,
                  const import::rel_map& rels, PackageSheet& sheet, xlsx::LossReport& report,
                  drawings_state& st) {
    auto rel = rels.find(*a.embed_rel);
    if (rel == rels.end()) return;
    std::string path = import::resolve_part_target(drawing, rel->second);
    std::string low = lower(path);
    auto mime = picture_mime(low);
    if (!mime) return;
    if (st.picture_bytes >= picture_budget) return;
    auto index = pkg.find_part(path);
    if (!index) return;
    const zip::entry& e = pkg.entries()[*index];
    uint64_t limit = std::min({picture_budget - st.picture_bytes,
                               zip::part_size_limit(import::import_limits(), e.name), most_picture_bytes});
    if (e.unpacked > limit) return;
    // Refused whole when the data runs past the limit: a cut picture is no picture.
    auto bytes = pkg.read_part(*index, limit);
    if (!bytes) return;
    // A header that claims more than the web view could decode is a bomb.
    auto px = picture_pixels(*bytes);
    if (!px || (*px)[0] * (*px)[1] > most_picture_pixels) return;
    st.picture_bytes += bytes->size();
    st.used_media.insert(low);
    if (a.cropped) xlsx::note_loss_at(report, picture_cropped, 1, sheet.name);
    AnchorCorners at = place_anchor(a, sheet, picture_default_size);
    exchange::PictureIn pic;
    pic.name = a.name;
    pic.descr = a.descr;
    pic.mime = std::string(*mime);
    pic.data = container::base64_encode(*bytes);
    pic.from = at.from;
    pic.to = at.to;
    sheet.pictures.push_back(std::move(pic));
}

void chart_step(const zip::package& pkg, const DrawingAnchor& a, const std::string& drawing,
                const import::rel_map& rels, PackageSheet& sheet, xlsx::LossReport& report,
                drawings_state& st) {
    auto rel = rels.find(*a.chart_rel);
    if (rel == rels.end()) return;
    std::string path = import::resolve_part_target(drawing, rel->second);
    std::string low = lower(path);
    if (st.kept_parts.count(low)) return;
    if (low.find("chartex") != std::string::npos) return note_not_drawn(report, sheet);
    auto it = st.charts_read.find(low);
    if (it == st.charts_read.end()) it = st.charts_read.emplace(low, read_chart_part(pkg, path, st.parse)).first;
    const chart_part_read& got = it->second;
    if (!got.chart) return note_not_drawn(report, sheet);
    if (got.three_d) xlsx::note_loss_at(report, chart_3d, 1, sheet.name);
    if (got.mixing) xlsx::note_loss_at(report, chart_mixing, 1, sheet.name);
    auto kept = st.capture(st.keep, pkg, path, *got.text, sheet.name);
    AnchorCorners at = place_anchor(a, sheet, chart_default_size);
    exchange::ChartIn chart = *got.chart;
    chart.from = at.from;
    chart.to = at.to;
    chart.kept = kept;
    chart.kept_refused = !kept;
    sheet.charts.push_back(std::move(chart));
}

}  // namespace

void drawing_event(drawing_reading& st, const import::part_event& ev) {
    switch (ev.what) {
        case ev_kind::start: {
            std::string_view n = xml::local_name(ev.name);
            on_start(st, n, ev.attrs);
            st.stack.push_back(open_of(n));
            break;
        }
        case ev_kind::end: on_end(st, ev.name); break;
        case ev_kind::text: on_text(st, ev.text); break;
    }
}

std::optional<std::string_view> picture_mime(std::string_view path) {
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string ext = lower(path.substr(dot + 1));
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "bmp") return "image/bmp";
    return std::nullopt;
}

std::optional<std::array<uint64_t, 2>> picture_pixels(std::string_view b) {
    if (b.size() >= 24 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n" && b.substr(12, 4) == "IHDR")
        return sides(be32(b, 16), be32(b, 20));
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
        return sides(le16(b, 6), le16(b, 8));
    if (b.size() >= 26 && b.substr(0, 2) == "BM") {
        uint32_t header = le32(b, 14);
        if (header == 12) return sides(le16(b, 18), le16(b, 20));
        if (header < 40) return std::nullopt;
        int32_t w = int32_t(le32(b, 18)), h = int32_t(le32(b, 22));  // negative height: top-down
        if (w <= 0 || h == INT32_MIN) return std::nullopt;
        return sides(uint64_t(w), uint64_t(h < 0 ? -h : h));
    }
    if (b.size() >= 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) return jpeg_pixels(b);
    return std::nullopt;
}

std::optional<exchange::ChartIn> parse_chart_xml(std::string_view text) {
    return chart_xml::parse_chart_xml(
        text, [](std::string_view kind, std::string_view value, std::span<const chart_xml::colour_modifier>) {
            return drawing_colour(kind, value);
        });
}

std::optional<uint32_t> capture_charts(KeepState& keep, const zip::package& pkg, std::string_view path,
                                       std::string_view text, std::string_view sheet) {
    return xlsx_keep::capture_charts(keep, pkg, path, text, sheet);
}

void drawings_reader(const zip::package& pkg, const std::string& part, PackageSheet& sheet,
                     xlsx::LossReport& report, drawings_state& st) {
    if (!pkg.find_part(import::rels_part_path(part))) return;
    for (const std::string& drawing : xlsx::rels_with_type(pkg, part, "/drawing")) {
        // A drawing belongs to one sheet; a part named again is not read again.
        if (!st.drawings_read.insert(lower(drawing)).second) continue;
        import::rel_map rels = import::read_rels(pkg, import::rels_part_path(drawing));
        if (!pkg.find_part(drawing)) continue;
        if (rels.empty()) continue;  // no id can be resolved
        // Each anchor is placed as its end tag comes, in document order.
        drawing_reading reading;
        reading.on_finished = [&](const DrawingAnchor& a) {
            if (a.embed_rel) picture_step(pkg, a, drawing, rels, sheet, report, st);
            else chart_step(pkg, a, drawing, rels, sheet, report, st);
        };
        import::read_part_events(pkg, drawing, [&](const import::part_event& ev) { drawing_event(reading, ev); });
    }
}

}  // namespace qiro::xlsx_import
