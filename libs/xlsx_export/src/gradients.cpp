/*
 * Carries gradient fills through a writer that is handed solid colours only. While formats are
 * built, apply_gradient checks a style's gradient and gives the format a placeholder background
 * colour that stands for it. Once the package is saved, the fill holding that colour in
 * xl/styles.xml is replaced by gradient XML, either by swap_gradient_fills over the whole package
 * or by swap_gradient_text inside another pass. The link between the two halves is a table kept
 * per thread, so reset, format building and swap must run on one thread in that order.
 */
#include "xlsx_export/gradients.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>

#include "container/zip_writer.h"
#include "package_entries.h"
#include "xlsx_export/patch_pass.h"
#include "xlsx_export/workbook_patches.h"
#include "zip/package.h"
#include "zip/zip_end.h"

namespace qiro::xlsx_export {

using exchange::json_text;

namespace {

// The entries pair a placeholder with its gradient in the order they were handed out. The used set
// holds colours that must not be handed out, both those given at reset and those given out since.
struct registry {
    gradient_table entries;
    std::set<uint32_t> used;
};

// Exports on different threads do not mix their colours, but a table filled on one thread looks
// empty from another.
registry& table() {
    thread_local registry r;
    return r;
}

std::optional<double> number_in(const std::optional<json_text>& v, double lo, double hi) {
    if (!v || v->type() != json_text::kind::number) return std::nullopt;
    double d = *v->as_number();
    // Both bounds are allowed. Written as a negated test so that NaN, which fails both
    // comparisons, is refused too.
    if (!(d >= lo && d <= hi)) return std::nullopt;
    return d;
}

bool is_hex_colour_text(const json_text& v) {
    if (v.type() != json_text::kind::string) return false;
    std::string t = *v.as_string();
    // Checking the length first keeps the loop below in bounds and leaves just the form "#1A2B3C",
    // with no short form and no alpha.
    if (t.size() != 7 || t[0] != '#') return false;
    for (size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string number_text(const std::optional<json_text>& v) {
    double d = v && v->type() == json_text::kind::number ? *v->as_number() : 0;
    // Missing, non-number and non-finite values become 0, so the XML never gets "inf" or "nan".
    return shortest_plain_decimal(std::isfinite(d) ? d : 0);
}

std::string colour_digits(uint32_t c) {
    // Six digits and the terminator fit because the mask cuts the value to 24 bits: 0x1FF00AA
    // prints as "FF00AA".
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", c & 0xFFFFFF);
    return buf;
}

}  // namespace

// Call before the formats of a workbook are built; otherwise gradients of the previous one stay in
// the table and take up places.
void reset_gradient_placeholders(std::set<uint32_t> used) {
    registry& r = table();
    r.entries.clear();
    r.used = std::move(used);
}

std::optional<uint32_t> gradient_placeholder_colour(const json_text& grad) {
    registry& r = table();
    // Equal gradients share one colour. The search comes before the limit test, so a gradient
    // already known still gets its colour when the table is full.
    for (const auto& [colour, spec] : r.entries)
        if (spec == grad) return colour;
    if (r.entries.size() >= most_gradients) return std::nullopt;
    // The start moves on with the table size and then steps over taken colours. If the first
    // colour is in use, the first gradient gets first + 1; the second starts at first + 1, finds
    // it taken and gets first + 2.
    uint32_t colour = first_placeholder_colour + static_cast<uint32_t>(r.entries.size());
    while (r.used.count(colour)) ++colour;
    r.used.insert(colour);
    r.entries.emplace_back(colour, grad);
    return colour;
}

gradient_table gradient_placeholders() { return table().entries; }

bool usable_gradient(const json_text& style, const json_text& grad) {
    auto stops = grad.member("stops");
    if (!stops || stops->type() != json_text::kind::array) return false;
    std::vector<json_text> list = stops->elements();
    // Two stops are the least that make a gradient. Positions run from 0 to 1, and a single bad
    // stop refuses the whole gradient.
    if (list.size() < 2 || list.size() > 16) return false;
    for (const json_text& stop : list) {
        if (stop.type() != json_text::kind::array) return false;
        std::vector<json_text> pair = stop.elements();
        if (pair.size() != 2 || !number_in(pair[0], 0, 1) || !is_hex_colour_text(pair[1])) return false;
    }
    auto kind = grad.member("kind");
    if (!kind || kind->type() != json_text::kind::string) return false;
    std::string k = *kind->as_string();
    if (k == "linear") {
        if (!number_in(grad.member("degree"), 0, 360)) return false;
    } else if (k == "path") {
        auto box = grad.member("box");
        if (!box || box->type() != json_text::kind::array) return false;
        std::vector<json_text> sides = box->elements();
        if (sides.size() != 4) return false;
        for (const json_text& s : sides)
            if (!number_in(s, 0, 1)) return false;
    } else {
        return false;
    }
    // The gradient counts only while its base equals the style's own fill, letter case aside:
    // "#FF8800" matches "#ff8800", but a style whose fill has since changed keeps the solid
    // colour.
    auto base = grad.member("base");
    auto fill = style.member("fill");
    if (!base || base->type() != json_text::kind::string || !fill ||
        fill->type() != json_text::kind::string)
        return false;
    return same_ignoring_ascii_case(*base->as_string(), *fill->as_string());
}

void apply_gradient(lxw_format* f, const json_text& style) {
    auto grad = style.member("grad");
    if (!grad || !usable_gradient(style, *grad)) return;
    // With the table full the format is left as it is. A later call that sets the background would
    // overwrite the placeholder and lose the gradient.
    if (auto colour = gradient_placeholder_colour(*grad)) format_set_bg_color(f, *colour);
}

std::string gradient_fill_text(const json_text& grad) {
    std::string out = "<fill><gradientFill";
    auto kind = grad.member("kind");
    if (kind && kind->as_string() == "path") {
        std::vector<json_text> box;
        if (auto b = grad.member("box"); b && b->type() == json_text::kind::array) box = b->elements();
        // Pads a short box so the four reads below stay in bounds. The order in the box is left,
        // right, top, bottom.
        box.resize(4);
        out += " type=\"path\" left=\"" + number_text(box[0]) + "\" right=\"" + number_text(box[1]) +
               "\" top=\"" + number_text(box[2]) + "\" bottom=\"" + number_text(box[3]) + "\"";
    } else {
        out += " degree=\"" + number_text(grad.member("degree")) + "\"";
    }
    out += ">";
    if (auto stops = grad.member("stops"); stops && stops->type() == json_text::kind::array) {
        for (const json_text& stop : stops->elements()) {
            std::vector<json_text> pair = stop.elements();
            pair.resize(2);
            uint32_t colour = 0;
            // The check guarantees six hex digits, so stoul cannot throw; other text leaves the
            // stop black.
            if (is_hex_colour_text(pair[1]))
                colour = static_cast<uint32_t>(std::stoul(pair[1].as_string()->substr(1), nullptr, 16));
            out += "<stop position=\"" + number_text(pair[0]) + "\"><color rgb=\"FF" +
                   colour_digits(colour) + "\"/></stop>";
        }
    }
    return out + "</gradientFill></fill>";
}

void swap_gradient_text(std::string& styles, const gradient_table& table) {
    for (const auto& [colour, grad] : table) {
        std::string needle = "rgb=\"FF" + colour_digits(colour) + "\"";
        std::string fill = gradient_fill_text(grad);
        size_t from = 0;
        for (;;) {
            size_t at = styles.find(needle, from);
            if (at == std::string::npos) break;
            // Widens the hit from the colour attribute to the whole fill element around it, since
            // the pattern fill is replaced and not just its colour.
            size_t open = styles.rfind("<fill>", at);
            size_t close = styles.find("</fill>", at);
            if (open == std::string::npos || close == std::string::npos) break;
            close += 7;
            styles.replace(open, close - open, fill);
            // Goes on behind the inserted text. A gradient stop may have the same colour as the
            // placeholder, and searching it again would never end.
            from = open + fill.size();
        }
    }
}

result<std::vector<uint8_t>> swap_gradient_fills(std::span<const uint8_t> bytes) {
    gradient_table gradients = gradient_placeholders();
    // Without gradients the package is handed back byte for byte, with no unzip and no check.
    if (gradients.empty()) return std::vector<uint8_t>(bytes.begin(), bytes.end());
    if (auto end = zip::check_zip_end_bytes(bytes); !end) return fail(io_error_text(end.error().message));
    auto opened = zip::package::open_bytes(bytes);
    if (!opened) return fail(zip_error_text(opened.error()));
    const zip::package& pkg = *opened;
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + 4096);
    container::memory_sink sink(out);
    container::zip_writer zip(sink);
    for (size_t i = 0; i < pkg.entries().size(); ++i) {
        const zip::entry& e = pkg.entries()[i];
        if (e.name != "xl/styles.xml") {
            if (auto s = copy_entry_raw(zip, bytes, e); !s) return fail(s.message());
            continue;
        }
        auto text = read_entry_text(bytes, pkg, i);
        if (!text) return fail(text.message());
        std::string part = std::move(text).value();
        swap_gradient_text(part, gradients);
        if (auto s = zip.add_deflated(e.name, part); !s) return fail(io_error_text(s.message()));
    }
    if (auto s = zip.finish(); !s) return fail(io_error_text(s.message()));
    return out;
}

}  // namespace qiro::xlsx_export
