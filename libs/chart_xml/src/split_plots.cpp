// The plot pass: one walk over the tokenizer's events. Everything outside
// the writer's plot element is copied as it stands; the plot element is
// taken apart into its own children and its series' children (as spans of
// the part's text) and written again as up to four plot elements; the
// secondary axes go in after the last axis of the plot area.

#include "chart_xml/split_plots.h"

#include <charconv>
#include <cstdint>

#include "xml/attributes.h"
#include "xml/tokenizer.h"
#include "xml/writer.h"

namespace qiro::chart_xml {

namespace {

// The root's attributes are compared with this by value, so the prefix used for drawing elements
// is the one the part itself binds to the namespace.
constexpr std::string_view drawing_ns = "http://schemas.openxmlformats.org/drawingml/2006/main";

// One element of the plot, or of one of its series: where it stands in the
// part's text.
struct node {
    // Both names are views into the part's text, as the offsets below are, so a node means nothing
    // once that text is gone.
    std::string_view qname;
    std::string_view local;
    // Offsets of the opening "<", just past the start tag, the closing "</", and just past the end
    // tag. A <c:v>7</c:v> at 100 has 100, 105, 106 and 112. An empty element has the last three
    // equal.
    size_t begin = 0, open_end = 0, close_begin = 0, end = 0;
    bool empty = false;
    std::vector<node> kids;  // recorded for the plot and its series only
};

bool is_axis(std::string_view local) {
    return local == "catAx" || local == "valAx" || local == "dateAx" || local == "serAx";
}

// The length test keeps a bare "Chart" out. The match is on the ending, so "barChart" and
// "bar3DChart" both pass, while "chart" and "plotArea" do not.
bool is_plot(std::string_view local) {
    return local.size() > 5 && local.substr(local.size() - 5) == "Chart";
}

// std::to_chars writes the shortest text that reads back as the same double and ignores the
// locale, so 1.5 gives "1.5" with a point everywhere. That text fits well inside 32 characters; a
// failed conversion gives "0".
std::string number_text(double v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

// Holds the state of one pass. run() walks the events and keeps spans of the plot, write_plots()
// turns them into new plots when the plot closes, and secondary_axes() follows when the plot area
// closes, because it needs what both the plots and the axes after them have left in the members.
// One object serves one run.
class splitter {
  public:
    splitter(std::string_view text, const plot_plan& plan) : text_(text), plan_(plan) {}

    std::optional<std::string> run() {
        xml::tokenizer tok(text_);
        xml::event ev;
        // Room for the added plots and axes, so that the output seldom has to grow: a part of
        // 80000 bytes reserves 80000 + 10000 + 2048 = 92048. It is only a hint, and longer output
        // still fits.
        out_.reserve(text_.size() + text_.size() / 8 + 2048);
        // The open elements inside the plot that are recorded; null for the
        // deeper ones, which only count.
        std::vector<node*> path;
        // The number of elements open around the current event. An element whose start tag is seen
        // at level n has its end tag seen at n + 1, since the count drops only after that tag is
        // handled; the comparisons below depend on this.
        size_t level = 0;
        // The levels at which the plot area and the plot opened. An empty optional means not met
        // yet or, for the plot area, already closed.
        std::optional<size_t> plot_area, plot_level;
        bool plot_done = false;
        // An offset into the output, not into the part: the place just after the last axis copied
        // so far.
        size_t axes_end = std::string::npos;
        std::optional<size_t> axis_level;
        std::string_view axis_local, axis_pos;
        while (tok.next(ev) && ev.kind != xml::kind::end) {
            bool start = ev.kind == xml::kind::start_tag, empty = ev.kind == xml::kind::empty_tag;
            std::string_view local = (start || empty || ev.kind == xml::kind::end_tag)
                                         ? xml::local_name(ev.name)
                                         : std::string_view();
            // Only the root's own tag is searched, as level is 0 nowhere else before the root
            // closes.
            if (level == 0 && (start || empty)) find_drawing_prefix(ev.body);
            if (plot_level && !plot_done) {
                // Inside the writer's plot element.
                size_t at = static_cast<size_t>(ev.offset);
                if (start || empty) {
                    node* parent = path.empty() ? nullptr : path.back();
                    node* made = nullptr;
                    // The level is still that of the parent's content here. The plot's children
                    // stand at plot_level + 1 and their children at plot_level + 2; below that
                    // nothing is recorded, because whole spans are enough to copy it.
                    if (parent && (parent == &plot_ || level == *plot_level + 2)) {
                        // The pointers on the path survive the growth of this vector: a sibling is
                        // added only after the previous one has closed and left the path, so no
                        // open node lies in the vector that may move.
                        parent->kids.push_back(node{ev.name, local, at, at + ev.raw.size(), 0, 0, empty, {}});
                        made = &parent->kids.back();
                        // No end tag event follows an empty element, so its remaining offsets have
                        // to be set at once.
                        if (empty) made->close_begin = made->end = at + ev.raw.size();
                    }
                    if (start) {
                        // A null goes on the path as well, so that each end tag pops exactly one
                        // entry and the path stays in step with the level.
                        path.push_back(made);
                        ++level;
                    }
                } else if (ev.kind == xml::kind::end_tag) {
                    --level;
                    node* closing = path.back();
                    path.pop_back();
                    if (closing) {
                        closing->close_begin = at;
                        closing->end = at + ev.raw.size();
                    }
                    // The plot's own end tag. Its offsets were filled in just above, which
                    // write_plots needs in order to copy the closing tag.
                    if (level == *plot_level) {
                        plot_done = true;
                        if (!write_plots()) return std::nullopt;
                    }
                }
                // Nothing inside the plot is copied as it passes; what is kept of it reaches the
                // output through the recorded spans.
                continue;
            }
            // Takes the first plot element standing directly in the plot area. Once plot_level is
            // set no other matches, so later plots are copied through like the rest.
            if (start && plot_area && !plot_level && level == *plot_area + 1 && is_plot(local)) {
                plot_level = level;
                size_t at = static_cast<size_t>(ev.offset);
                plot_ = node{ev.name, local, at, at + ev.raw.size(), 0, 0, false, {}};
                path.push_back(&plot_);
                ++level;
                continue;
            }
            if (start && local == "plotArea" && !plot_area) plot_area = level;
            if (plot_area && plot_done) {
                if (start && level == *plot_area + 1 && is_axis(local)) {
                    axis_level = level;
                    axis_local = local;
                    // Cleared for each axis, so that one without an axPos does not take the
                    // position of the axis before it.
                    axis_pos = {};
                } else if (empty && axis_level && level == *axis_level + 1 && local == "axPos") {
                    axis_pos = xml::attr_raw(ev.body, "val").value_or("");
                }
            }
            // The plot area's end tag is not yet in the output here, so the size of the output is
            // a place still inside the plot area. That is where the new axes go if no axis was
            // seen.
            if (ev.kind == xml::kind::end_tag && plot_area && level == *plot_area + 1) {
                // The plot area closes: the new axes go after its last axis.
                if (!plot_done) return std::nullopt;
                std::string axes = secondary_axes();
                if (axes_end == std::string::npos) axes_end = out_.size();
                // When no series is secondary the text is empty and the insertion changes nothing.
                out_.insert(axes_end, axes);
                plot_area.reset();
            }
            out_.append(ev.raw);
            if (start) ++level;
            if (ev.kind == xml::kind::end_tag) {
                --level;
                if (axis_level && level == *axis_level) {
                    axes_end = out_.size();
                    // The first axis at the bottom or top wins. secondary_axes() reads its kind to
                    // choose the kind of the hidden axis.
                    if (horizontal_.empty() && (axis_pos == "b" || axis_pos == "t"))
                        horizontal_ = std::string(axis_local);
                    axis_level.reset();
                }
            }
        }
        // All or nothing: a tokenizer error, a part without a finished plot, or a plot area still
        // open at the end gives no text, even though much of the output may have been built.
        if (tok.last_error().code != xml::error_code::none || !plot_done || plot_area) return std::nullopt;
        // A member is not moved from by a plain return, so the move is spelled out to spare a copy
        // of the whole part. It leaves the output spent.
        return std::move(out_);
    }

  private:
    // The prefix is stored with its colon or empty, so "axId" becomes "c:axId" in a prefixed part
    // and stays "axId" where the chart namespace is the default one.
    std::string q(std::string_view local) const { return prefix_ + std::string(local); }
    std::string a(std::string_view local) const { return drawing_prefix_ + std::string(local); }
    std::string_view span(size_t from, size_t to) const { return text_.substr(from, to - from); }
    std::string_view whole(const node& n) const { return span(n.begin, n.end); }

    // The first attribute holding the namespace decides: xmlns:x gives "x:", and a plain xmlns
    // gives an empty prefix.
    void find_drawing_prefix(std::string_view attrs) {
        xml::attribute_cursor cur(attrs);
        xml::attribute at;
        while (cur.next(at)) {
            if (at.value != drawing_ns) continue;
            if (at.name.starts_with("xmlns:")) drawing_prefix_ = std::string(at.name.substr(6)) + ":";
            else if (at.name == "xmlns") drawing_prefix_.clear();
            drawing_declared_ = true;
            return;
        }
    }

    // The attribute that declares the drawing namespace where it is used,
    // for a part whose root does not.
    std::string drawing_decl() const {
        if (drawing_declared_) return {};
        return " xmlns:a=\"" + std::string(drawing_ns) + "\"";
    }

    // Sorts the plot's children, gives each series to one of four buffers, then writes the plots
    // that have any. False means the plan does not fit the plot or there are no two axes to share,
    // as in a pie; run() then gives up the whole part.
    bool write_plots() {
        // Set before anything is written, since q() builds every new chart element name from it.
        prefix_ = std::string(xml::name_prefix(plot_.qname));
        if (!prefix_.empty()) prefix_ += ':';
        if (!drawing_declared_) drawing_prefix_ = "a:";
        main_kind_ = plot_.local;
        std::vector<const node*> series;
        std::vector<const node*> head, tail;
        for (const node& k : plot_.kids) {
            if (k.local == "ser") series.push_back(&k);
            else if (k.local == "axId") axis_ids_.push_back(std::string(xml::attr_raw(attr_text(k), "val").value_or("")));
            else (series.empty() ? head : tail).push_back(&k);
        }
        // Plan and part are matched by position alone, so equal counts are what makes the indexing
        // below valid.
        if (series.size() != plan_.series.size() || series.empty()) return false;
        if (axis_ids_.size() < 2) return false;
        pick_secondary_ids();

        // One buffer for each pairing of kind and axes, with the series' order kept inside each.
        // If only the second of three series is both second and secondary, main_primary gets the
        // first and third, second_secondary gets that one, and two plots are written.
        std::string main_primary, main_secondary, second_primary, second_secondary;
        for (size_t i = 0; i < series.size(); ++i) {
            const plot_series& p = plan_.series[i];
            if (p.secondary) any_secondary_ = true;
            bool main_marks = plan_.straight_lines && (main_kind_ == "lineChart" || main_kind_ == "scatterChart");
            if (!p.second) {
                copied_series(p.secondary ? main_secondary : main_primary, *series[i], main_marks);
            } else {
                std::string& to = p.secondary ? second_secondary : second_primary;
                moved_series(to, *series[i], p, plan_.second_kind);
            }
        }
        // The first plot names the chart's kind and the primary axes, so it
        // is written even when every series of the main kind went elsewhere.
        write_main_plot(main_primary, head, tail, axis_ids_[0], axis_ids_[1]);
        // The plot's own start tag, settings and trailing children are repeated, so the series on
        // the secondary axes keep the grouping and gaps of the main plot.
        if (!main_secondary.empty()) write_main_plot(main_secondary, head, tail, sec_ids_[0], sec_ids_[1]);
        if (!second_primary.empty()) write_second_plot(second_primary, axis_ids_[0], axis_ids_[1]);
        if (!second_secondary.empty()) write_second_plot(second_secondary, sec_ids_[0], sec_ids_[1]);
        return true;
    }

    std::string_view attr_text(const node& n) const {
        // The bytes between the tag's name and its closing ">" or "/>".
        std::string_view tag = span(n.begin, n.open_end);
        // For <c:axId val="1"/> the tag has 17 bytes, from is 1 + 6 = 7 and to is 17 - 2 = 15. The
        // result keeps its leading space, which renamed() relies on when it puts it right after a
        // new name.
        size_t from = 1 + n.qname.size();
        size_t to = tag.size() - (n.empty ? 2 : 1);
        return from <= to ? tag.substr(from, to - from) : std::string_view();
    }

    // Finds two ids that the plot's axes do not use, starting just above the highest: 10 and 20
    // give 21 and 22. An id that is not wholly a number is left out of the maximum.
    void pick_secondary_ids() {
        uint64_t top = 0;
        for (const std::string& id : axis_ids_) {
            uint64_t v = 0;
            auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
            if (ec == std::errc() && p == id.data() + id.size() && v > top) top = v;
        }
        // Two more ids must still fit in 32 bits. Otherwise the search starts at 1 and steps over
        // what is used: with 4294967295 and 1 taken it gives 2 and 3.
        if (top > UINT32_MAX - 2) top = 0;
        uint64_t next = top + 1;
        for (std::string& id : sec_ids_) {
            for (;; ++next) {
                std::string t = std::to_string(next);
                bool taken = false;
                for (const std::string& used : axis_ids_) taken = taken || used == t;
                if (!taken) {
                    id = t;
                    // The first new id is not in axis_ids_, so without this step the second search
                    // would find the same number again.
                    ++next;
                    break;
                }
            }
        }
    }

    void write_main_plot(const std::string& series, const std::vector<const node*>& head,
                         const std::vector<const node*>& tail, const std::string& ax1, const std::string& ax2) {
        out_.append(span(plot_.begin, plot_.open_end));
        for (const node* n : head) out_.append(whole(*n));
        out_.append(series);
        for (const node* n : tail) out_.append(whole(*n));
        xml::writer w(out_);
        w.empty(q("axId"), {{"val", ax1}});
        w.empty(q("axId"), {{"val", ax2}});
        out_.append(span(plot_.close_begin, plot_.end));
    }

    static std::string_view plot_element(std::string_view kind) {
        if (kind == "line") return "lineChart";
        if (kind == "area") return "areaChart";
        if (kind == "scatter") return "scatterChart";
        return "barChart";
    }

    // Children go out in the order the chart schema sets: settings, series, then marker or gap
    // width, then the axis ids. The series text is appended between the writer's calls, so the
    // writer and the append must both add to the end of the same output.
    void write_second_plot(const std::string& series, const std::string& ax1, const std::string& ax2) {
        std::string_view kind = plan_.second_kind;
        std::string el = q(plot_element(kind));
        xml::writer w(out_);
        w.start(el);
        if (kind == "scatter") {
            w.empty(q("scatterStyle"), {{"val", "lineMarker"}});
        } else if (kind == "line" || kind == "area") {
            w.empty(q("grouping"), {{"val", "standard"}});
        } else {
            w.empty(q("barDir"), {{"val", "col"}});
            w.empty(q("grouping"), {{"val", "clustered"}});
        }
        w.empty(q("varyColors"), {{"val", "0"}});
        out_.append(series);
        if (kind == "line") w.empty(q("marker"), {{"val", "1"}});
        if (kind != "line" && kind != "area" && kind != "scatter") w.empty(q("gapWidth"), {{"val", "150"}});
        w.empty(q("axId"), {{"val", ax1}});
        w.empty(q("axId"), {{"val", ax2}});
        w.end(el);
    }

    // A series of a line or scatter plot says that its line is not smoothed.
    void unsmoothed(std::string& to, const node& ser) const {
        if (!plan_.straight_lines) return;
        for (const node& k : ser.kids)
            if (k.local == "smooth") return;
        xml::writer(to).empty(q("smooth"), {{"val", "0"}});
    }

    void copied_series(std::string& to, const node& ser, bool marks) const {
        if (!marks) {
            to.append(whole(ser));
            return;
        }
        const node* ext = nullptr;
        for (const node& k : ser.kids)
            if (k.local == "extLst") ext = &k;
        // The schema puts smooth after the values and before extLst, so the series is cut there,
        // or before its end tag when it has no extLst.
        size_t cut = ext ? ext->begin : ser.close_begin;
        to.append(span(ser.begin, cut));
        unsmoothed(to, ser);
        to.append(span(cut, ser.end));
    }

    // A series written into a plot of another kind: the kind's own children
    // added, the ones it cannot hold left out, categories and values named
    // as the kind names them.
    void moved_series(std::string& to, const node& ser, const plot_series& p, std::string_view kind) const {
        bool scatter = kind == "scatter";
        bool marks = scatter || kind == "line";
        bool bar = !scatter && kind != "line" && kind != "area";
        to.append(span(ser.begin, ser.open_end));
        size_t i = 0;
        bool sp_pr = false;
        for (; i < ser.kids.size(); ++i) {
            std::string_view l = ser.kids[i].local;
            if (l != "idx" && l != "order" && l != "tx" && l != "spPr") break;
            if (l == "spPr" && main_kind_ == "scatterChart" && !scatter) {
                // The writer's scatter plot gives each series without a
                // line of its own no line at all: out of it, the series
                // draws as its new kind does.
                std::string shape(whole(ser.kids[i]));
                std::string none = "<" + a("ln") + " w=\"28575\"><" + a("noFill") + "/></" + a("ln") + ">";
                // Only this exact text is taken out, so a series with a line of its own keeps it.
                if (size_t at = shape.find(none); at != std::string::npos) shape.erase(at, none.size());
                // With the line gone, <c:spPr></c:spPr> has its first ">" at 7 and its end tag at
                // 8, which is how an emptied shape is recognised and left out.
                if (shape.find("</" + q("spPr") + ">") == shape.find('>') + 1) continue;  // nothing left in it
                sp_pr = true;
                to.append(shape);
                continue;
            }
            sp_pr = sp_pr || l == "spPr";
            to.append(whole(ser.kids[i]));
        }
        xml::writer w(to);
        if (scatter && !sp_pr) {
            // Markers only, as the writer draws its own scatter series.
            w.raw("<" + q("spPr") + drawing_decl() + ">");
            w.raw("<" + a("ln") + " w=\"28575\"><" + a("noFill") + "/></" + a("ln") + ">");
            w.end(q("spPr"));
        }
        if (marks) {
            w.start(q("marker"));
            w.empty(q("symbol"), {{"val", "auto"}});
            // The colour is written as given, so the plan has to hold the bare six hex digits that
            // srgbClr takes, such as 4F81BD.
            if (p.colour) {
                w.raw("<" + q("spPr") + drawing_decl() + ">");
                w.start(a("solidFill"));
                w.empty(a("srgbClr"), {{"val", *p.colour}});
                w.end(a("solidFill"));
                w.end(q("spPr"));
            }
            w.end(q("marker"));
        }
        for (; i < ser.kids.size(); ++i) {
            const node& k = ser.kids[i];
            std::string_view l = k.local;
            // A line or scatter series has just been given a marker, and bars and areas have none.
            if (l == "marker") continue;
            if (l == "invertIfNegative" || l == "shape") {
                if (bar) to.append(whole(k));
            } else if (l == "smooth") {
                if (marks) to.append(whole(k));
            } else if (l == "pictureOptions") {
                if (bar || kind == "area") to.append(whole(k));
            } else if (l == "cat" || l == "xVal") {
                if (!p.drop_categories) renamed(to, k, scatter ? "xVal" : "cat");
            } else if (l == "val" || l == "yVal") {
                renamed(to, k, scatter ? "yVal" : "val");
            } else {
                // The loop is about to copy extLst, so smooth has to go in first. The check after
                // the loop handles the series that do not end in one, and between them it is
                // written once.
                if (l == "extLst" && marks) unsmoothed(to, ser);
                to.append(whole(k));
            }
        }
        bool ext = !ser.kids.empty() && ser.kids.back().local == "extLst";
        if (marks && !ext) unsmoothed(to, ser);
        to.append(span(ser.close_begin, ser.end));
    }

    // Only the tags change: attributes and content are copied as they stand, so <c:cat> around a
    // reference becomes <c:xVal> around the same reference.
    void renamed(std::string& to, const node& k, std::string_view local) const {
        std::string name = q(local);
        if (k.local == local) {
            to.append(whole(k));
            return;
        }
        std::string_view attrs = attr_text(k);
        to += '<';
        to += name;
        to.append(attrs);
        if (k.empty) {
            to += "/>";
            return;
        }
        to += '>';
        to.append(span(k.open_end, k.close_begin));
        to += "</";
        to += name;
        to += '>';
    }

    // Two axes are needed because a plot always names a pair: each carries one of the new ids and
    // points to the other through crossAx. Gives an empty text when no series is secondary.
    std::string secondary_axes() const {
        std::string out;
        if (!any_secondary_) return out;
        bool scatter_main = main_kind_ == "scatterChart";
        // An area or scatter chart meets its value axis at the points themselves; others leave
        // half a category of room on each side.
        bool mid = scatter_main || main_kind_ == "areaChart";
        xml::writer w(out);
        // The value axis on the right, crossing the hidden one at its end.
        w.start(q("valAx"));
        w.empty(q("axId"), {{"val", sec_ids_[1]}});
        w.start(q("scaling"));
        w.empty(q("orientation"), {{"val", "minMax"}});
        // The schema wants max before min. A limit missing from the plan is not written, which
        // leaves that end of the scale automatic.
        if (plan_.y2_max) w.empty(q("max"), {{"val", number_text(*plan_.y2_max)}});
        if (plan_.y2_min) w.empty(q("min"), {{"val", number_text(*plan_.y2_min)}});
        w.end(q("scaling"));
        w.empty(q("delete"), {{"val", "0"}});
        w.empty(q("axPos"), {{"val", "r"}});
        if (plan_.y2_title && !plan_.y2_title->empty()) {
            w.start(q("title"));
            w.start(q("tx"));
            w.raw("<" + q("rich") + drawing_decl() + ">");
            w.empty(a("bodyPr"), {{"rot", "-5400000"}, {"vert", "horz"}});
            w.empty(a("lstStyle"));
            w.start(a("p"));
            w.start(a("pPr"));
            w.empty(a("defRPr"));
            w.end(a("pPr"));
            w.start(a("r"));
            w.empty(a("rPr"), {{"lang", "en-US"}});
            w.start(a("t"));
            w.text(*plan_.y2_title);
            w.end(a("t"));
            w.end(a("r"));
            w.end(a("p"));
            w.end(q("rich"));
            w.end(q("tx"));
            w.empty(q("overlay"), {{"val", "0"}});
            w.end(q("title"));
        }
        w.empty(q("numFmt"), {{"formatCode", "General"}, {"sourceLinked", "1"}});
        w.empty(q("tickLblPos"), {{"val", "nextTo"}});
        w.empty(q("crossAx"), {{"val", sec_ids_[0]}});
        w.empty(q("crosses"), {{"val", "max"}});
        w.empty(q("crossBetween"), {{"val", mid ? "midCat" : "between"}});
        w.end(q("valAx"));
        // The horizontal axis the secondary plots need, never shown.
        std::string across = q(horizontal_ == "valAx" || scatter_main ? "valAx" : "catAx");
        w.start(across);
        w.empty(q("axId"), {{"val", sec_ids_[0]}});
        w.start(q("scaling"));
        w.empty(q("orientation"), {{"val", "minMax"}});
        w.end(q("scaling"));
        w.empty(q("delete"), {{"val", "1"}});
        w.empty(q("axPos"), {{"val", "b"}});
        w.empty(q("numFmt"), {{"formatCode", "General"}, {"sourceLinked", "1"}});
        w.empty(q("tickLblPos"), {{"val", "nextTo"}});
        w.empty(q("crossAx"), {{"val", sec_ids_[1]}});
        w.empty(q("crosses"), {{"val", "autoZero"}});
        // crossBetween belongs to value axes, and the three label settings to category axes;
        // neither kind may hold the other's.
        if (across == q("valAx")) {
            w.empty(q("crossBetween"), {{"val", "midCat"}});
        } else {
            w.empty(q("auto"), {{"val", "1"}});
            w.empty(q("lblAlgn"), {{"val", "ctr"}});
            w.empty(q("lblOffset"), {{"val", "100"}});
        }
        w.end(across);
        return out;
    }

    std::string_view text_;
    // Held by reference, as the text is by view, so both must outlive the object.
    // split_chart_plots uses it within a single expression.
    const plot_plan& plan_;
    std::string out_;
    node plot_;
    std::string prefix_;
    std::string drawing_prefix_ = "a:";
    bool drawing_declared_ = false;
    std::string_view main_kind_;
    std::vector<std::string> axis_ids_;
    // The first is the hidden horizontal axis and the second the value axis on the right, the same
    // order in which the plots write them.
    std::string sec_ids_[2];
    bool any_secondary_ = false;
    std::string horizontal_;
};

}  // namespace

bool plot_plan::changes() const {
    if (straight_lines) return true;
    for (const plot_series& s : series)
        if (s.second || s.secondary) return true;
    return false;
}

std::optional<std::string> split_chart_plots(std::string_view part_text, const plot_plan& plan) {
    // A plan that asks for nothing returns the text untouched and unparsed, so even a part that
    // the splitter would refuse comes back as it is.
    if (!plan.changes()) return std::string(part_text);
    return splitter(part_text, plan).run();
}

}  // namespace qiro::chart_xml
