// The drawings reader on a generated book of 1,000 pictures (about 90 MB)
// over 10 sheets, against reading the same media parts whole with the zip
// reader in the same run: that read is the floor the reader stands on, and
// the reader's figure includes its Base64, its anchors and its placement.
//
//   bench_drawings [pictures] [kilobytes each]   (defaults 1000, 90)
//
// Then a drawing of a million anchors naming one chart part, against
// streaming the same drawing's events with nothing done: the chart part is
// read and parsed once, so the reader's time stays near that floor.
//
// Prints one figure per line: seconds of each (best of 5) and the ratio.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "import_state/part_ops.h"
#include "xlsx_import/drawings.h"
#include "zip_maker.h"

namespace {

using namespace qiro;

// Highest byte first, as PNG stores its numbers: 800 gives 00 00 03 20.
std::string be32(uint32_t v) {
    std::string o;
    for (int s = 24; s >= 0; s -= 8) o += char((v >> s) & 0xFF);
    return o;
}

// A PNG header and noise: pictures as stored parts barely compress.
std::string picture(size_t bytes, std::mt19937_64& rng) {
    // 24 bytes: the signature (8), the chunk length (4), the chunk name (4), and a width of 800
    // and a height of 600 (4 each).
    std::string o = "\x89PNG\r\n\x1a\n" + be32(13) + "IHDR" + be32(800) + be32(600);
    o.reserve(bytes);
    while (o.size() + 8 <= bytes) {
        uint64_t v = rng();
        o.append(reinterpret_cast<const char*>(&v), 8);
    }
    // Sets the exact length, since main checks the bytes it read against the number of pictures
    // times this size. It fills up to 7 bytes that the 8-byte steps left over, and cuts the header
    // if `bytes` is under 24.
    o.resize(bytes, '\0');
    return o;
}

// Only the opening tag, so whoever builds a relationships part adds the closing one.
const char* rels_head = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";

// `type` is the last word of the relationship type. `target` is relative to the folder of the part
// that owns the relationships, hence the "../" in the callers.
std::string rel(const std::string& id, const char* type, const std::string& target) {
    return R"(<Relationship Id=")" + id + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
           type + R"(" Target=")" + target + R"("/>)";
}

