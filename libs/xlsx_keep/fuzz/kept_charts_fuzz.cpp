// The chart reference readers and the cache refresh of kept charts on any
// text: each gives an answer, never more. The first byte picks the reader;
// the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xlsx_keep/kept_charts.h"

using namespace qiro::xlsx_keep;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    volatile size_t answer = 0;
    switch (data[0] % 4) {
        case 0: {
            auto cell = parse_cell_reference(text);
            auto range = parse_range_reference(text);
            answer = (cell ? cell->first + cell->second : 0) + (range ? range->c2 - range->c1 + range->sheet.size() : 0);
            answer = answer + reference_matches(std::string(text), range);
            break;
        }
        case 1: {
            // The text as a kept chart over cells of the sheets it names.
            ChartCellValues values;
            for (const char* sheet : {"sheet1", "data", "a&b"}) {
                auto& cells = values[sheet];
                for (uint32_t r = 0; r < 64; ++r) {
                    cells[{1, r}] = double(r) * 1.5;
                    cells[{0, r}] = std::string(text.substr(0, r % 9));
                }
            }
            auto got = refresh_chart_caches(text, values);
            answer = got ? got->size() : 0;
            break;
        }
        case 2: {
            ChartKeepEntry entry;
            entry.type = "column";
            KeptSeriesEntry s;
            s.values = {"Sheet1", 1, 1, 1, 9};
            s.kind = "column";
            s.name = std::string("Series 1");
            entry.series.push_back(s);
            answer = chart_part_matches(text, entry);
            break;
        }
        default: {
            // The text as a sheet's cells: one cell a byte, a merge and a
            // reference from every four bytes.
            exchange::XlsxSheet sheet;
            ChartKeepEntry entry;
            for (size_t i = 0; i + 4 <= text.size(); i += 4) {
                auto b = [&](size_t k) { return uint32_t(uint8_t(text[i + k])); };
                exchange::XlsxCell cell;
                cell.c = b(0) % 16;
                cell.r = b(1);
                cell.src = std::string(text.substr(i, 4));
                sheet.cells.push_back(cell);
                sheet.merges.push_back({b(0) % 16, b(1), b(2) % 16, b(3)});
                KeptSeriesEntry s;
                s.values = {"S", b(2) % 16, b(3), b(0) % 16, b(1)};
                entry.series.push_back(s);
            }
            auto got = chart_cell_values({entry}, {{"S", &sheet}});
            answer = got.count("s") ? got["s"].size() : 0;
            break;
        }
    }
    (void)answer;
    return 0;
}
