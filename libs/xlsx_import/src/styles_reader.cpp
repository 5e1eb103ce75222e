// The styles part in one pass over its events: one step per element, the
// open font, fill, border and format held until their end tags.

#include "xlsx_import/styles.h"

#include <cmath>

#include "xlsx_package/typed_attributes.h"
#include "xml/attributes.h"

namespace qiro::xlsx_import {

namespace {

using kind = import::part_event::kind;
using xlsx::is_true_text;

// Gives nothing when the tag lacks the attribute, which lets callers tell a missing attribute from
// an empty one.
std::optional<std::string> attr(const import::part_event& ev, std::string_view name) {
    return xml::attr_value(ev.attrs, name);
}

bool true_attr(const import::part_event& ev, std::string_view name) {
    auto v = attr(ev, name);
    return v && is_true_text(*v);
}

// A missing attribute and one that can't be read as a number both give 0, so the caller can't tell
// either from a written 0.
uint64_t index_attr(const import::part_event& ev, std::string_view name) {
    auto v = attr(ev, name);
    return v ? xlsx::parse_u64_text(*v).value_or(0) : 0;
}

double double_attr(const import::part_event& ev, std::string_view name) {
    auto v = attr(ev, name);
    return v ? xlsx::parse_number_text(*v).value_or(0) : 0;
}

// The first `most` characters (Unicode scalar values) of UTF-8 text.
std::string first_chars(std::string text, size_t most) {
    // Counts the bytes that begin a character and cuts at the first one past the limit, so a
    // sequence is not split. For "aéb" with a limit of 2, "a" at byte 0 and "é" at byte 1 are
    // counted, byte 2 is skipped as a continuation, and "b" at byte 3 meets the limit, leaving 3
    // bytes.
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == most) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// Empty text counts as blank too, which start_element relies on to pass over cell styles without a
// name.
bool blank(std::string_view t) {
    for (char c : t)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

// Each attribute of a tag once, in one pass: its local name and its value
// (unescaped only when it holds a reference); the first of a name counts.
template <size_t N, class F>
void read_attrs(std::string_view attrs, const std::string_view (&names)[N], F take) {
    // Each name has one bit in the 32-bit mask of names already seen, so a longer list would shift
    // past its end.
    static_assert(N <= 32);
    uint32_t seen = 0;
    xml::attribute_cursor cursor(attrs);
    xml::attribute a;
    while (cursor.next(a)) {
        std::string_view local = xml::local_name(a.name);
        for (size_t i = 0; i < N; ++i) {
            if (local != names[i] || (seen & (1u << i))) continue;
            seen |= 1u << i;
            if (a.value.find('&') == std::string_view::npos) {
                take(i, a.value);
            } else {
                // The unescaped text lives only for the call, and the other branch passes a view
                // into the tag, so take must copy what it wants to keep.
                std::string plain = import::unescape_xml(a.value);
                take(i, std::string_view(plain));
            }
            break;
        }
    }
}

// Numbers a border's sides for use as an index into StyleBorder::sides. The start and end names
// share the slots of left and right. 5 stands for inner lines, which have no slot of their own, so
// callers test for less than 5 before indexing; -1 is any other element.
int side_number(std::string_view n) {
    if (n == "top") return 0;
    if (n == "right" || n == "end") return 1;
    if (n == "bottom") return 2;
    if (n == "left" || n == "start") return 3;
    if (n == "diagonal") return 4;
    if (n == "vertical" || n == "horizontal") return 5;
    return -1;
}

// Adds the item unless the list is full. When full, the item is dropped and past_limit is set,
// which read_styles_part later turns into a reported loss. The result tells the caller whether the
// index it took beforehand now belongs to the item.
template <class T>
bool append_bounded(std::vector<T>& list, T&& item, Styles& s) {
    if (list.size() >= most_style_entries) {
        s.past_limit = true;
        return false;
    }
    list.push_back(std::move(item));
    return true;
}

// Handles one start tag. Elements such as font and fill occur both in the part's main lists and
// inside a dxf, so the container or an open dxf decides whether they count. What is opened here
// waits in the reading state for its children and is stored by end_element.
void start_element(styles_reading& r, const import::part_event& ev) {
    Styles& s = r.styles;
    std::string_view n = xml::local_name(ev.name);
    if (n == "numFmts" || n == "fonts" || n == "fills" || n == "borders" || n == "cellStyleXfs" ||
        n == "cellXfs" || n == "cellStyles" || n == "dxfs") {
        // The name stays in place after the container's end tag, until another container starts;
        // only the two xf flags are cleared by end_element.
        r.container = n;
        r.in_cell_xfs = n == "cellXfs";
        r.in_style_xfs = n == "cellStyleXfs";
        // Room for the formats the part announces, within what Excel allows.
        if (r.in_cell_xfs)
            if (auto count = attr(ev, "count")) s.cell_xfs.reserve(std::min<uint64_t>(xlsx::parse_u64_text(*count).value_or(0), 65536));
    } else if (n == "numFmt") {
        auto id_text = attr(ev, "numFmtId");
        auto id = id_text ? xlsx::parse_u32_text(*id_text) : std::nullopt;
        auto code = attr(ev, "formatCode");
        if (!id || !code) return;
        if (r.container != "numFmts" && !r.dxf) return;
        // The limit holds back new ids only: an id already in the map can still have its code
        // replaced when the map is full.
        if (s.num_fmts.size() >= most_style_entries && !s.num_fmts.count(*id)) {
            s.past_limit = true;
            return;
        }
        s.num_fmts[*id] = std::move(*code);
        // Inside a dxf the code goes into the same map as the others, and the dxf keeps just the
        // id.
        if (r.container != "numFmts" && r.dxf) r.dxf->num_fmt_id = *id;
    } else if (n == "font") {
        if (r.container == "fonts" || r.dxf) r.font = StyleFont{};
    } else if (r.font && (n == "b" || n == "i" || n == "strike")) {
        bool on = xml::val_flag(ev.attrs);
        (n == "b" ? r.font->bold : n == "i" ? r.font->italic : r.font->strike) = on;
    } else if (r.font && n == "u") {
        auto v = attr(ev, "val");
        // A u element without val means underlined; only a val that reads as none turns it off.
        r.font->underline = !(v && xlsx::is_none_text(*v));
    } else if (r.font && n == "sz") {
        r.font->size = attr(ev, "val").value_or("");
    } else if (r.font && n == "name") {
        r.font->name = attr(ev, "val").value_or("");
    } else if (r.font && n == "vertAlign") {
        auto v = attr(ev, "val").value_or("");
        // Values other than the two known ones, baseline among them, become empty text.
        r.font->vert_align = v == "subscript" || v == "superscript" ? v : "";
    } else if (n == "color") {
        // The same element colours a font, a gradient stop or a border side, so it goes to
        // whichever is open, the font first.
        if (r.font) {
            r.font->colour = read_colour(ev.attrs);
        } else if (r.in_stop && r.fill && r.fill->gradient && !r.fill->gradient->stops.empty()) {
            // in_stop is set only after a stop was really added, so the colour of a stop beyond
            // the limit is dropped and can't overwrite the last one kept.
            r.fill->gradient->stops.back().colour = read_colour(ev.attrs);
        } else if (r.in_side && r.border && r.side < 5 && r.border->sides[r.side]) {
            r.border->sides[r.side]->colour = read_colour(ev.attrs);
        }
    } else if (n == "fill") {
        if (r.container == "fills" || r.dxf) r.fill = StyleFill{};
    } else if (r.fill && n == "patternFill") {
        r.fill->pattern = attr(ev, "patternType").value_or("");
    } else if (r.fill && n == "fgColor") {
        // In a dxf a solid fill carries its visible colour in bgColor, the reverse of a cell fill.
        // So fgColor is passed over there and bgColor is stored as fg, which lets users of
        // StyleFill look in one place for both.
        if (!r.dxf) r.fill->fg = read_colour(ev.attrs);
    } else if (r.fill && n == "bgColor") {
        (r.dxf ? r.fill->fg : r.fill->bg) = read_colour(ev.attrs);
    } else if (r.fill && n == "gradientFill") {
        r.fill->pattern = "gradient";
        StyleGradient g;
        // A missing type, or any other than path, counts as linear.
        g.kind = attr(ev, "type") == "path" ? "path" : "linear";
        g.degree = double_attr(ev, "degree");
        g.left = double_attr(ev, "left");
        g.right = double_attr(ev, "right");
        g.top = double_attr(ev, "top");
        g.bottom = double_attr(ev, "bottom");
        r.fill->gradient = std::move(g);
    } else if (n == "stop") {
        if (r.fill && r.fill->gradient && r.fill->gradient->stops.size() < most_gradient_stops) {
            // The stop starts without a colour; a color element inside it fills that in.
            r.fill->gradient->stops.push_back({double_attr(ev, "position"), std::nullopt});
            r.in_stop = true;
        }
    } else if (n == "border") {
        if (r.container == "borders" || r.dxf) {
            r.border = StyleBorder{};
            r.border->diagonal_up = true_attr(ev, "diagonalUp");
            r.border->diagonal_down = true_attr(ev, "diagonalDown");
        }
    } else if (int side = r.border ? side_number(n) : -1; side >= 0) {
        // Cleared before the early returns, so that a color under a side without a style is not
        // given to the side read before it.
        r.in_side = false;
        auto style = attr(ev, "style");
        if (!style || *style == "none") return;
        if (side == 5) {
            // Inner lines are only noted as present; their style and colour are not kept.
            r.border->other_sides = true;
            return;
        }
        r.border->sides[side] = BorderSide{std::move(*style), std::nullopt};
        r.in_side = true;
        r.side = side;
    } else if (n == "xf") {
        // Taken only inside the two xf lists, whose flags also tell end_element which list gets
        // the entry.
        if (!r.in_cell_xfs && !r.in_style_xfs) return;
        CellXf xf;
        static constexpr std::string_view names[] = {"xfId", "numFmtId", "fontId", "fillId", "borderId", "quotePrefix"};
        read_attrs(ev.attrs, names, [&](size_t i, std::string_view v) {
            switch (i) {
                case 0: xf.xf_id = xlsx::parse_u64_text(v).value_or(0); break;
                case 1: xf.num_fmt_id = xlsx::parse_u32_text(v).value_or(0); break;
                case 2: xf.font_id = xlsx::parse_u64_text(v).value_or(0); break;
                case 3: xf.fill_id = xlsx::parse_u64_text(v).value_or(0); break;
                case 4: xf.border_id = xlsx::parse_u64_text(v).value_or(0); break;
                case 5: xf.quote_prefix = is_true_text(v); break;
            }
        });
        // Held rather than stored, because alignment and protection arrive as child elements and
        // change it before the end tag.
        r.xf = std::move(xf);
    } else if (r.xf && n == "alignment") {
        CellXf& xf = *r.xf;
        static constexpr std::string_view names[] = {"horizontal", "vertical", "wrapText", "shrinkToFit",
                                                     "indent", "textRotation", "readingOrder"};
        // An alignment element sets these four afresh, so an attribute it leaves out means the
        // default.
        xf.horizontal.clear();
        xf.vertical.clear();
        xf.wrap = xf.shrink = false;
        read_attrs(ev.attrs, names, [&](size_t i, std::string_view v) {
            switch (i) {
                case 0: xf.horizontal = v; break;
                case 1: xf.vertical = v; break;
                case 2: xf.wrap = is_true_text(v); break;
                case 3: xf.shrink = is_true_text(v); break;
                // Indents above 250 are cut to it, so 300 becomes 250, and unreadable text gives
                // 0.
                case 4: xf.indent = std::min<uint32_t>(xlsx::parse_u32_text(v).value_or(0), 250); break;
                case 5:
                    // Accepts 1 to 180 and 255. A 0 is the same as no rotation and leaves the
                    // field alone, as does a value out of range such as 200.
                    if (auto rot = xlsx::parse_u32_text(v); rot && *rot != 0 && (*rot == 255 || *rot <= 180))
                        xf.rotation = rot;
                    break;
                case 6:
                    // Only an explicit direction is stored; 0 and other values leave the field as
                    // it is.
                    if (auto ro = xlsx::parse_u32_text(v); ro && (*ro == 1 || *ro == 2)) xf.reading_order = ro;
                    break;
            }
        });
    } else if (r.xf && n == "protection") {
        auto locked = attr(ev, "locked");
        // Cells are locked by default, so a missing attribute must read as locked; only an
        // explicit false unlocks.
        r.xf->unlocked = locked && xlsx::is_false_text(*locked);
        r.xf->hidden = true_attr(ev, "hidden");
    } else if (n == "rgbColor") {
        // Colours are looked up by position, so an entry without rgb is still pushed to keep later
        // ones in place. Those past the limit are dropped without setting past_limit.
        if (s.palette_colours.size() < most_palette_colours) s.palette_colours.push_back(palette_entry(attr(ev, "rgb")));
    } else if (n == "cellStyle") {
        if (r.container != "cellStyles" || s.cell_styles.size() >= most_cell_styles) return;
        CellStyleEntry e;
        // Cut before the blank test, so a name whose first 255 characters are all white space is
        // passed over as well.
        e.name = first_chars(attr(ev, "name").value_or(""), 255);
        if (blank(e.name)) return;
        e.xf_id = index_attr(ev, "xfId");
        if (auto v = attr(ev, "builtinId")) e.builtin_id = xlsx::parse_u32_text(*v);
        e.hidden = true_attr(ev, "hidden");
        e.custom_builtin = true_attr(ev, "customBuiltin");
        s.cell_styles.push_back(std::move(e));
    } else if (n == "dxf") {
        if (r.container != "dxfs") return;
        CellXf d;
        // A dxf states only what it changes. no_index marks the parts it does not mention, since 0
        // would point at the first font, fill or border.
        d.font_id = d.fill_id = d.border_id = no_index;
        r.dxf = std::move(d);
    }
}

// Handles one end tag: moves the finished item from the reading state into its list and empties
// the holder. An end tag with nothing held, such as that of a font outside fonts and dxf, is
// ignored.
void end_element(styles_reading& r, std::string_view n) {
    Styles& s = r.styles;
    if (n == "cellXfs") {
        r.in_cell_xfs = false;
    } else if (n == "cellStyleXfs") {
        r.in_style_xfs = false;
    } else if (n == "font") {
        if (!r.font) return;
        // The size before the append is the index the new font gets. A dxf's font joins the same
        // list as cell fonts and the dxf keeps that index; if the list is full, its font_id stays
        // no_index. Fills and borders work the same way.
        size_t at = s.fonts.size();
        if (append_bounded(s.fonts, std::move(*r.font), s) && r.dxf) r.dxf->font_id = at;
        r.font.reset();
    } else if (n == "fill") {
        if (!r.fill) return;
        size_t at = s.fills.size();
        if (append_bounded(s.fills, std::move(*r.fill), s) && r.dxf) r.dxf->fill_id = at;
        r.fill.reset();
    } else if (n == "border") {
        r.in_side = false;
        if (!r.border) return;
        size_t at = s.borders.size();
        if (append_bounded(s.borders, std::move(*r.border), s) && r.dxf) r.dxf->border_id = at;
        r.border.reset();
    } else if (n == "xf") {
        if (!r.xf) return;
        // A full cell_xfs list sets past_limit, while style formats over their own limit are
        // dropped without it.
        if (r.in_cell_xfs) append_bounded(s.cell_xfs, std::move(*r.xf), s);
        else if (r.in_style_xfs && s.style_xfs.size() < most_style_xfs) s.style_xfs.push_back(std::move(*r.xf));
        r.xf.reset();
    } else if (n == "dxf") {
        if (!r.dxf) return;
        append_bounded(s.dxfs, std::move(*r.dxf), s);
        r.dxf.reset();
    } else if (n == "stop") {
        r.in_stop = false;
    } else if (side_number(n) >= 0 && side_number(n) < 5) {
        r.in_side = false;
    }
}

}  // namespace

// Text events are passed over, since the values read here are all in attributes.
void styles_part_reader(styles_reading& state, const import::part_event& ev) {
    if (ev.what == kind::start) start_element(state, ev);
    else if (ev.what == kind::end) end_element(state, ev.name);
}

Styles read_styles_part(const zip::package& pkg, xlsx::LossReport& report) {
    styles_reading state;
    import::read_part_events(pkg, "xl/styles.xml", [&](const import::part_event& ev) { styles_part_reader(state, ev); });
    // One loss is noted however many entries were dropped, as past_limit is only a flag.
    if (state.styles.past_limit) xlsx::note_loss(report, formats_past_limit, 1);
    // The move is needed because a member of a local is not moved by itself on return, and the
    // lists can be large.
    return std::move(state.styles);
}

std::vector<std::string> read_theme_part(const zip::package& pkg) {
    std::vector<std::string> theme;
    // Carries the reader's place in the theme from one event to the next, so it must outlive the
    // whole pass.
    theme_reading state;
    import::read_part_events(pkg, "xl/theme/theme1.xml",
                             [&](const import::part_event& ev) { theme_colors_event(state, ev, theme); });
    return theme;
}

}  // namespace qiro::xlsx_import
