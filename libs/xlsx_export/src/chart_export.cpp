/*
 * Writes the charts of a sheet through libxlsxwriter and records what has to be done to them
 * afterwards. For each chart, the series whose value sheet was written are kept, built one by one,
 * given titles, legend and axes, and inserted at a pixel anchor. Whatever the writer cannot
 * express goes into a plot plan, and charts carrying a kept id also leave a keep entry and a
 * placement in the shared patch lists. Those records name sheets as written and cells as inserted,
 * so they depend on the final anchor. Once the package bytes exist, a separate step hands them to
 * the kept chart restoration.
 */
#include "xlsx_export/chart_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

#include "xlsx_export/cell_rules.h"
#include "xlsx_export/patch_pass.h"
#include "xlsx_export/placement.h"

namespace qiro::xlsx_export {

using exchange::ChartOut;
using exchange::ChartRef;
using exchange::ChartSeriesOut;

namespace {

// The writer's chart size when it is given no scale.
constexpr double writer_width = 480, writer_height = 288;
// Counted in characters, not bytes. A longer description is left out altogether instead of being
// cut.
constexpr size_t most_description = 255;

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view s) {
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && white(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// A title as it goes to the writer: safe for XML, trimmed, and without the
// leading "=" that would make the writer read it as a formula.
std::string title_text(const std::optional<std::string>& t) {
    if (!t) return {};
    std::string s = trimmed(xml_safe_text(*t));
    size_t eq = s.find_first_not_of('=');
    // A title made only of "=" signs comes back empty, which the callers treat as no title.
    if (eq == std::string::npos) return {};
    return trimmed(std::string_view(s).substr(eq));
}

// Counts the bytes that do not continue a UTF-8 sequence, so a character outside the 16-bit range
// counts once, unlike in utf16_units.
size_t characters(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The writer takes 16-bit columns; a reference past the sheet stays at its
// edge rather than wrapping round.
lxw_col_t ref_col(uint32_t c) { return static_cast<lxw_col_t>(std::min(c, exchange::k_last_col)); }
lxw_row_t ref_row(uint32_t r) { return std::min(r, exchange::k_last_row); }

// An unknown type is called a column chart because chart_type_of also draws it as one.
std::string_view type_label(std::string_view type) {
    if (type == "bar") return "Bar";
    if (type == "pie") return "Pie";
    if (type == "line") return "Line";
    if (type == "area") return "Area";
    if (type == "donut") return "Donut";
    if (type == "scatter") return "Scatter";
    return "Column";
}

// These kinds get no minimum or maximum on their value axis, and their placement is marked
// "percent".
bool percent_kind(uint8_t kind) {
    return kind == LXW_CHART_BAR_STACKED_PERCENT || kind == LXW_CHART_COLUMN_STACKED_PERCENT ||
           kind == LXW_CHART_AREA_STACKED_PERCENT;
}

// The type the chart reader gives a part of the writer's kind.
std::string_view read_type(uint8_t kind) {
    // Works on the kind handed to the writer, not on the chart's own type: a scatter chart drawn
    // as a line kind is reported as "line". Stacking is dropped here and recorded apart.
    switch (kind) {
        case LXW_CHART_BAR:
        case LXW_CHART_BAR_STACKED:
        case LXW_CHART_BAR_STACKED_PERCENT: return "bar";
        case LXW_CHART_AREA:
        case LXW_CHART_AREA_STACKED:
        case LXW_CHART_AREA_STACKED_PERCENT: return "area";
        case LXW_CHART_LINE: return "line";
        case LXW_CHART_PIE: return "pie";
        case LXW_CHART_DOUGHNUT: return "donut";
        case LXW_CHART_SCATTER: return "scatter";
        default: return "column";
    }
}

// Fills the digits from the right and keeps the leading zeros: 0x0A1B2C gives "0A1B2C". Bits above
// the lowest 24 are ignored.
std::string hex6(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out(6, '0');
    for (int i = 5; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 0xF];
    return out;
}

// The writer takes a colour of zero as not set, so black has to go in as its own constant.
lxw_color_t writer_colour(uint32_t v) { return v == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : v; }

// The far corner of an anchor past the sheet ends at the sheet's edge, so
// that the writer, which counts columns in 16 bits, never wraps it round.
exchange::corner far_corner_within(exchange::corner to) {
    // Written as a negated comparison so that NaN enters as well and is then passed over
    // unchanged. A column past the edge becomes the last column with its inner position at 1, the
    // end of the cell; rows are handled the same way below.
    if (!(to[0] <= exchange::k_last_col)) {
        if (!std::isnan(to[0])) to = {double(exchange::k_last_col), to[1], 1, to[3]};
    }
    if (!(to[1] <= exchange::k_last_row)) {
        if (!std::isnan(to[1])) to = {to[0], double(exchange::k_last_row), to[2], 1};
    }
    return to;
}

struct kept_series {
    // Borrowed from the chart's series list, which stays untouched while the chart is written.
    const ChartSeriesOut* s;
    std::string type;  // effective type
};

}  // namespace

// Stacking matters only for bar, area and column kinds; line, pie, donut and scatter ignore it. If
// the type is not recognised, the result is a column kind, stacked or not.
uint8_t chart_type_of(std::string_view type, const std::optional<std::string>& stacked) {
    bool st = stacked == "stacked", pc = stacked == "percent";
    if (type == "bar") return pc ? LXW_CHART_BAR_STACKED_PERCENT : st ? LXW_CHART_BAR_STACKED : LXW_CHART_BAR;
    if (type == "area")
        return pc ? LXW_CHART_AREA_STACKED_PERCENT : st ? LXW_CHART_AREA_STACKED : LXW_CHART_AREA;
    if (type == "line") return LXW_CHART_LINE;
    if (type == "pie") return LXW_CHART_PIE;
    if (type == "donut") return LXW_CHART_DOUGHNUT;
    if (type == "scatter") return LXW_CHART_SCATTER;
    return pc ? LXW_CHART_COLUMN_STACKED_PERCENT : st ? LXW_CHART_COLUMN_STACKED : LXW_CHART_COLUMN;
}

// The test is on the type's text, so an unknown type does not count as mixable even though it is
// drawn as columns.
bool is_mixable_chart(std::string_view t) {
    return t == "column" || t == "line" || t == "area" || t == "scatter";
}

bool is_pie_type_chart(std::string_view t) { return t == "pie" || t == "donut"; }

// A series' own kind counts only when both the chart and that kind can be mixed. A "pie" series in
// a column chart is drawn as columns, and any series of a bar chart as bars.
std::string series_chart_type(bool mixable, const ChartOut& chart, const ChartSeriesOut& series) {
    if (mixable && series.kind && is_mixable_chart(*series.kind)) return *series.kind;
    return chart.type;
}

std::optional<uint32_t> series_colour(std::string_view t) {
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    if (t.size() != 3 && t.size() != 6) return std::nullopt;
    uint32_t v = 0;
    for (char c : t) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        // A short form doubles each digit, since d * 17 repeats it: "#f80" gives FF, 88, 00 and so
        // 0xFF8800. Six digits are shifted in one at a time.
        v = t.size() == 3 ? (v << 8) | uint32_t(d * 17) : (v << 4) | uint32_t(d);
    }
    return v;
}

std::string xml_safe_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Below 0x20 every byte of UTF-8 is a character of its own.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    return out;
}

// Adds one series to a chart that already exists. If the sheet of its values has no written name
// the chart is left as it was, and categories whose sheet is unknown are simply left off.
void build_chart(const sheet_name_resolver& names, bool mixable, bool pie_type, lxw_chart* chart,
                 const ChartSeriesOut& s, std::string_view type, bool markers_only) {
    auto values_sheet = names(s.values.sheet);
    if (!values_sheet) return;
    // Added without ranges, so that sheet names and cell numbers can be set separately below and
    // no formula text has to be built or quoted.
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    if (!series) return;
    const ChartRef& v = s.values;
    chart_series_set_values(series, values_sheet->c_str(), ref_row(v.r1), ref_col(v.c1), ref_row(v.r2), ref_col(v.c2));
    if (s.categories) {
        if (auto sheet = names(s.categories->sheet)) {
            const ChartRef& c = *s.categories;
            chart_series_set_categories(series, sheet->c_str(), ref_row(c.r1), ref_col(c.c1), ref_row(c.r2),
                                        ref_col(c.c2));
        }
    }
    // A name reference to a sheet that was not written falls back to the literal name, whereas
    // kept_series_entry records an empty name in that case.
    std::optional<std::string> name_sheet = s.name_ref ? names(s.name_ref->sheet) : std::nullopt;
    if (name_sheet) {
        chart_series_set_name_range(series, name_sheet->c_str(), ref_row(s.name_ref->r1), ref_col(s.name_ref->c1));
    } else if (s.name && !s.name->empty()) {
        // A leading "=" would make the writer read the name as a formula.
        std::string name = xml_safe_text(*s.name);
        size_t eq = name.find_first_not_of('=');
        // Skips the signs by starting further into the text: "==Total" is named "Total", and a
        // name of nothing but "=" leaves the series unnamed.
        if (eq != std::string::npos) chart_series_set_name(series, name.c_str() + eq);
    }
    (void)mixable;  // the secondary axis is the plot plan's
    bool colour = false;
    lxw_color_t rgb = 0;
    if (!pie_type && s.colour)
        if (auto c = series_colour(*s.colour)) {
            colour = true;
            rgb = writer_colour(*c);
        }
    // For these types the colour goes to the markers, and to the stroke only for a line whose line
    // is shown; the other types take it as their fill.
    if (type == "line" || type == "scatter") {
        chart_series_set_marker_type(series, LXW_CHART_MARKER_AUTOMATIC);
        if (colour) {
            lxw_chart_fill fill{};
            fill.color = rgb;
            chart_series_set_marker_fill(series, &fill);
        }
        // Set when a scatter chart had to be written as a line kind. Switching the line off leaves
        // the bare points, so it still looks like a scatter chart.
        if (markers_only) {
            lxw_chart_line none{};
            none.none = LXW_TRUE;
            chart_series_set_line(series, &none);
        } else if (type == "line" && colour) {
            lxw_chart_line line{};
            line.color = rgb;
            chart_series_set_line(series, &line);
        }
    } else if (colour) {
        lxw_chart_fill fill{};
        fill.color = rgb;
        chart_series_set_fill(series, &fill);
    }
}

// Copies the series with its references moved to the written sheet names; the book itself is not
// changed. Without a written sheet for the values there is no entry, the same test by which
// write_chart drops the series.
std::optional<xlsx_keep::KeptSeriesEntry> kept_series_entry(const ChartOut& chart, const ChartSeriesOut& series,
                                                            const sheet_name_resolver& names) {
    auto values_sheet = names(series.values.sheet);
    if (!values_sheet) return std::nullopt;
    xlsx_keep::KeptSeriesEntry out;
    out.values = series.values;
    out.values.sheet = *values_sheet;
    if (series.name_ref) {
        if (auto sheet = names(series.name_ref->sheet)) {
            ChartRef r = *series.name_ref;
            r.sheet = *sheet;
            out.name = std::move(r);
        } else {
            // An empty name is recorded instead of none, so a lost reference stays distinct from a
            // series that had no name.
            out.name = std::string();
        }
    } else if (series.name && !series.name->empty()) {
        out.name = *series.name;
    }
    if (series.categories)
        if (auto sheet = names(series.categories->sheet)) {
            out.categories = *series.categories;
            out.categories->sheet = *sheet;
        }
    // Takes the series' own kind as it stands, without the mixing test of series_chart_type.
    out.kind = series.kind.value_or(chart.type);
    out.secondary = series.secondary;
    return out;
}

// Gives an entry only for a chart that carries a kept id. The anchor must be the cell the chart
// was really inserted at, because that is where the chart is looked for afterwards.
std::optional<xlsx_keep::ChartKeepEntry> chart_keep_entry(uint64_t sheet_number, uint32_t anchor_row,
                                                          uint16_t anchor_column, const ChartOut& chart,
                                                          const sheet_name_resolver& names) {
    if (!chart.kept) return std::nullopt;
    xlsx_keep::ChartKeepEntry out;
    out.type = chart.type;
    for (const ChartSeriesOut& s : chart.series)
        if (auto e = kept_series_entry(chart, s, names)) out.series.push_back(std::move(*e));
    out.stacked = chart.stacked;
    out.sheet_number = sheet_number;
    out.anchor_row = anchor_row;
    out.anchor_column = anchor_column;
    out.kept_id = *chart.kept;
    return out;
}

namespace {

// Writes the charts of one sheet and serves a single run. It holds references to the book and the
// written names, so both must outlive it.
class sheet_charts {
  public:
    sheet_charts(lxw_workbook* wb, lxw_worksheet* ws, const exchange::XlsxOut& book, size_t index,
                 const std::vector<std::string>& written)
        : wb_(wb), ws_(ws), book_(book), index_(index), sheet_(book.sheets[index]) {
        for (const auto& s : book.sheets) book_names_.push_back(s.name);
        // Captures this object and the written names by reference, so a copied or moved
        // sheet_charts would resolve names through the old object.
        names_ = [this, &written](std::string_view name) {
            return written_sheet_name(book_names_, written, name);
        };
    }

