// Style keys of one format, in the order of the look's steps: named style,
// protection, quote prefix, font, fill, border, alignment, number format.

#include "xlsx_import/looks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "xlsx_import/number_formats.h"
#include "xlsx_package/typed_attributes.h"

namespace qiro::xlsx_import {

namespace {

using exchange::json_text;

bool is_normal(std::string_view name) {
    static constexpr std::string_view normal = "normal";
    if (name.size() != normal.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
        if (c != normal[i]) return false;
    }
    return true;
}

bool known_line(std::string_view s) {
    static constexpr std::string_view lines[] = {
        "thin", "hair", "thick", "medium", "dashed", "dotted", "double", "dashDot", "dashDotDot",
        "mediumDashed", "slantDashDot", "mediumDashDot", "mediumDashDotDot"};
    return std::find(std::begin(lines), std::end(lines), s) != std::end(lines);
}

// Builds the members of one part of a look into `out`.
struct part_builder {
    const Styles& styles;
    const ColourTables& tables;
    bool differential;
    part_look& out;

    void put(const char* key, const json_text& value) {
        std::string text;
        text.reserve(std::strlen(key) + 3 + value.text().size());
        text += '"';
        text += key;
        text += "\":";
        text += value.text();
        out.members.push_back({key, std::move(text)});
    }
    void flag(const char* key) { put(key, json_text::boolean(true)); }

    void colour_key(const char* key, const std::optional<ColourRef>& ref) {
        if (!ref) return;
        auto got = resolve_colour(*ref, tables);
        if (got.is_missing()) out.fill_loss = true;
        else if (got.is_colour()) put(key, json_text::string(got.text));
    }

    void font(const StyleFont& f) {
        if (f.vert_align == "subscript") put("script", json_text::string("sub"));
        else if (f.vert_align == "superscript") put("script", json_text::string("super"));
        if (f.bold) flag("b");
        if (f.italic) flag("i");
        if (f.underline) flag("u");
        if (f.strike) flag("s");
        if (f.colour) {
            auto got = resolve_colour(*f.colour, tables);
            if (got.is_missing()) out.colour_loss = true;
            else if (got.is_colour() && (differential || got.text != "#000000")) put("color", json_text::string(got.text));
        }
        if (differential) return;
        const StyleFont& first = styles.fonts.front();
        if (!f.name.empty() && f.name != first.name) put("font", json_text::string(f.name));
        if (!f.size.empty() && f.size != first.size)
            if (auto size = xlsx::parse_number_text(f.size)) put("size", json_text::number(*size));
    }

    void gradient(const StyleFill& fill) {
        const auto& g = fill.gradient;
        // More stops than the page draws would vanish there without a word:
        // dropped here, and counted with the other lost fills.
        if (!g || g->stops.size() < 2 || g->stops.size() > most_drawn_stops) {
            out.fill_loss = true;
            return;
        }
        std::vector<json_text> stops;
        for (const auto& s : g->stops) {
            auto got = s.colour ? resolve_colour(*s.colour, tables) : resolved_colour{};
            if (!got.is_colour()) {
                out.fill_loss = true;
                return;
            }
            stops.push_back(json_text::array_of({json_text::number(std::clamp(s.position, 0.0, 1.0)),
                                                 json_text::string(got.text)}));
        }
        json_text base = stops.front().elements()[1];
        style_members grad{{"kind", json_text::string(g->kind)}};
        if (g->kind == "linear") {
            grad.emplace_back("degree", json_text::number(std::clamp(g->degree, 0.0, 360.0)));
        } else {
            // The page takes box values within 0..1 only; held there as the degree is.
            auto unit = [](double v) { return json_text::number(std::clamp(v, 0.0, 1.0)); };
            grad.emplace_back("box", json_text::array_of({unit(g->left), unit(g->right), unit(g->top), unit(g->bottom)}));
        }
        grad.emplace_back("stops", json_text::array_of(stops));
        grad.emplace_back("base", base);
        put("fill", base);
        put("grad", json_text::object_of(std::move(grad)));
    }

    void fill(const StyleFill& f) {
        const std::string& p = f.pattern;
        if (p.empty()) {
            if (differential) colour_key("fill", f.fg);
        } else if (p == "none" || p == "gray125") {
        } else if (p == "solid") {
            colour_key("fill", f.fg);
        } else if (p == "gradient") {
            gradient(f);
        } else if (differential) {
            out.fill_loss = true;
        } else {
            put("pattern", json_text::string(p));
            colour_key("fill", f.fg);
            colour_key("fillbg", f.bg);
        }
    }

