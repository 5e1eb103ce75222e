// Fuzz entry for the xlsx worksheet reader: the bytes are a sheet part read
// with a small shared-strings table and date formats; the same bytes are a
// shared formula moved about. Any answer is fine but a crash, a hang or a
// range whose cells are out of order.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../src/shared_formula.h"
#include "../src/xlsx_parts.h"
#include "check_sheet.h"

using namespace qiro::sheetread;
using namespace qiro::sheetread::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    xlsx_context ctx;
    auto strings = std::make_shared<text_table>();
    strings->add("one");
    strings->add("two");
    ctx.strings = strings;
    ctx.cell_dates = {date_kind::none, date_kind::date, date_kind::duration};
    ctx.max_cells = 100000;
    qiro::xml::tokenizer tok(bytes);
    auto s = read_xlsx_sheet(tok, "xl/worksheets/sheet1.xml", ctx);
    if (s) check_sheet(*s);
    if (size < 4096) {
        std::string out;
        shared_formula f(bytes);
        f.write_moved(3, -2, out);
        f.write_moved(-1048576, 16384, out);
    }
    return 0;
}