    status run(patch_lists& lists) {
        std::vector<chart_xml::plot_plan> plans;
        bool changes = false;
        for (const ChartOut& chart : sheet_.charts) {
            chart_xml::plot_plan plan;
            auto s = write_chart(chart, plan, lists);
            if (!s) return fail(s.message());
            // A chart that was not written must not leave a plan, or the plans after it would no
            // longer line up with the charts in the sheet.
            if (!*s) continue;  // not written
            changes = changes || plan.changes();
            plans.push_back(std::move(plan));
        }
        // If one chart needs changes, the plans of all written charts are stored, including those
        // without any, so that position i still means the i-th chart. The key is the sheet number
        // counted from one.
        if (changes) lists.chart_plans[index_ + 1] = std::move(plans);
        return done();
    }

  private:
    bool known(const std::optional<ChartRef>& r) const { return r && names_(r->sheet); }

    // True when the chart was written, false when it had nothing to write.
    result<bool> write_chart(const ChartOut& chart, chart_xml::plot_plan& plan, patch_lists& lists) {
        bool mixable = is_mixable_chart(chart.type);
        bool pie_type = is_pie_type_chart(chart.type);
        std::vector<kept_series> kept;
        for (const ChartSeriesOut& s : chart.series)
            if (names_(s.values.sheet)) kept.push_back({&s, series_chart_type(mixable, chart, s)});
        // Decided before the writer is asked for a chart, so the workbook does not gain an empty
        // one.
        if (kept.empty()) return false;

        // Only the first type that differs from the chart's own becomes the second plot. In a
        // column chart with a line and then an area series, the line forms the second plot and the
        // area series is built as columns.
        std::string second;
        for (const kept_series& k : kept)
            if (k.type != chart.type) {
                second = k.type;
                break;
            }
        bool markers_only = false;
        uint8_t kind = chart_type_of(chart.type, chart.stacked);
        if (chart.type == "scatter") {
            for (const kept_series& k : kept)
                if (k.type != second && !known(k.s->categories)) markers_only = true;
            // One main series without x values turns the whole chart into a line kind, because the
            // writer's scatter plot needs x values for each series.
            if (markers_only) kind = LXW_CHART_LINE;
        }
        lxw_chart* ch = workbook_add_chart(wb_, kind);
        if (!ch) return fail("a chart on " + sheet_.name + ": " + lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));

