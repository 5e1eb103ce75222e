// Fuzz entry for the ods content reader: the bytes are a content.xml, and
// the same bytes an OpenFormula text. Repeat counts in the input must never
// make the reader lay out more than its cell limit.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../src/ods_content.h"
#include "../src/ods_formula.h"

using namespace qiro::sheetread;
using namespace qiro::sheetread::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr uint64_t limit = 100000;
    qiro::xml::tokenizer tok(bytes);
    auto tables = read_ods_content(tok, "content.xml", limit);
    if (tables) {
        for (const ods_table& t : *tables) {
            if (!t.cells) continue;
            if (t.cells->values.size() > limit || t.cells->formulas.size() > limit) std::abort();
        }
    }
    if (size < 4096) (void)openformula_to_a1(bytes);
    return 0;
}
