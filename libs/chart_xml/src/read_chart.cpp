// The chart part reader: one pass over the tokenizer's events, deciding
// everything from the open elements and the small state below.

#include "chart_xml/read_chart.h"

#include <array>
#include <cstdint>
#include <vector>

#include "xlsx_package/typed_attributes.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::chart_xml {

namespace {

// The elements the reader acts on, by local name; every other is `other`.
enum class el : uint8_t {
    other,
    bar_chart,
    bar_3d_chart,
    line_chart,
    line_3d_chart,
    area_chart,
    area_3d_chart,
    pie_chart,
    pie_3d_chart,
    doughnut_chart,
    scatter_chart,
    cat_ax,
    val_ax,
    ser_ax,
    date_ax,
    ser,
    tx,
    cat,
    val,
    x_val,
    y_val,
    pt,
    title,
    sp_pr,
    solid_fill,
    marker,
    scaling,
    legend,
    legend_pos,
    f,
    t,
    v,
    format_code,
    srgb_clr,
    sys_clr,
    scheme_clr,
    alpha,
    shade,
    tint,
    lum_mod,
    lum_off,
    grouping,
    bar_dir,
    ax_id,
    ax_pos,
    min,
    max,
    major_gridlines,
    auto_title_deleted,
    // Not an element: it gives the lookup tables below their size, so it has to stay last.
    count_,
};

// Takes the local name, so c:pt and pt both arrive as "pt"; the match is case-sensitive. Switching
// on the length first leaves a few comparisons per name at most. A new element needs an entry here
// under its exact length, or it comes out as `other`.
el classify(std::string_view n) {
    // The names of cached points first, and by tests rather than a jump
    // table, whose one indirect branch per tag the processor cannot foresee.
    if (n.size() == 2) {
        if (n[0] == 'p' && n[1] == 't') return el::pt;
        if (n[0] == 't' && n[1] == 'x') return el::tx;
        return el::other;
    }
    if (n.size() == 1) {
        if (n[0] == 'v') return el::v;
        if (n[0] == 'f') return el::f;
        if (n[0] == 't') return el::t;
        return el::other;
    }
    switch (n.size()) {
        case 3:
            if (n == "ser") return el::ser;
            if (n == "cat") return el::cat;
            if (n == "val") return el::val;
            if (n == "min") return el::min;
            if (n == "max") return el::max;
            break;
        case 4:
            if (n == "xVal") return el::x_val;
            if (n == "yVal") return el::y_val;
            if (n == "spPr") return el::sp_pr;
            if (n == "tint") return el::tint;
            if (n == "axId") return el::ax_id;
            break;
        case 5:
            if (n == "catAx") return el::cat_ax;
            if (n == "valAx") return el::val_ax;
            if (n == "serAx") return el::ser_ax;
            if (n == "title") return el::title;
            if (n == "alpha") return el::alpha;
            if (n == "shade") return el::shade;
            if (n == "axPos") return el::ax_pos;
            break;
        case 6:
            if (n == "dateAx") return el::date_ax;
            if (n == "marker") return el::marker;
            if (n == "legend") return el::legend;
            if (n == "sysClr") return el::sys_clr;
            if (n == "lumMod") return el::lum_mod;
            if (n == "lumOff") return el::lum_off;
            if (n == "barDir") return el::bar_dir;
            break;
        case 7:
            if (n == "srgbClr") return el::srgb_clr;
            if (n == "scaling") return el::scaling;
            break;
        case 8:
            if (n == "barChart") return el::bar_chart;
            if (n == "pieChart") return el::pie_chart;
            if (n == "grouping") return el::grouping;
            break;
        case 9:
            if (n == "lineChart") return el::line_chart;
            if (n == "areaChart") return el::area_chart;
            if (n == "solidFill") return el::solid_fill;
            if (n == "legendPos") return el::legend_pos;
            if (n == "schemeClr") return el::scheme_clr;
            break;
        case 10:
            if (n == "bar3DChart") return el::bar_3d_chart;
            if (n == "pie3DChart") return el::pie_3d_chart;
            if (n == "formatCode") return el::format_code;
            break;
        case 11:
            if (n == "line3DChart") return el::line_3d_chart;
            if (n == "area3DChart") return el::area_3d_chart;
            break;
        case 12:
            if (n == "scatterChart") return el::scatter_chart;
            break;
        case 13:
            if (n == "doughnutChart") return el::doughnut_chart;
            break;
        case 14:
            if (n == "majorGridlines") return el::major_gridlines;
            break;
        case 16:
            if (n == "autoTitleDeleted") return el::auto_title_deleted;
            break;
    }
    return el::other;
}

// The kind a plot element gives; empty for any other element.
constexpr std::string_view plot_kind_of(el e) {
    // "bar" is missing here because the element name cannot tell it: a bar chart starts as
    // "column" and open() changes it when barDir says so. The views point at string literals, so
    // they can be kept after the tag's text is gone.
    switch (e) {
        case el::bar_chart:
        case el::bar_3d_chart:
            return "column";
        case el::line_chart:
        case el::line_3d_chart:
            return "line";
        case el::area_chart:
        case el::area_3d_chart:
            return "area";
        case el::pie_chart:
        case el::pie_3d_chart:
            return "pie";
        case el::doughnut_chart:
            return "donut";
        case el::scatter_chart:
            return "scatter";
        default:
            return {};
    }
}

// The four axis types are treated alike; place_axis() tells x from y by the axis position, not by
// the element name.
constexpr bool is_axis(el e) {
    return e == el::cat_ax || e == el::val_ax || e == el::ser_ax || e == el::date_ax;
}
bool is_colour(el e) { return e == el::srgb_clr || e == el::sys_clr || e == el::scheme_clr; }
bool is_modifier(el e) {
    return e == el::alpha || e == el::shade || e == el::tint || e == el::lum_mod ||
           e == el::lum_off;
}

// The open elements whose presence on the stack the rules ask about.
enum scope : uint8_t {
    in_plot,
    in_axis,
    in_ser,
    in_tx,
    in_cat,
    in_val,
    in_x_val,
    in_y_val,
    in_pt,
    in_title,
    in_sp_pr,
    in_solid_fill,
    in_marker,
    in_scaling,
    in_legend,
    in_text,  // f, t, v, formatCode: text only ever matters inside these
    // A real slot in the depth array, which push() and pop() count in without testing for it.
    no_scope,
    scope_count,
};

// Several elements may share one scope, so a scope says that some plot or some axis is open, not
// which one.
constexpr scope scope_of_el(el e) {
    if (!plot_kind_of(e).empty()) return in_plot;
    if (is_axis(e)) return in_axis;
    switch (e) {
        case el::ser: return in_ser;
        case el::tx: return in_tx;
        case el::cat: return in_cat;
        case el::val: return in_val;
        case el::x_val: return in_x_val;
        case el::y_val: return in_y_val;
        case el::pt: return in_pt;
        case el::title: return in_title;
        case el::sp_pr: return in_sp_pr;
        case el::solid_fill: return in_solid_fill;
        case el::marker: return in_marker;
        case el::scaling: return in_scaling;
        case el::legend: return in_legend;
        case el::f:
        case el::t:
        case el::v:
        case el::format_code: return in_text;
        default: return no_scope;
    }
}

// Both looked up once per element rather than decided by a switch.
constexpr size_t el_count = static_cast<size_t>(el::count_);
// Filled at compile time from scope_of_el, so the switch stays the one place to edit.
constexpr auto scope_table = [] {
    std::array<scope, el_count> t{};
    for (size_t i = 0; i < el_count; ++i) t[i] = scope_of_el(static_cast<el>(i));
    return t;
}();
constexpr auto kind_table = [] {
    std::array<std::string_view, el_count> t{};
    for (size_t i = 0; i < el_count; ++i) t[i] = plot_kind_of(static_cast<el>(i));
    return t;
}();
scope scope_of(el e) { return scope_table[static_cast<size_t>(e)]; }
std::string_view plot_kind(el e) { return kind_table[static_cast<size_t>(e)]; }

// Text from the part passes through here before it enters the record, so the record's strings are
// valid UTF-8 even where the part's bytes are not.
std::string valid_text(std::string_view s) {
    return xml::is_valid_utf8(s) ? std::string(s) : xml::repair_utf8(s);
}

// An unsigned decimal with an optional leading '+'. Past the limit the exact
// number no longer matters, so it stops growing there and never overflows.
std::optional<uint64_t> point_index(std::string_view t) {
    // An empty text and a lone "+" both end up with i at the end, and so hold no number.
    size_t i = !t.empty() && t[0] == '+' ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    uint64_t n = 0;
    for (; i < t.size(); ++i) {
        // The subtraction is unsigned, so a character below '0' wraps to a huge value and the one
        // test against 9 rejects both sides.
        unsigned d = static_cast<unsigned char>(t[i]) - unsigned{'0'};
        if (d > 9) return std::nullopt;
        // Growth stops at the first value at or past 1048576, so n is at most 1048575 * 10 + 9 =
        // 10485759. The loop still runs on, since a later character that is no digit must void the
        // whole number.
        if (n < k_point_index_limit) n = n * 10 + d;
    }
    return n;
}

// What the children of an open axis have said so far. It is placed only when the axis closes,
// because the choice of x, y or second y needs both the id and the position.
struct open_axis {
    std::string id;
    std::string pos;
    std::optional<std::string> title;
    std::optional<double> min, max;
    bool grid = false;
};

// The series between its start and end tags; finish_series() decides whether it is kept.
struct open_series {
    exchange::ChartSeriesIn rec;
    size_t plot = 0;
    // Only the lengths of the cached lists matter: they are charged against
    // the budget and the values decide acceptance, so nothing else is kept.
    uint64_t values = 0;
    // Like `values`, the highest index seen plus one, not the number of points met.
    uint64_t categories = 0;
    bool has_number = false;
};

// A colour waiting for its end tag, since its modifiers are child elements and must be gathered
// before it can be resolved.
struct open_colour {
    el kind = el::other;
    std::string value;
    std::vector<colour_modifier> modifiers;
};

// A kept series with the index of its plot in plots_. Whether it is secondary is settled in
// finish(), when the axis ids of every plot are known.
struct accepted {
    exchange::ChartSeriesIn rec;
    size_t plot = 0;
};

// One reader serves one part: the state is not reset between runs, and finish() moves the chart
// out.
class reader {
  public:
    explicit reader(const colour_resolver& resolve) : resolve_(resolve) {}