        bool any_secondary = false;
        plan.second_kind = second;
        plan.straight_lines = kind == LXW_CHART_LINE || kind == LXW_CHART_SCATTER || second == "line" ||
                              second == "scatter";
        for (const kept_series& k : kept) {
            bool in_second = !second.empty() && k.type == second;
            chart_xml::plot_series p;
            // The two flags are independent: one says which plot type the series belongs to, the
            // other which value axis it uses.
            p.second = in_second;
            p.secondary = mixable && k.s->secondary;
            any_secondary = any_secondary || p.secondary;
            if (!pie_type && k.s->colour)
                if (auto c = series_colour(*k.s->colour)) p.colour = hex6(*c);
            if (in_second && kind == LXW_CHART_SCATTER && !known(k.s->categories)) {
                // The writer's scatter plot cannot write a series without
                // x values; it gets its own values, which the pass drops.
                ChartSeriesOut with = *k.s;
                // Only series of the second plot can need this. A main series without x values has
                // already switched the kind away from scatter above.
                with.categories = with.values;
                build_chart(names_, mixable, pie_type, ch, with, second, false);
                p.drop_categories = true;
            } else {
                // The marker-only look applies to the main plot alone; a line series in the second
                // plot keeps its line.
                build_chart(names_, mixable, pie_type, ch, *k.s, in_second ? std::string_view(second) : chart.type,
                            in_second ? false : markers_only);
            }
            // Pushed once for each kept series and in the same order, which the placement loop
            // below relies on when it indexes both lists with i.
            plan.series.push_back(std::move(p));
        }

