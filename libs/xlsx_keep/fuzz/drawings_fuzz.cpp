// The drawings reader, the anchor checks, the chart part test and the
// cache rebuild on any text: each gives an answer, never more. The first
// byte picks the reader; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xlsx_keep/charts.h"
#include "xlsx_keep/drawings.h"

using namespace qiro::xlsx_keep;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    volatile size_t answer = 0;
    switch (data[0] % 6) {
        case 0: {
            auto got = read_drawing_anchors(text);
            answer = got ? got->anchors.size() : 0;
            break;
        }
        case 1: answer = is_keepable_anchor(text, false) + is_keepable_anchor(text, true); break;
        case 2: {
            std::vector<exchange::ShapeLink> links = {{"@LINK1@", "http://example.org", true},
                                                            {"@LINK2@", "#Sheet1!A1", false}};
            answer = links_match_anchor(text, links) + links_match_anchor(text, {});
            break;
        }
        case 3: answer = chart_xml_keepable(text) + chart_style_part_keepable(rel::chart_style, text); break;
        case 4: {
            // The text is the prefix, the sheet's name and a cell's text.
            ChartCellValues cells;
            auto& sheet = cells[std::string(text.substr(0, 8))];
            sheet[{0, 0}] = std::string(text);
            sheet[{0, 1}] = double(size);
            uint32_t rows = size > 2 ? uint32_t(data[1]) * uint32_t(data[2]) * 7 : 3;
            auto got = rebuild_chart_cache(text.substr(0, 3), data[0] & 8, text,
                                           exchange::ChartRef{std::string(text.substr(0, 8)), 0, 0, 0, rows}, cells);
            answer = got ? got->size() : 0;
            break;
        }
        default: {
            std::vector<exchange::ShapeLink> links;
            std::vector<Relationship> rels = {{"rId1", std::string(hyperlink_rel), "http://example.org", true}};
            auto got = rewrite_shape_links(text, rels, links);
            answer = got ? got->text.size() : 0;
            break;
        }
    }
    (void)answer;
    return 0;
}