    std::optional<exchange::ChartIn> run(std::string_view text) {
        xml::tokenizer tok(text);
        xml::event ev;
        while (tok.next(ev) && ev.kind != xml::kind::end) {
            if (ev.kind == xml::kind::start_tag || ev.kind == xml::kind::empty_tag) {
                el e = classify(xml::local_name(ev.name));
                bool empty = ev.kind == xml::kind::empty_tag;
                // Cached points come by the hundred thousand: they take the
                // short way, and elements of no interest none at all.
                if (e == el::pt) {
                    // Returning here drops the whole part, including series already accepted.
                    if (!open_point(ev.body)) return std::nullopt;
                } else if (e == el::v) {
                    open_value();
                } else if (e != el::other && !open(e, ev.body, empty)) {
                    return std::nullopt;
                }
                // Pushed after the element's open step, so inside() asked during that step speaks
                // of its ancestors alone. An empty tag is not pushed, because no end tag will come
                // to pop it.
                if (!empty) push(e);
            } else if (ev.kind == xml::kind::end_tag) {
                // An end tag with nothing open is passed over, which also keeps pop() from reading
                // an empty stack.
                if (stack_.empty()) continue;
                // Popped before the close step, so there too inside() leaves out the element
                // itself: a closing t asks whether a title is around it.
                el e = pop();
                if (e == el::v) {
                    if (!close_value()) return std::nullopt;
                } else if (e == el::pt) {
                    pt_index_.reset();
                } else if (e != el::other && !close(e)) {
                    return std::nullopt;
                }
            } else if (ev.kind == xml::kind::text) {
                // Appended rather than assigned, because one run of text can arrive in several
                // events with references between them: "A&amp;B" comes as text, reference, text.
                if (inside(in_text) && !skip_text_) buf_.append(ev.body);
            } else if (ev.kind == xml::kind::entity_ref || ev.kind == xml::kind::char_ref) {
                if (inside(in_text) && !skip_text_) {
                    if (auto s = xml::reference_text(ev)) buf_ += *s;
                }
            }
        }
        // Reached at the end of the text and after a syntax error alike. A series still open at
        // that moment is left out, as only its end tag puts it in the list.
        return finish();
    }

