// The part readers the package reader calls. The sheet part, the workbook
// part, the document properties, the styles, theme and shared strings, the
// drawings, the tables and the comments have files of their own; the
// capture is not part of this build yet and leaves its result empty, so
// the package reader reports what it would have kept.

#include "xlsx_import/part_readers.h"

namespace qiro::xlsx_import {

capture_result capture_opaque(const zip::package&,
                              const std::vector<std::pair<std::string, std::string>>&) {
    return {};
}

}  // namespace qiro::xlsx_import