        std::string title = title_text(chart.title);
        // An empty title is switched off explicitly, since otherwise a chart with a single series
        // shows that series' name as an automatic title.
        if (!title.empty()) chart_title_set_name(ch, title.c_str());
        else chart_title_off(ch);

        std::string legend = chart.legend.value_or("right");
        // A lone series gets no legend unless the chart is a pie or donut, where the legend lists
        // the slices. An unknown position, like a missing one, means right.
        if (legend == "none" || (!pie_type && kept.size() < 2)) {
            chart_legend_set_position(ch, LXW_CHART_LEGEND_NONE);
        } else {
            uint8_t pos = legend == "left"     ? LXW_CHART_LEGEND_LEFT
                          : legend == "top"    ? LXW_CHART_LEGEND_TOP
                          : legend == "bottom" ? LXW_CHART_LEGEND_BOTTOM
                                               : LXW_CHART_LEGEND_RIGHT;
            chart_legend_set_position(ch, pos);
        }

        if (!pie_type) write_axes(chart, ch, kind);

        // The alternative text holds the title as the page has it, without
        // the characters XML cannot hold.
        std::string shown = trimmed(xml_safe_text(chart.title.value_or("")));
        std::string description = std::string(type_label(chart.type)) + " chart";
        if (!shown.empty()) description += ", " + shown;