  private:
    // Counters rather than flags, so an inner element of the same scope can close without ending
    // the outer one.
    bool inside(scope s) const { return depth_[s] > 0; }

    // Every element counts in its scope's slot, the others in no_scope's,
    // so opening and closing take no branch.
    void push(el e) {
        stack_.push_back(e);
        ++depth_[scope_of(e)];
    }
    el pop() {
        el e = stack_.back();
        stack_.pop_back();
        --depth_[scope_of(e)];
        return e;
    }

    // A cached point's index. Excel writes idx as the only attribute, which
    // is read straight off the tag; anything else goes the general way.
    static std::optional<uint64_t> point_idx(std::string_view attrs) {
        // The attribute text starts with the space after the tag name. For ` idx="12"`, 9
        // characters long, the lead takes 6 and the closing quote 1, which leaves substr(6, 2),
        // "12".
        constexpr std::string_view lead = " idx=\"";
        if (attrs.starts_with(lead) && attrs.back() == '"') {
            // Digits alone, or else a quote or reference inside: the general way.
            if (auto n = point_index(attrs.substr(lead.size(), attrs.size() - lead.size() - 1)))
                return n;
        }
        // A point with no idx has no index. It is not an error: close_value() then stores nothing
        // for it.
        auto raw = xml::attr_raw(attrs, "idx");
        if (!raw) return std::nullopt;
        if (raw->find('&') == std::string_view::npos) return point_index(*raw);
        return point_index(xml::unescape_xml(*raw));
    }

