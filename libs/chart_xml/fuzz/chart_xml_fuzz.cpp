// Fuzz entry for the chart part reader: any bytes read without a crash or a
// leak, and whatever chart comes back holds what the record promises.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chart_xml/read_chart.h"
#include "drawing_colour.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto chart = qiro::chart_xml::parse_chart_xml(text, qiro::chart_xml::testing::drawing_colour);
    auto plain = qiro::chart_xml::parse_chart_xml(text, nullptr);
    check(chart.has_value() == plain.has_value());
    if (!chart) return 0;
    check(!chart->type.empty() && !chart->series.empty());
    check(chart->series.size() == plain->series.size());
    for (const auto& s : chart->series) {
        check(!s.name.empty());
        check(!s.colour || (s.colour->size() == 7 && (*s.colour)[0] == '#'));
    }
    for (const auto& s : plain->series) check(!s.colour);
    return 0;
}
