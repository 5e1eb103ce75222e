// Fuzz entry for the xlsb record reader: the bytes are a sheet part. Any
// answer is fine but a crash, a hang or a range whose cells are out of order.

#include <cstdint>
#include <cstdlib>

#include "../src/xlsb_book.h"
#include "check_sheet.h"

using namespace qiro::sheetread;
using namespace qiro::sheetread::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_options opts;
    opts.max_cells = 100000;
    auto s = read_xlsb_sheet_bytes(std::span<const uint8_t>(data, size), opts);
    if (s) check_sheet(*s);
    return 0;
}