    static std::optional<std::string> val_of(std::string_view attrs) {
        return xml::attr_value(attrs, "val");
    }
    // Gives none for a missing val and for one that does not parse, so callers cannot tell the two
    // apart.
    static std::optional<double> number_of(std::string_view attrs) {
        auto v = xml::attr_raw(attrs, "val");
        if (!v) return std::nullopt;
        if (v->find('&') == std::string_view::npos) return xlsx::parse_number_text(*v);
        return xlsx::parse_number_text(xml::unescape_xml(*v));
    }

    // A cached point opens: its index, or the end of the part past the limit.
    bool open_point(std::string_view attrs) {
        if (!series_) return true;
        // Assigned even when no index is found, so a point cannot inherit the index of the one
        // before it.
        pt_index_ = point_idx(attrs);
        // Index 1048575 still passes and 1048576 ends the part. The check comes before any list
        // length is raised to match.
        return !(pt_index_ && *pt_index_ >= k_point_index_limit);
    }

    // Whether the text of a v opening now is ever read: a series name, or
    // a cached value while the series has shown no number yet. Labels and
    // later values only grow their lists, so their text is not kept.
    bool value_text_read() const {
        // Must agree with close_value() and store_point(): text they would use has to be kept
        // here, or they would see an empty buffer.
        if (!series_) return false;
        if (inside(in_tx)) return true;
        if (!inside(in_pt) || inside(in_cat) || inside(in_x_val)) return false;
        return !series_->has_number;
    }

    void open_value() {
        buf_.clear();
        // skip_text_ is not restored when the v closes. If the v sits inside another text element,
        // setting it would lose the rest of that element's text, so it is left off there.
        skip_text_ = !inside(in_text) && !value_text_read();
    }

    // A v closes: a series name, or a cached point.
    bool close_value() {
        if (!series_) return true;
        // Each v overwrites the name, so a name cached over several cells ends as the last one.
        if (inside(in_tx) && !inside(in_title)) series_->rec.name = valid_text(buf_);
        // Without an open point or a readable index there is nothing to store and the result is
        // true; otherwise store_point() decides. It reads buf_, so the clearing has to come after.
        bool ok = !(inside(in_pt) && pt_index_) || store_point(*pt_index_);
        buf_.clear();
        return ok;
    }