        exchange::corner to = far_corner_within(chart.to);
        AnchorPlacement at = anchor_to_pixels(chart.from, to, sheet_, book_.defaults);
        // Must run before the row and column are read, because the range check, the insertion and
        // the keep records all use the cell it settles on.
        roll_over(at);
        // Only the far corner is pulled back to the sheet's edge. A chart that starts beyond the
        // sheet fails the export, and the check also comes before the column is narrowed to 16
        // bits.
        if (at.row > exchange::k_last_row || at.column > exchange::k_last_col)
            return fail("a chart on " + sheet_.name + ": " + lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
        lxw_chart_options opts{};
        // The offsets are unsigned while the writer's fields are signed 32-bit, so the cap keeps a
        // huge offset from turning negative.
        opts.x_offset = static_cast<int32_t>(std::min<uint32_t>(at.x_offset, INT32_MAX));
        opts.y_offset = static_cast<int32_t>(std::min<uint32_t>(at.y_offset, INT32_MAX));
        // The writer takes a size only as a factor of its default: 720 pixels of width give 720 /
        // 480 = 1.5.
        opts.x_scale = at.width / writer_width;
        opts.y_scale = at.height / writer_height;
        if (characters(description) <= most_description) opts.description = description.data();
        lxw_error err = worksheet_insert_chart_opt(ws_, at.row, at.column, ch, &opts);
        if (err != LXW_NO_ERROR) return fail("a chart on " + sheet_.name + ": " + lxw_strerror(err));
        // Recorded only after the insertion succeeded, with the sheet counted from one.
        if (auto entry = chart_keep_entry(index_ + 1, at.row, static_cast<uint16_t>(at.column), chart, names_))
            lists.chart_keeps.push_back(std::move(*entry));

        if (chart.kept) {
            chart_placement place;
            // Counted from zero here, unlike the sheet number in the keep entry above.
            place.sheet = index_;
            place.row = at.row;
            place.column = at.column;
            place.kept = *chart.kept;
            // Describes the chart as a reader would find it in the written package, not as the
            // book has it; the series below are adapted for the same reason.
            place.type = read_type(kind);
            if (percent_kind(kind)) place.stacked = "percent";
            else if (kind == LXW_CHART_BAR_STACKED || kind == LXW_CHART_COLUMN_STACKED || kind == LXW_CHART_AREA_STACKED)
                place.stacked = "stacked";
            for (size_t i = 0; i < kept.size(); ++i) {
                // Works on a copy, as the sheet names and kinds are overwritten with the written
                // ones.
                ChartSeriesOut s = *kept[i].s;
                // Only series whose value sheet resolved were kept, so this lookup has a result.
                s.values.sheet = *names_(s.values.sheet);
                if (s.categories) {
                    if (auto n = names_(s.categories->sheet)) s.categories->sheet = *n;
                    else s.categories.reset();
                }
                if (plan.series[i].drop_categories) s.categories.reset();
                if (s.name_ref) {
                    if (auto n = names_(s.name_ref->sheet)) s.name_ref->sheet = *n;
                    else s.name_ref.reset();
                }
                s.kind = plan.series[i].second ? second : place.type;
                s.secondary = plan.series[i].secondary;
                place.series.push_back(std::move(s));
            }
            lists.kept_charts.push_back(std::move(place));
        }
        // The second value axis exists only when some series uses it; otherwise its title and
        // bounds are left out of the plan.
        if (any_secondary) {
            std::string y2 = title_text(chart.y2.title);
            if (!y2.empty()) plan.y2_title = y2;
            plan.y2_min = chart.y2.min;
            plan.y2_max = chart.y2.max;
        }
        return true;
    }