    std::string side_text(const BorderSide& side) {
        std::string text = side.style;
        if (!known_line(text)) {
            text = "thin";
            out.border_loss = true;
        }
        if (side.colour) {
            auto got = resolve_colour(*side.colour, tables);
            if (got.is_missing()) out.colour_loss = true;
            else if (got.is_colour() && got.text != "#000000") text += ":" + got.text;
        }
        return text;
    }

    void border(const StyleBorder& b) {
        out.border_loss = b.other_sides;
        style_members sides;
        static constexpr const char* names[4] = {"t", "r", "b", "l"};
        for (int i = 0; i < 4; ++i)
            if (b.sides[i]) sides.emplace_back(names[i], json_text::string(side_text(*b.sides[i])));
        if (b.sides[4]) {
            sides.emplace_back("d", json_text::string(side_text(*b.sides[4])));
            const char* dir = b.diagonal_up && !b.diagonal_down ? "u" : b.diagonal_down && !b.diagonal_up ? "d" : "ud";
            sides.emplace_back("dir", json_text::string(dir));
        }
        if (!sides.empty()) put("borders", json_text::object_of(std::move(sides)));
    }

    void alignment(const CellXf& xf) {
        const std::string& h = xf.horizontal;
        if (h == "left" || h == "center" || h == "right") put("align", json_text::string(h));
        else if (!h.empty() && h != "general") put("halign", json_text::string(h));
        const std::string& v = xf.vertical;
        if (v == "top") put("valign", json_text::string("top"));
        else if (v == "center") put("valign", json_text::string("middle"));
        else if (v == "justify" || v == "distributed") put("valign", json_text::string(v));
        if (xf.wrap) flag("wrap");
        if (xf.indent > 0) put("indent", json_text::integer(xf.indent));
        if (xf.rotation) put("rot", json_text::integer(*xf.rotation));
        if (xf.shrink) flag("shrink");
        if (xf.reading_order) put("rtl", json_text::integer(*xf.reading_order));
    }