    // False when the part turns out unreadable.
    bool open(el e, std::string_view attrs, bool empty) {
        if (std::string_view kind = plot_kind(e); !kind.empty()) {
            plot_kind_ = kind;
            // The list of axis ids is added as the plot opens, so the current plot is always the
            // last entry, and a series can note its index before any axId has been read.
            plots_.emplace_back();
            // The first plot names the chart's type; later plots give a kind to their own series
            // only.
            if (chart_.type.empty()) chart_.type = kind;
            return true;
        }
        switch (e) {
            case el::f:
            case el::t:
            case el::format_code:
                buf_.clear();
                skip_text_ = false;
                break;
            case el::grouping:
                // The first "stacked" or "percentStacked" stays. Other values, such as
                // "clustered", set nothing and leave the choice open to a later plot.
                if (!chart_.type.empty() && !chart_.stacked) {
                    auto v = val_of(attrs);
                    if (v == "percentStacked") chart_.stacked = "percent";
                    else if (v == "stacked") chart_.stacked = "stacked";
                }
                break;
            case el::bar_dir:
                if (val_of(attrs) == "bar") {
                    // Only the first plot may turn the chart itself into "bar"; a later one
                    // changes the kind of its own series through plot_kind_. place_axis() reads
                    // the type, so this has to be known before an axis closes.
                    if (chart_.type == "column" && plots_.size() == 1) chart_.type = "bar";
                    if (plot_kind_ == "column") plot_kind_ = "bar";
                }
                break;
            case el::ax_id:
                // Inside an axis the element gives that axis its own id; directly in a plot it
                // names an axis the plot is drawn on.
                if (axis_) {
                    axis_->id = val_of(attrs).value_or("");
                } else if (inside(in_plot) && !inside(in_axis) && !inside(in_ser)) {
                    // An open plot has already added its entry, so back() exists here.
                    plots_.back().push_back(val_of(attrs).value_or(""));
                }
                break;
            case el::ax_pos:
                if (axis_) axis_->pos = val_of(attrs).value_or("");
                break;
            case el::min:
            case el::max:
                // A val that is missing or no number stores none, which leaves that end of the
                // scale unset.
                if (axis_ && inside(in_scaling)) (e == el::min ? axis_->min : axis_->max) = number_of(attrs);
                break;
            case el::major_gridlines:
                if (axis_) axis_->grid = true;
                break;
            case el::legend:
                // Stands when the legend has no legendPos, or one without a val.
                chart_.legend = "r";
                break;
            case el::legend_pos:
                if (inside(in_legend)) {
                    if (auto v = val_of(attrs)) chart_.legend = valid_text(*v);
                }
                break;
            case el::auto_title_deleted: {
                auto v = val_of(attrs);
                // The element without a val counts as true, so a bare autoTitleDeleted marks the
                // title deleted, while val="0" does not.
                chart_.title_deleted = !v || *v == "true" || *v == "1";
                break;
            }
            case el::ser:
                series_.emplace();
                series_->plot = plots_.empty() ? 0 : plots_.size() - 1;
                pt_index_.reset();
                break;
            default:
                if (is_axis(e)) {
                    axis_.emplace();
                } else if (is_colour(e)) {
                    open_colour_element(e, attrs, empty);
                } else if (is_modifier(e) && colour_) {
                    // The file counts in thousandths of a percent: lumMod with val 75000 is stored
                    // as 0.75. A modifier without a readable number is left out.
                    if (auto n = number_of(attrs))
                        colour_->modifiers.push_back({modifier_name(e), *n / 100000});
                }
                break;
        }
        return true;
    }

    // Returns literals, because colour_modifier holds only a view of its name. The default stands
    // for lumOff, so call it only with elements is_modifier() accepts.
    static std::string_view modifier_name(el e) {
        switch (e) {
            case el::alpha: return "alpha";
            case el::shade: return "shade";
            case el::tint: return "tint";
            case el::lum_mod: return "lumMod";
            default: return "lumOff";
        }
    }
    static std::string_view colour_name(el e) {
        return e == el::srgb_clr ? "srgbClr" : e == el::sys_clr ? "sysClr" : "schemeClr";
    }

