// Fuzz entry for the zip record reader: the end-record check, the directory
// and local-header walk, the limits, and capped reads of every part.

#include <cstdint>
#include <span>

#include "xml/tokenizer.h"
#include "zip/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qiro::zip;
    auto p = package::open_bytes(std::span(data, size));
    if (!p) return 0;
    (void)check_package_limits(*p, excel_package_limits());
    for (size_t i = 0; i < p->entries().size() && i < 64; ++i) {
        auto reader = p->open_part(i, 1 << 20);
        if (!reader) continue;
        qiro::xml::tokenizer t(**reader);
        qiro::xml::event ev;
        for (int n = 0; n < 100000 && t.next(ev) && ev.kind != qiro::xml::kind::end; ++n) {
        }
    }
    return 0;
}
