// The part readers the package reader calls. The sheet part, the workbook
// part, the document properties, the styles, theme and shared strings, the
// drawings, the tables and the comments have files of their own; the
// capture of what the model cannot hold is the kept-content library's.

#include "xlsx_import/part_readers.h"

#include "xlsx_keep/capture.h"

namespace qiro::xlsx_import {

capture_result capture_opaque(const zip::package& pkg,
                              const std::vector<std::pair<std::string, std::string>>& sheet_parts) {
    xlsx_keep::Captured kept = xlsx_keep::capture_opaque(pkg, sheet_parts);
    capture_result out;
    out.parts = std::move(kept.opaque.parts);
    out.items = std::move(kept.opaque.items);
    out.macro_enabled = kept.opaque.macro_enabled;
    for (auto& l : kept.losses) out.losses.push_back({std::move(l.what), l.count, std::move(l.detail)});
    return out;
}

}  // namespace qiro::xlsx_import