    void open_colour_element(el e, std::string_view attrs, bool empty) {
        // Marker fills are shut out, so a marker's colour does not pass for the series colour. The
        // outline element is not told apart, so the solid fill of a series line counts as well as
        // that of its area.
        if (!series_ || !inside(in_sp_pr) || !inside(in_solid_fill) || inside(in_marker)) return;
        std::optional<std::string> value;
        // A system colour is taken by its lastClr; when that is missing, val is used as for the
        // other kinds.
        if (e == el::sys_clr) value = xml::attr_value(attrs, "lastClr");
        if (!value) value = val_of(attrs);
        // An empty tag has no children and brings no end tag, so it is resolved at once with no
        // modifiers.
        if (empty) {
            resolve(e, value.value_or(""), {});
            return;
        }
        colour_.emplace();
        colour_->kind = e;
        colour_->value = value.value_or("");
    }

    void resolve(el kind, std::string_view value, std::span<const colour_modifier> mods) {
        // The first colour the resolver accepts stays. When it gives none, the field remains empty
        // and a later colour in the same series gets its turn.
        if (!series_ || series_->rec.colour || !resolve_) return;
        if (auto c = resolve_(colour_name(kind), value, mods)) series_->rec.colour = valid_text(*c);
    }

    // Counts `n` more cached entries; false past the budget.
    bool charge(uint64_t n) {
        // The sum runs over the whole part and is not reset between series. A full category list
        // of 1048576 points costs 2097152, half the budget.
        used_ += n;
        return used_ <= k_point_budget;
    }

    bool close(el e) {
        if (!plot_kind(e).empty()) {
            plot_kind_ = {};
            return true;
        }
        switch (e) {
            // Text once taken is let go, so elements nested in one another
            // never take the same text again: a deep nest of runs around one
            // long text would otherwise copy it into the title at every level.
            case el::t:
                if (inside(in_title)) {
                    // An open axis takes the text for its own title; otherwise it belongs to the
                    // chart. Runs are joined, so "Net " and "sales" give "Net sales".
                    auto& to = axis_ ? axis_->title : chart_.title;
                    if (!to) to.emplace();
                    *to += buf_;
                    buf_.clear();
                }
                break;
            case el::f:
                // A formula inside a title belongs to that title and must not become a reference
                // of the series.
                if (series_ && !inside(in_title)) {
                    auto& rec = series_->rec;
                    if (inside(in_tx)) rec.name_ref = valid_text(buf_);
                    else if (inside(in_cat) || inside(in_x_val)) rec.cat_ref = valid_text(buf_);
                    else if (inside(in_val) || inside(in_y_val)) rec.val_ref = valid_text(buf_);
                    buf_.clear();
                }
                break;
            case el::ser:
                if (series_) finish_series();
                break;
            default:
                if (is_axis(e)) {
                    if (axis_) place_axis();
                } else if (is_colour(e) && colour_ && colour_->kind == e) {
                    // Moved out and reset first, so modifiers that follow the end tag find no open
                    // colour to join.
                    open_colour c = std::move(*colour_);
                    colour_.reset();
                    resolve(c.kind, c.value, c.modifiers);
                }
                break;
        }
        return true;
    }

    bool store_point(uint64_t idx) {
        // Needs an open series; close_value() has checked for one before calling.
        auto& s = *series_;
        if (inside(in_cat)) {
            // Labels and numbers grow together, so both are charged.
            if (idx + 1 > s.categories) {
                // An index pays for the gap before it: with 3 categories, index 9 grows the list
                // by 7 to 10 and is charged 14. An index already covered costs nothing.
                uint64_t grown = idx + 1 - s.categories;
                s.categories = idx + 1;
                return charge(2 * grown);
            }
        } else if (inside(in_val) || inside(in_y_val)) {
            // Acceptance asks only whether one number was seen.
            if (!s.has_number && xlsx::parse_number_text(buf_)) s.has_number = true;
            if (idx + 1 > s.values) {
                uint64_t grown = idx + 1 - s.values;
                s.values = idx + 1;
                return charge(grown);
            }
        }
        return true;
    }