    void number_format(uint32_t id) {
        style_members keys;
        number_format_keys(styles.num_fmts, id, keys);
        for (const auto& [key, value] : keys) put(key.c_str(), value);
    }
};

// The part of entry i of `list`, worked out on first use when `cached`.
template <class T, class F>
const part_look& part_of(std::vector<std::optional<part_look>>& cache, bool cached, size_t i, part_look& scratch,
                         F build) {
    if (!cached) {
        scratch = {};
        build(scratch);
        return scratch;
    }
    if (cache.size() <= i) cache.resize(i + 1);
    if (!cache[i]) {
        cache[i].emplace();
        build(*cache[i]);
    }
    return *cache[i];
}

Look build_look(const Styles& styles, const ColourTables& tables, const CellXf& xf, bool differential,
                PartLooks& parts) {
    Look look;
    if (!differential) {
        if (!parts.style_of_xf) {
            parts.style_of_xf.emplace();
            for (size_t i = 0; i < styles.cell_styles.size(); ++i) parts.style_of_xf->try_emplace(styles.cell_styles[i].xf_id, i);
        }
        if (auto it = parts.style_of_xf->find(xf.xf_id); it != parts.style_of_xf->end()) {
            const auto& e = styles.cell_styles[it->second];
            if (e.builtin_id != 0u && !is_normal(e.name)) look.style_name = e.name;
        }
    }
    // Parts of a differential format differ from the same parts of a cell
    // format (black, fonts and sizes, fills without a pattern): not shared.
    const bool cached = !differential;
    part_look own, font_scratch, fill_scratch, border_scratch;
    part_builder mine{styles, tables, differential, own};
    if (xf.unlocked) mine.flag("unlocked");
    if (xf.hidden) mine.flag("hideformula");
    if (!differential && xf.quote_prefix) mine.flag("qp");
    std::array<const part_look*, 6> used{};
    size_t used_count = 0;
    used[used_count++] = &own;
    if (xf.font_id < styles.fonts.size())
        used[used_count++] = (&part_of<StyleFont>(parts.fonts, cached, xf.font_id, font_scratch, [&](part_look& out) {
            part_builder{styles, tables, differential, out}.font(styles.fonts[xf.font_id]);
        }));
    if (xf.fill_id < styles.fills.size())
        used[used_count++] = (&part_of<StyleFill>(parts.fills, cached, xf.fill_id, fill_scratch, [&](part_look& out) {
            part_builder{styles, tables, differential, out}.fill(styles.fills[xf.fill_id]);
        }));
    if (xf.border_id < styles.borders.size())
        used[used_count++] = (&part_of<StyleBorder>(parts.borders, cached, xf.border_id, border_scratch, [&](part_look& out) {
            part_builder{styles, tables, differential, out}.border(styles.borders[xf.border_id]);
        }));
    if (!xf.horizontal.empty() || !xf.vertical.empty() || xf.wrap || xf.indent || xf.rotation || xf.shrink ||
        xf.reading_order) {
        std::string key = xf.horizontal;
        key += '\0';
        key += xf.vertical;
        key += '\0';
        key += char(xf.wrap) + 2 * char(xf.shrink);
        key += std::to_string(xf.indent) + ',' + std::to_string(xf.rotation.value_or(0)) + ',' +
               std::to_string(xf.reading_order.value_or(0));
        auto align = parts.alignments.find(key);
        if (align == parts.alignments.end()) {
            align = parts.alignments.emplace(std::move(key), part_look{}).first;
            part_builder{styles, tables, differential, align->second}.alignment(xf);
        }
        used[used_count++] = &align->second;
    }
    auto fmt = parts.num_fmts.find(xf.num_fmt_id);
    if (fmt == parts.num_fmts.end()) {
        fmt = parts.num_fmts.emplace(xf.num_fmt_id, part_look{}).first;
        part_builder{styles, tables, differential, fmt->second}.number_format(xf.num_fmt_id);
    }
    used[used_count++] = &fmt->second;

    std::vector<const look_member*> members;
    members.reserve(40);
    size_t bytes = 2;
    for (size_t u = 0; u < used_count; ++u) {
        const part_look* p = used[u];
        look.border_loss = look.border_loss || p->border_loss;
        look.fill_loss = look.fill_loss || p->fill_loss;
        look.colour_loss = look.colour_loss || p->colour_loss;
        for (const auto& m : p->members) {
            members.push_back(&m);
            bytes += m.text.size() + 1;
        }
    }
    // The parts' keys never meet, so sorting them gives the canonical text.
    std::sort(members.begin(), members.end(), [](const look_member* a, const look_member* b) { return a->key < b->key; });
    std::string text;
    text.reserve(bytes);
    text += '{';
    for (size_t i = 0; i < members.size(); ++i) {
        if (i) text += ',';
        text += members[i]->text;
    }
    text += '}';
    look.keys = json_text::adopt_canonical(std::move(text));
    return look;
}

}  // namespace

Look look_of_format(const Styles& styles, const ColourTables& tables, const CellXf& xf, bool differential) {
    PartLooks parts;
    return build_look(styles, tables, xf, differential, parts);
}

Look look_of_format(const Styles& styles, const ColourTables& tables, const CellXf& xf, bool differential,
                    PartLooks& parts) {
    return build_look(styles, tables, xf, differential, parts);
}

Look look_at(const Styles& styles, const ColourTables& tables, size_t n) {
    if (n < styles.cell_xfs.size()) return look_of_format(styles, tables, styles.cell_xfs[n], false);
    Look look = look_of_format(styles, tables, CellXf{}, false);
    look.keys = json_text::object();
    look.style_name.reset();
    look.losses.clear();
    return look;
}

void report_look_losses(xlsx::LossReport& report, std::string_view sheet, const Look& look, uint32_t uses) {
    if (look.border_loss) xlsx::note_loss_at(report, border_loss_text, uses, sheet);
    if (look.fill_loss) xlsx::note_loss_at(report, fill_loss_text, uses, sheet);
    if (look.colour_loss) xlsx::note_loss_at(report, colour_loss_text, uses, sheet);
    for (const auto& what : look.losses) xlsx::note_loss_at(report, what, uses, sheet);
}

const Look& cache_look(LookCache& cache, size_t index, const Styles& styles, const ColourTables& tables) {
    if (index >= styles.cell_xfs.size()) {
        if (!cache.past_end) cache.past_end = look_at(styles, tables, index);
        return *cache.past_end;
    }
    if (cache.looks.size() < styles.cell_xfs.size()) cache.looks.resize(styles.cell_xfs.size());
    auto& slot = cache.looks[index];
    if (!slot) slot = build_look(styles, tables, styles.cell_xfs[index], false, cache.parts);
    return *slot;
}

}  // namespace qiro::xlsx_import