    // The writer moves an anchor whose offset fills its cell on to the next
    // cell. Moved here first, the cell it is given is the cell its drawing
    // names, which is where the chart keeping looks for the chart.
    void roll_over(AnchorPlacement& at) const {
        // Measures a cell by placing an anchor from its own corner to the corner of the next cell,
        // so sizes follow the same rules as the chart's anchor.
        auto size = [&](double c, double r) {
            return anchor_to_pixels({c, r, 0, 0}, {c + 1, r + 1, 0, 0}, sheet_, book_.defaults);
        };
        AnchorPlacement cell = size(at.column, at.row);
        // An offset of 70 in a column 64 pixels wide moves to the next column with 6 left over. It
        // moves by one cell at most, and in the last column the offset stays as it is.
        if (at.x_offset >= cell.width && at.column < exchange::k_last_col) {
            at.x_offset -= cell.width;
            ++at.column;
        }
        if (at.y_offset >= cell.height && at.row < exchange::k_last_row) {
            at.y_offset -= cell.height;
            ++at.row;
        }
    }

    void write_axes(const ChartOut& chart, lxw_chart* ch, uint8_t kind) {
        // The writer's x axis is the one along the bottom, which on a bar
        // chart is the value axis.
        bool bar = chart.type == "bar";
        lxw_chart_axis* value = bar ? ch->x_axis : ch->y_axis;
        // Titles follow the writer's own axes, while the gridlines and the bounds of chart.y
        // follow the value axis, which differs on a bar chart.
        std::string x = title_text(chart.x.title), y = title_text(chart.y.title);
        if (!x.empty()) chart_axis_set_name(ch->x_axis, x.c_str());
        if (!y.empty()) chart_axis_set_name(ch->y_axis, y.c_str());
        // Gridlines disappear only when the setting is false; leaving it unset shows them.
        chart_axis_major_gridlines_set_visible(value, chart.y.grid != false);
        if (!percent_kind(kind)) {
            if (chart.y.min && std::isfinite(*chart.y.min)) chart_axis_set_min(value, *chart.y.min);
            if (chart.y.max && std::isfinite(*chart.y.max)) chart_axis_set_max(value, *chart.y.max);
        }
        // The x axis has a numeric range only in a true scatter plot. A scatter chart that was
        // switched to a line kind has categories there, so its x bounds are skipped.
        if (kind == LXW_CHART_SCATTER) {
            if (chart.x.min && std::isfinite(*chart.x.min)) chart_axis_set_min(ch->x_axis, *chart.x.min);
            if (chart.x.max && std::isfinite(*chart.x.max)) chart_axis_set_max(ch->x_axis, *chart.x.max);
        }
    }

