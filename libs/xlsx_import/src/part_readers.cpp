// The part readers the package reader calls. The sheet part, the workbook
// part, the document properties, the styles, theme and shared strings, the
// tables and the comments have files of their own; the readers of drawings
// and the capture are not part of this build yet and leave their results
// empty, so the package reader reports what they would have kept.

#include "xlsx_import/part_readers.h"

#include <cmath>

#include "import_state/part_ops.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/attributes.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_import {

namespace {
using import::part_event;
using ev_kind = import::part_event::kind;

std::string_view local(std::string_view qname) { return xml::local_name(qname); }
}  // namespace

capture_result capture_opaque(const zip::package&,
                              const std::vector<std::pair<std::string, std::string>>&) {
    return {};
}
void read_drawings(const sheet_context&, const std::string&, PackageSheet&, uint64_t&,
                   std::set<std::string>&, const std::set<std::string>&, KeepState&) {}

}  // namespace qiro::xlsx_import
