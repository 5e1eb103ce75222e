// The drawings capture on a generated drawing part of 32 MiB holding 100,000
// shape anchors (each a rectangle with a macro attribute and a hyperlink),
// in a package deflated as Excel writes it.
//
//   bench_keep_drawings
//
// Timed in the same run, best of 5 each:
// - the floor: the XML tokenizer walking the drawing's bytes;
// - read_drawing_anchors over the same bytes (goal: within 1.5x of the floor);
// - capture_drawing over the package, which keeps the first 1,000 shapes and
//   notes the rest, printed beside the floor and beside reading the part.
//
// Prints one figure per line: seconds of each and the ratios.

#include <malloc.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "xlsx_keep/capture.h"
#include "xlsx_keep/drawings.h"
#include "xml/tokenizer.h"

namespace {

using namespace qiro;

constexpr int anchors = 100000;
constexpr size_t target_bytes = 32u << 20;
const std::string rels_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string drawing_part = "xl/drawings/drawing1.xml";

std::string make_drawing() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<xdr:wsDr "
        "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
        rels_ns + "\">";
    const size_t each = (target_bytes - 1024) / anchors;
    for (int i = 0; i < anchors; ++i) {
        std::string n = std::to_string(i);
        std::string a =
            "<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:row>" + n +
            "</xdr:row></xdr:from><xdr:ext cx=\"952500\" cy=\"190500\"/>"
            "<xdr:sp macro=\"[0]!Go\"><xdr:nvSpPr><xdr:cNvPr id=\"" + n + "\" name=\"S";
        const std::string tail =
            "\"><a:hlinkClick r:id=\"rId1\"/></xdr:cNvPr></xdr:nvSpPr><xdr:spPr/></xdr:sp><xdr:clientData/>"
            "</xdr:oneCellAnchor>";
        size_t pad = each > a.size() + tail.size() ? each - a.size() - tail.size() : 1;
        a.append(pad, 'x');
        out += a + tail;
    }
    out += "</xdr:wsDr>";
    // The capture reads a drawing of at most 32 MiB.
    if (out.size() > target_bytes) std::abort();
    return out;
}

void write_package(const std::string& path, const std::string& drawing) {
    const std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + rels_ns + "/hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>"
        "</Relationships>";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) std::abort();
    const std::pair<std::string, const std::string*> parts[] = {
        {"[Content_Types].xml", &types}, {drawing_part, &drawing}, {"xl/drawings/_rels/drawing1.xml.rels", &rels}};
    for (const auto& p : parts) {
        zip_source_t* src = zip_source_buffer(z, p.second->data(), p.second->size(), 0);
        if (!src || zip_file_add(z, p.first.c_str(), src, ZIP_FL_OVERWRITE) < 0) std::abort();
    }
    if (zip_close(z) != 0) std::abort();
}

double best_of(int n, const std::function<void()>& f) {
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        auto a = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
    }
    return best;
}

}  // namespace

int main() {
    // As in an import, which has read and freed large parts before it gets
    // here, freed memory stays with the process instead of being handed
    // back and faulted in again on every run.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    const std::string drawing = make_drawing();
    auto dir = std::filesystem::temp_directory_path() / ("bench_keep_drawings_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "drawing.xlsx").string();
    write_package(path, drawing);
    std::printf("drawing: %d anchors, %.1f MiB\n", anchors, drawing.size() / 1048576.0);
    std::fflush(stdout);

    uint64_t events = 0;
    double floor = best_of(5, [&] {
        xml::tokenizer tok{std::string_view(drawing)};
        xml::event ev;
        events = 0;
        while (tok.next(ev) && ev.kind != xml::kind::end) ++events;
    });
    size_t found = 0;
    // The answer is freed after the clock stops; freeing is timed on its own.
    double reader = 1e30, freeing = 1e30;
    for (int i = 0; i < 5; ++i) {
        auto a = std::chrono::steady_clock::now();
        auto got = xlsx_keep::read_drawing_anchors(drawing);
        auto b = std::chrono::steady_clock::now();
        found = got ? got->anchors.size() : 0;
        got.reset();
        auto c = std::chrono::steady_clock::now();
        reader = std::min(reader, std::chrono::duration<double>(b - a).count());
        freeing = std::min(freeing, std::chrono::duration<double>(c - b).count());
    }
    std::printf("floor (tokenizer walk, %llu events): %.3f s\n", static_cast<unsigned long long>(events), floor);
    std::printf("read_drawing_anchors (%zu anchors): %.3f s\n", found, reader);
    std::printf("freeing its answer: %.3f s\n", freeing);
    std::printf("ratio: %.2f (goal 1.5)\n", reader / floor);

    auto pkg = zip::package::open_file(path);
    if (!pkg) std::abort();
    double part = best_of(5, [&] {
        auto bytes = xlsx_keep::read_package_part(*pkg, drawing_part, xlsx_keep::part_read_limit);
        if (!bytes) std::abort();
    });
    size_t items = 0, losses = 0;
    double capture = best_of(5, [&] {
        xlsx_keep::CaptureState st;
        xlsx_keep::capture_drawing(*pkg, drawing_part, "Sheet1", st);
        items = st.items.size();
        losses = st.losses.size();
    });
    std::printf("reading the part (inflate): %.3f s\n", part);
    std::printf("capture_drawing (%zu items kept, %zu losses noted): %.3f s\n", items, losses, capture);
    std::printf("capture against the floor: %.2f; against reading the part and the floor: %.2f\n", capture / floor,
                capture / (part + floor));
    std::filesystem::remove_all(dir);
    return 0;
}