    lxw_workbook* wb_;
    lxw_worksheet* ws_;
    const exchange::XlsxOut& book_;
    size_t index_;
    const exchange::XlsxSheet& sheet_;
    // Runs parallel to the written names, so a book name's position leads to its written form.
    std::vector<std::string> book_names_;
    sheet_name_resolver names_;
};

}  // namespace

// An index past the last sheet or a sheet without charts is a success with nothing done, which
// also guarantees the constructor a valid index.
status write_sheet_charts(lxw_workbook* wb, lxw_worksheet* ws, const exchange::XlsxOut& book, size_t index,
                          const std::vector<std::string>& written_names, patch_lists& lists) {
    if (index >= book.sheets.size() || book.sheets[index].charts.empty()) return done();
    return sheet_charts(wb, ws, book, index, written_names).run(lists);
}

result<std::vector<uint8_t>> restore_book_charts(std::vector<uint8_t> package, const exchange::XlsxOut& book,
                                                 const std::vector<std::string>& written_names,
                                                 const std::vector<xlsx_keep::ChartKeepEntry>& requests) {
    // Used when the book carries no opaque data, so the restoration still receives a valid, empty
    // object. It is static because only a reference to it is passed on.
    static const exchange::Opaque none;
    const exchange::Opaque& opaque = book.calc && book.calc->opaque ? *book.calc->opaque : none;
    // Every exported sheet has its written name.
    xlsx_keep::NamedSheets sheets;
    // Throws if there are fewer written names than sheets, instead of pairing a sheet with a wrong
    // name. The pointers lead into the book, which must stay unchanged during the call.
    for (size_t i = 0; i < book.sheets.size(); ++i) sheets.push_back({written_names.at(i), &book.sheets[i]});
    auto restored = xlsx_keep::restore_kept_charts(std::move(package), opaque, requests, sheets);
    if (!restored) return fail(restored.error().text);
    return std::move(restored).value();
}

}  // namespace qiro::xlsx_export