// Lays pictures out 20 to a band, 3 columns and 8 rows apart, so i = 45 lands at column 15, row
// 16. `i` counts within one sheet, while `id` must match a relationship of the same drawing. The
// size is 2 by 1.5 inches at 914,400 units to the inch.
std::string anchor(int i, const std::string& id) {
    std::string c = std::to_string(i % 20 * 3), r = std::to_string(i / 20 * 8);
    return "<xdr:oneCellAnchor><xdr:from><xdr:col>" + c + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + r +
           "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"1828800\" cy=\"1371600\"/><xdr:pic>"
           "<xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(i + 2) + "\" name=\"Picture " + std::to_string(i + 1) +
           "\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" + id +
           "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"1828800\" cy=\"1371600\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
           "</xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>";
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// One area series that names its cells but caches no values, which keeps the part small. All the
// anchors in many_charts lead to it.
const char* area_chart =
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea>"
    "<c:areaChart><c:grouping val=\"standard\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:strRef>"
    "<c:f>Data!$B$1</c:f></c:strRef></c:tx><c:cat><c:numRef><c:f>Data!$A$2:$A$6</c:f></c:numRef></c:cat><c:val>"
    "<c:numRef><c:f>Data!$B$2:$B$6</c:f></c:numRef></c:val></c:ser><c:axId val=\"1\"/><c:axId val=\"2\"/>"
    "</c:areaChart><c:catAx><c:axId val=\"1\"/><c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/>"
    "<c:crossAx val=\"1\"/></c:valAx></c:plotArea></c:chart></c:chartSpace>";

// Linux gives ru_maxrss in kilobytes. It is the highest use so far and never falls, so a
// difference of two readings shows only growth beyond the earlier peak.
long peak_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Builds a package in memory whose anchors all use the same rId1, then times the event stream and
// the reader over it. True only if the last round gave one chart for each anchor.
bool many_charts(int anchors) {
    zip::testing::maker m;
    m.add("xl/worksheets/_rels/sheet1.xml.rels",
          rels_head + rel("rId1", "drawing", "../drawings/drawing1.xml") + "</Relationships>");
    std::string body =
        "<wsDr xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    // Each anchor has its own row and the columns repeat after 50: anchor 123 is at column 23, row
    // 123.
    for (int i = 0; i < anchors; ++i)
        body += "<oneCellAnchor><from><col>" + std::to_string(i % 50) + "</col><row>" + std::to_string(i) +
                "</row></from><graphicFrame><c:chart r:id=\"rId1\"/></graphicFrame></oneCellAnchor>";
    body += "</wsDr>";
    m.add("xl/drawings/drawing1.xml", body);
    m.add("xl/drawings/_rels/drawing1.xml.rels",
          rels_head + rel("rId1", "chart", "../charts/chart1.xml") + "</Relationships>");
    m.add("xl/charts/chart1.xml", area_chart);
    std::string bytes = m.build();
    std::printf("drawing of %d chart anchors naming one chart part: %zu bytes\n", anchors, body.size());
    // clear keeps the memory and shrink_to_fit asks for its release, so the large text needn't
    // stay beside the package. The line above prints its size and must come first.
    body.clear();
    body.shrink_to_fit();
    // The package gets a vector of its own, so `bytes` can be dropped right after.
    auto opened = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    bytes.clear();
    bytes.shrink_to_fit();
    if (!opened) return false;
    const zip::package& pkg = opened.value();
    double floor = 1e9, ours = 1e9;
    size_t charts = 0;
    // Read once the package is built and open, so that building it doesn't count as growth.
    long before = peak_mb();
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        uint64_t events = 0;
        qiro::import::read_part_events(pkg, "xl/drawings/drawing1.xml", [&](const qiro::import::part_event&) { ++events; });
        floor = std::min(floor, seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        uint64_t picture_bytes = 0;
        // New in each round, so a pass can't profit from what an earlier one remembered, such as a
        // chart already parsed.
        std::set<std::string> used, kept;
        xlsx_import::KeepState keep;
        xlsx_import::drawings_state st(picture_bytes, used, kept, keep);
        xlsx::LossReport report;
        xlsx_import::PackageSheet sheet;
        // The path names the sheet, though only its relationships were added to the package; they
        // lead to the drawing, and the drawing's lead to the chart.
        xlsx_import::drawings_reader(pkg, "xl/worksheets/sheet1.xml", sheet, report, st);
        ours = std::min(ours, seconds_since(t0));
        charts = sheet.charts.size();
    }
    std::printf("charts read: %zu, peak memory grew by %ld MB\n", charts, peak_mb() - before);
    std::printf("drawing's events streamed (floor): %.3f s\n", floor);
    std::printf("drawings reader, one chart part parsed once: %.3f s\n", ours);
    std::printf("ratio drawings reader / floor: %.2f\n", ours / floor);
    return charts == size_t(anchors);
}

int main(int argc, char** argv) {
    int pictures = argc > 1 ? std::atoi(argv[1]) : 1000;
    // Kilobytes of 1,000 bytes. The product is worked out as size_t, so a large argument doesn't
    // overflow an int.
    size_t each = (argc > 2 ? std::atoi(argv[2]) : 90) * size_t(1000);
    const int sheets = 10;
    // The fixed seed gives the same pictures, and so the same book, on each run.
    std::mt19937_64 rng(7);
    zip::testing::maker m;
    // The names of all picture parts, kept so that the floors can read them straight from the
    // package.
    std::vector<std::string> media;
    for (int s = 0; s < sheets; ++s) {
        std::string sheet = "xl/worksheets/sheet" + std::to_string(s + 1) + ".xml";
        std::string dname = "drawing" + std::to_string(s + 1) + ".xml";
        m.add("xl/worksheets/_rels/sheet" + std::to_string(s + 1) + ".xml.rels",
              rels_head + rel("rId1", "drawing", "../drawings/" + dname) + "</Relationships>");
        std::string body, drels = rels_head;
        // Deals the pictures out over the sheets in turn. With 10 sheets, picture 23 goes to the
        // fourth sheet as its third picture, while its id and file name use the overall number:
        // rId24 and image24.png. Names therefore never clash between sheets.
        for (int i = s; i < pictures; i += sheets) {
            std::string id = "rId" + std::to_string(i + 1), name = "image" + std::to_string(i + 1) + ".png";
            body += anchor(i / sheets, id);
            drels += rel(id, "image", "../media/" + name);
            m.add("xl/media/" + name, picture(each, rng));
            media.push_back("xl/media/" + name);
        }
        m.add("xl/drawings/" + dname,
              "<wsDr xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
              "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + body + "</xdr:wsDr>");
        m.add("xl/drawings/_rels/" + dname + ".rels", drels + "</Relationships>");
    }
    std::string dir = (std::filesystem::temp_directory_path() / "bench_drawingsXXXXXX").string();
    dir = mkdtemp(dir.data());
    std::string path = dir + "/pictures.xlsx";
    {
        // The block frees the book's bytes before the timing starts. The temporary stream closes
        // at the end of its statement, so the file is complete when it is opened below.
        std::string bytes = m.build();
        std::ofstream(path, std::ios::binary) << bytes;
        std::printf("book: %d pictures over %d sheets, %zu bytes\n", pictures, sheets, bytes.size());
    }
    auto opened = zip::package::open_file(path);
    if (!opened) {
        std::fprintf(stderr, "cannot open the generated book\n");
        return 1;
    }
    const zip::package& pkg = opened.value();

    // Two floors: each part read and let go, and every part read and kept,
    // as the reader keeps what it gives (its Base64 texts).
    double floor = 1e9, floor_kept = 1e9, ours = 1e9;
    size_t got = 0, base64 = 0;
    for (int round = 0; round < 5; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        size_t bytes = 0;
        for (const auto& name : media) {
            // The result of find is used unchecked because each name in `media` was added to this
            // same book above. A part that can't be read counts as 0 bytes and shows up in the
            // check at the end of the round.
            auto part = pkg.read_part(*pkg.find(name), xlsx_import::most_picture_bytes);
            bytes += part ? part->size() : 0;
        }
        floor = std::min(floor, seconds_since(t0));
        {
            t0 = std::chrono::steady_clock::now();
            std::vector<std::string> kept_parts;
            kept_parts.reserve(media.size());
            for (const auto& name : media) {
                auto part = pkg.read_part(*pkg.find(name), xlsx_import::most_picture_bytes);
                if (part) kept_parts.push_back(std::move(*part));
            }
            // Taken while the parts are still held, so freeing them isn't counted. The reader's
            // time below is likewise taken before its results are freed.
            floor_kept = std::min(floor_kept, seconds_since(t0));
        }

        t0 = std::chrono::steady_clock::now();
        uint64_t picture_bytes = 0;
        std::set<std::string> used, kept;
        xlsx_import::KeepState keep;
        // One state serves all the sheets of a round, and the next round starts with a new one.
        xlsx_import::drawings_state st(picture_bytes, used, kept, keep);
        xlsx::LossReport report;
        std::vector<xlsx_import::PackageSheet> out(sheets);
        for (int s = 0; s < sheets; ++s)
            xlsx_import::drawings_reader(pkg, "xl/worksheets/sheet" + std::to_string(s + 1) + ".xml", out[s], report, st);
        ours = std::min(ours, seconds_since(t0));
        got = 0;
        // Counted after the clock was read. Base64 writes 4 characters for 3 bytes, so a picture
        // of 90,000 bytes takes 120,000.
        base64 = 0;
        for (const auto& s : out) {
            got += s.pictures.size();
            for (const auto& p : s.pictures) base64 += p.data.size();
        }
        // Shows that the floor read every picture whole; if it didn't, its time is too short to
        // compare with.
        if (bytes != media.size() * each) std::fprintf(stderr, "the floor read %zu bytes\n", bytes);
    }
    std::filesystem::remove_all(dir);
    std::printf("pictures read: %zu, Base64 characters: %zu\n", got, base64);
    std::printf("zip reader, media parts whole, each let go: %.3f s\n", floor);
    std::printf("zip reader, media parts whole, all kept (floor): %.3f s\n", floor_kept);
    std::printf("drawings reader with Base64: %.3f s\n", ours);
    // Measured against the floor that keeps its parts, because the reader also holds all its
    // pictures until the clock is read.
    std::printf("ratio drawings reader / floor: %.2f (goal at most 1.5)\n", ours / floor_kept);
    std::printf("ratio drawings reader / parts let go: %.2f\n", ours / floor);
    // A missing picture fails the bench before the chart test starts.
    if (got != size_t(pictures)) return 1;
    // A third argument sets the number of chart anchors. The exit code is 0 only if each of them
    // gave a chart.
    return many_charts(argc > 3 ? std::atoi(argv[3]) : 1000000) ? 0 : 1;
}
