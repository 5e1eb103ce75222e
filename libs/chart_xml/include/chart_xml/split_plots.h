#pragma once
// Combined plots and secondary axes for a chart part the xlsx writer made.
// The writer draws one plot of one kind; the export writes every series into
// it in order and hands this pass a plan saying where each series belongs.
// The pass moves the series into plot elements in this order: the main kind
// on the primary axes, the main kind on secondary axes, the second kind on
// the primary axes, the second kind on secondary axes (the chart reader
// takes the first plot for the chart's type and a plot on other axes than
// the first one's as secondary), and adds the secondary axes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::chart_xml {

struct plot_series {
    bool second = false;     // drawn with the plan's second kind
    bool secondary = false;  // against the secondary value axis
    // The writer wrote categories only because its scatter plot cannot do
    // without them; the series has none.
    bool drop_categories = false;
    std::optional<std::string> colour;  // six hex digits: the fill of a moved series' markers
    bool operator==(const plot_series&) const = default;
};

struct plot_plan {
    std::string second_kind;          // "column", "line", "area" or "scatter"; empty for none
    std::vector<plot_series> series;  // in the order the part holds them
    std::optional<std::string> y2_title;
    std::optional<double> y2_min, y2_max;
    // Every series of a line or scatter plot says its line is not smoothed:
    // LibreOffice smooths the lines of a series that does not say, unless
    // the file says Excel 2007 wrote it.
    bool straight_lines = false;
    // Whether the pass changes anything.
    bool changes() const;
    bool operator==(const plot_plan&) const = default;
};

// The part's text with its series split as `plan` says; none when the part
// is not the one-plot part the plan was made for (no plot, another number of
// series, a syntax error), which the caller then keeps as it is.
std::optional<std::string> split_chart_plots(std::string_view part_text, const plot_plan& plan);

}  // namespace qiro::chart_xml