    void finish_series() {
        open_series s = std::move(*series_);
        series_.reset();
        pt_index_.reset();
        // A series closed outside any plot element takes the chart's type as its kind.
        s.rec.kind = std::string(plot_kind_.empty() ? std::string_view(chart_.type) : plot_kind_);
        // Numbered by the series accepted so far: after two accepted ones an unnamed series is
        // "Series 3", and a dropped series uses up no number.
        if (s.rec.name.empty()) s.rec.name = "Series " + std::to_string(series_list_.size() + 1);
        // A reference to values is enough even without cached numbers, and one cached number is
        // enough without a reference.
        if (s.rec.val_ref || s.has_number) series_list_.push_back({std::move(s.rec), s.plot});
    }

    void place_axis() {
        open_axis a = std::move(*axis_);
        axis_.reset();
        // Any other position, a missing one included, counts as vertical.
        bool horizontal = a.pos == "t" || a.pos == "b";
        // An axis is secondary only when it has an id that the first plot does not name, so that
        // plot's ids must have been read before the axis closes.
        bool primary = plots_.empty() || a.id.empty() || contains(plots_.front(), a.id);
        bool bar = chart_.type == "bar";
        auto title = a.title ? std::optional<std::string>(valid_text(*a.title)) : std::nullopt;
        if (primary) {
            // True for the category side: in a column chart the bottom axis (true, false), in a
            // bar chart the left one (false, true). When the two are equal the axis carries the
            // values.
            if (horizontal != bar) {
                chart_.x_title = std::move(title);
                chart_.x_min = a.min;
                chart_.x_max = a.max;
            } else {
                chart_.y_title = std::move(title);
                chart_.y_min = a.min;
                chart_.y_max = a.max;
                // Gridlines are recorded for this axis alone; those of the x and second y axes are
                // dropped.
                chart_.y_grid = a.grid;
            }
        } else if (horizontal == bar) {
            // Reached by a secondary axis on the value side. A secondary axis on the category side
            // matches neither branch and leaves no trace in the record.
            chart_.y2_title = std::move(title);
            chart_.y2_min = a.min;
            chart_.y2_max = a.max;
        }
    }

    static bool contains(const std::vector<std::string>& ids, std::string_view id) {
        for (const auto& x : ids)
            if (x == id) return true;
        return false;
    }

    std::optional<exchange::ChartIn> finish() {
        // A plot whose series were all dropped gives no chart either.
        if (chart_.type.empty() || series_list_.empty()) return std::nullopt;
        for (auto& s : series_list_) {
            if (s.plot != 0 && s.plot < plots_.size()) {
                const auto& ids = plots_[s.plot];
                // The id lists are compared whole and in order. With a first plot on 1 and 2, a
                // plot on 3 and 4 is secondary and another on 1 and 2 is not; a plot that names no
                // axes counts as primary.
                s.rec.secondary = !ids.empty() && ids != plots_.front();
            }
            chart_.series.push_back(std::move(s.rec));
        }
        // Checked once over the joined text, not run by run.
        if (chart_.title) chart_.title = valid_text(*chart_.title);
        // chart_ is a member, so without the move it would be copied, series and all.
        return std::move(chart_);
    }

    // A reference, so the resolver must outlive the reader.
    const colour_resolver& resolve_;
    exchange::ChartIn chart_;
    std::vector<el> stack_;
    std::array<uint32_t, scope_count> depth_{};
    // One buffer shared by every text element, which is why each of them clears it when it opens.
    std::string buf_;
    bool skip_text_ = false;  // the open v's text is read by nobody
    std::vector<std::vector<std::string>> plots_;  // the axis ids each plot names
    std::string_view plot_kind_;                   // of the open plot element
    std::optional<open_axis> axis_;
    std::optional<open_series> series_;
    std::optional<uint64_t> pt_index_;
    std::optional<open_colour> colour_;
    std::vector<accepted> series_list_;
    uint64_t used_ = 0;
};

}  // namespace

std::optional<exchange::ChartIn> parse_chart_xml(std::string_view text,
                                                 const colour_resolver& resolve_colour) {
    // The reader lives for this one call, so a resolver passed as a temporary lasts long enough.
    return reader(resolve_colour).run(text);
}

}  // namespace qiro::chart_xml
