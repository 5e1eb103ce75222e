// Fuzz entry for the xls record reader: the bytes are a workbook stream as
// the compound file holds it; every sheet it names is read, and the same
// bytes go through the token-stream decoder as a formula. Any answer is fine
// but a crash, a hang or a range whose cells are out of order.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../src/biff_formula.h"
#include "../src/xls_book.h"
#include "check_sheet.h"

using namespace qiro::sheetread;
using namespace qiro::sheetread::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_options opts;
    opts.max_cells = 100000;
    auto book = open_xls_stream(std::vector<uint8_t>(data, data + size), opts);
    if (book) {
        for (size_t i = 0; i < (*book)->sheet_names().size(); ++i) {
            auto s = (*book)->read_sheet(i);
            if (s) check_sheet(*s);
        }
    }
    std::span<const uint8_t> bytes(data, size);
    size_t half = size / 2;
    for (biff_version ver : {biff_version::biff8, biff_version::biff12}) {
        formula_input in{ver, bytes.first(half), bytes.subspan(half), 5, 3, nullptr};
        (void)decode_formula(in);
    }
    return 0;
}
