// The kept-XML tests on any text: each answers yes or no, never more.
// The first byte picks the test; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xlsx_keep/package.h"
#include "xlsx_keep/xml_tests.h"

using namespace qiro::xlsx_keep;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    volatile bool answer = false;
    switch (data[0] % 8) {
        case 0: answer = is_single_root_xml(text); break;
        case 1: answer = prefixes_declared(text); break;
        case 2: answer = is_keepable_external_link(text, "rId1"); break;
        case 3: answer = is_keepable_sparklines(text); break;
        case 4: answer = is_local_pivot_cache(text); break;
        case 5:
            answer = is_keepable_rels("xl/pivotTables/_rels/pivotTable1.xml.rels", text) ||
                     is_keepable_rels("xl/externalLinks/_rels/externalLink1.xml.rels", text);
            break;
        case 6: answer = is_keepable_part_name(text) || is_external_target_ok(text); break;
        default: {
            answer = read_relationships_strict(text).has_value();
            answer = !find_sparkline_exts(text).empty();
            break;
        }
    }
    (void)answer;
    return 0;
}
