// The part readers the package reader calls. The layout items of a sheet
// part (pane, default row height, merged cells, the automatic filter) are
// read here, the workbook part and the document properties in their own
// files, and so are the styles, theme, shared strings, tables and comments;
// the readers of drawings and the capture are not part of this build yet
// and leave their results empty, so the package reader reports what they
// would have kept.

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
bool read_sheet_part(const sheet_context& ctx, const std::string& part, PackageSheet& record,
                     sheet_read& out) {
    bool first_view = true;
    return import::read_part_events(ctx.pkg, part, [&](const part_event& ev) {
        if (ev.what != ev_kind::start) return;
        std::string_view n = local(ev.name);
        if (n == "sheetView") {
            if (!first_view) return;
            first_view = false;
            auto top = xml::attr_value(ev.attrs, "topLeftCell");
            if (top && *top != "A1") out.scrolled = true;
        } else if (n == "pane") {
            auto state = xml::attr_value(ev.attrs, "state");
            if (state != "frozen" && state != "frozenSplit") return;
            auto split = [&](const char* a) -> uint32_t {
                auto v = xlsx::finite_number_attr(ev.attrs, a);
                return v && *v > 0 && *v < 4294967295.0 ? uint32_t(*v) : 0;
            };
            out.pane = true;
            out.row_split = split("ySplit");
            out.col_split = split("xSplit");
        } else if (n == "sheetFormatPr") {
            out.row_points = xlsx::finite_number_attr(ev.attrs, "defaultRowHeight");
            out.custom_row_height = xlsx::bool_attr(ev.attrs, "customHeight");
        } else if (n == "mergeCell") {
            auto ref = xml::attr_value(ev.attrs, "ref");
            if (!ref) return;
            auto rects = xlsx::range_list_text(*ref);
            if (rects && rects->size() == 1 && record.merges.size() < 100000)
                record.merges.push_back(rects->front().wire());
        } else if (n == "autoFilter") {
            if (auto f = xlsx::autofilter_ref(ev.attrs)) out.filter_range = f->range;
        }
    });
}

void read_drawings(const sheet_context&, const std::string&, PackageSheet&, uint64_t&,
                   std::set<std::string>&, const std::set<std::string>&, KeepState&) {}

}  // namespace qiro::xlsx_import
