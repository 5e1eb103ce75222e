// Document-property merges and the package rewrite over any bytes: either
// a result or a reason, never a crash; a merge's output merges again.

#include <cstdint>
#include <string_view>

#include "container/doc_props.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qiro::container;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    DocProps props;
    props.modified = "2026-03-07T09:05:02Z";
    props.title = "T & <x>";
    props.created = "2020-01-01";
    if (auto merged = merge_core_xml(text, props)) {
        auto again = merge_core_xml(*merged, props);
        if (!again) __builtin_trap();
    }
    if (auto merged = merge_app_xml(text, "Q")) {
        if (!merge_app_xml(*merged, "Q")) __builtin_trap();
    }
    (void)write_app_xml(text, "Q");
    (void)rewrite_doc_properties(std::span<const uint8_t>(data, size), "Q", props);
    return 0;
}
