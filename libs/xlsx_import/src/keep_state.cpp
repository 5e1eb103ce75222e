#include "xlsx_import/keep_state.h"

#include "base/ascii.h"
#include "import_state/part_ops.h"
#include "xlsx_keep/package.h"
#include "zip/limits.h"

namespace qiro::xlsx_import {

// One reading of content types serves the keeping and the import.
void read_content_types_text(std::string_view bytes, KeepState& state) {
    xlsx_keep::read_content_types_text(bytes, state.types);
}

KeepState read_content_types(const zip::package& pkg, const capture_result& capture) {
    KeepState state;
    // Read whole, as the chart keeping needs every entry, but never past the
    // package's limit for a text part.
    auto bytes = zip::read_part_capped(pkg, "[Content_Types].xml", import::import_limits());
    if (bytes) read_content_types_text(*bytes, state);
    for (const auto& p : capture.parts) {
        state.kept_bytes += p.data.size() / 4 * 3;
        state.taken.insert(lower_ascii(p.path));
    }
    state.parts_before = capture.parts.size();
    state.items_before = capture.items.size();
    return state;
}

void merge_kept(KeepState&& state, capture_result& capture) {
    for (auto& p : state.parts) capture.parts.push_back(std::move(p));
    for (auto& i : state.items) capture.items.push_back(std::move(i));
}

}  // namespace qiro::xlsx_import
