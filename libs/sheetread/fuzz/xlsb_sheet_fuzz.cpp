// Fuzz entry for the xlsb record reader: the bytes are a sheet part. Any
// answer is fine but a crash, a hang or a range whose cells are out of order.

#include <cstdint>
#include <cstdlib>

#include "../src/xlsb_book.h"

using namespace qiro::sheetread;
using namespace qiro::sheetread::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_options opts;
    opts.max_cells = 100000;
    auto s = read_xlsb_sheet_bytes(std::span<const uint8_t>(data, size), opts);
    if (s) {
        const value_range& v = s->values;
        for (size_t k = 1; k < v.size(); ++k) {
            uint64_t a = (uint64_t(v.row(k - 1)) << 32) | v.col(k - 1);
            uint64_t b = (uint64_t(v.row(k)) << 32) | v.col(k);
            if (a >= b) std::abort();
            (void)v.at(k);
        }
        for (size_t k = 0; k < s->formulas.size(); ++k) (void)s->formulas.at(k);
    }
    return 0;
}
