// Chart part reader throughput on a generated chart part of many series with
// cached categories and values, against a pass of the bare tokenizer over the
// same bytes in the same run: the tokenizer is the floor the reader stands on.
//
//   bench_chart_xml [megabytes]   (default 16)
//
// Prints one figure per line: MB/s of each and the reader's time over the floor's.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "chart_xml/read_chart.h"
#include "xml/tokenizer.h"

namespace {

// A line chart as Excel writes one: every series names its cells, carries a
// colour and caches its category labels and its values.
std::string make_chart(size_t bytes) {
    std::string s;
    s.reserve(bytes + 4096);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Daily readings</a:t></a:r>"
         "</a:p></c:rich></c:tx><c:overlay val=\"0\"/></c:title><c:autoTitleDeleted val=\"0\"/>"
         "<c:plotArea><c:layout/><c:lineChart><c:grouping val=\"standard\"/>"
         "<c:varyColors val=\"0\"/>";
    const unsigned points = 400;
    char buf[512];
    uint64_t seed = 12345;
    for (unsigned ser = 0; s.size() < bytes; ++ser) {
        unsigned col = ser + 1;
        int n = std::snprintf(
            buf, sizeof buf,
            "<c:ser><c:idx val=\"%u\"/><c:order val=\"%u\"/><c:tx><c:strRef><c:f>Data!$%c%c$1"
            "</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>Reading %u</c:v>"
            "</c:pt></c:strCache></c:strRef></c:tx><c:spPr><a:ln w=\"28575\" cap=\"rnd\">"
            "<a:solidFill><a:srgbClr val=\"%06X\"><a:lumMod val=\"75000\"/></a:srgbClr>"
            "</a:solidFill><a:round/></a:ln></c:spPr><c:marker><c:symbol val=\"none\"/>"
            "</c:marker><c:cat><c:strRef><c:f>Data!$A$2:$A$%u</c:f><c:strCache>"
            "<c:ptCount val=\"%u\"/>",
            ser, ser, 'A' + col / 26 % 26, 'A' + col % 26, ser, ser * 2654435761u & 0xFFFFFF,
            points + 1, points);
        s.append(buf, n);
        for (unsigned p = 0; p < points; ++p) {
            n = std::snprintf(buf, sizeof buf, "<c:pt idx=\"%u\"><c:v>Day %u</c:v></c:pt>", p,
                              p + 1);
            s.append(buf, n);
        }
        n = std::snprintf(buf, sizeof buf,
                          "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Data!$%c%c$2:"
                          "$%c%c$%u</c:f><c:numCache><c:formatCode>General</c:formatCode>"
                          "<c:ptCount val=\"%u\"/>",
                          'A' + col / 26 % 26, 'A' + col % 26, 'A' + col / 26 % 26,
                          'A' + col % 26, points + 1, points);
        s.append(buf, n);
        for (unsigned p = 0; p < points; ++p) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            unsigned v = static_cast<unsigned>(seed >> 40);
            n = std::snprintf(buf, sizeof buf, "<c:pt idx=\"%u\"><c:v>%u.%03u</c:v></c:pt>", p,
                              v % 10000, v % 997);
            s.append(buf, n);
        }
        s += "</c:numCache></c:numRef></c:val><c:smooth val=\"0\"/></c:ser>";
    }
    s += "<c:marker val=\"1\"/><c:axId val=\"500\"/><c:axId val=\"501\"/></c:lineChart>"
         "<c:catAx><c:axId val=\"500\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
         "<c:delete val=\"0\"/><c:axPos val=\"b\"/><c:crossAx val=\"501\"/></c:catAx>"
         "<c:valAx><c:axId val=\"501\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
         "<c:delete val=\"0\"/><c:axPos val=\"l\"/><c:majorGridlines/><c:crossAx val=\"500\"/>"
         "</c:valAx></c:plotArea><c:legend><c:legendPos val=\"b\"/></c:legend>"
         "<c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>";
    return s;
}

double seconds_of(const std::function<uint64_t()>& run, uint64_t& out) {
    auto t0 = std::chrono::steady_clock::now();
    out = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::optional<std::string> srgb(std::string_view kind, std::string_view value,
                                std::span<const qiro::chart_xml::colour_modifier>) {
    if (kind != "srgbClr" || value.size() != 6) return std::nullopt;
    return "#" + std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
    size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    std::string part = make_chart(mb << 20);
    double size_mb = static_cast<double>(part.size()) / (1 << 20);
    std::printf("chart part: %.1f MB\n", size_mb);

    auto bare = [&] {
        qiro::xml::tokenizer t{std::string_view(part)};
        qiro::xml::event ev;
        uint64_t n = 0;
        while (t.next(ev) && ev.kind != qiro::xml::kind::end) ++n;
        return n;
    };
    auto read = [&] {
        auto c = qiro::chart_xml::parse_chart_xml(part, srgb);
        return c ? static_cast<uint64_t>(c->series.size()) : 0;
    };
    // The two take turns and each keeps its best pass, so a busy machine
    // slows both alike rather than whichever ran during the burst.
    uint64_t events = 0, series = 0;
    double floor = 1e9, reader = 1e9;
    for (int i = 0; i < 9; ++i) {
        floor = std::min(floor, seconds_of(bare, events));
        reader = std::min(reader, seconds_of(read, series));
    }
    std::printf("bare tokenizer: %.0f MB/s (%llu events)\n", size_mb / floor,
                static_cast<unsigned long long>(events));
    std::printf("parse_chart_xml: %.0f MB/s (%llu series)\n", size_mb / reader,
                static_cast<unsigned long long>(series));
    std::printf("reader over the floor: %.2fx\n", reader / floor);
    return series ? 0 : 1;
}
