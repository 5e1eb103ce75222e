// The part readers the package reader calls. The workbook, the core
// properties and the layout items of a sheet part (pane, default row
// height, merged cells, the automatic filter) are read here; the readers of
// drawings, comments, tables, custom properties and the capture are not part
// of this build yet and leave their results empty, so the package reader
// reports what they would have kept. The styles, theme and shared strings
// have readers of their own beside this file.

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

workbook_read read_workbook_xml(const zip::package& pkg, std::optional<exchange::Calc>&, bool& date1904,
                                xlsx::LossReport&) {
    workbook_read out;
    bool in_name = false;
    defined_name_entry current;
    import::read_part_events(pkg, "xl/workbook.xml", [&](const part_event& ev) {
        if (ev.what == ev_kind::start) {
            std::string_view n = local(ev.name);
            if (n == "sheet") {
                auto name = xml::attr_value(ev.attrs, "name");
                auto id = xml::attr_value(ev.attrs, "id");
                if (!name || !id) return;
                auto state = xml::attr_value(ev.attrs, "state");
                out.sheets.push_back({*name, *id, state == "hidden", state == "veryHidden"});
            } else if (n == "workbookPr") {
                date1904 = xlsx::bool_attr(ev.attrs, "date1904");
            } else if (n == "definedName") {
                current = {};
                auto name = xml::attr_value(ev.attrs, "name");
                current.name = name.value_or("");
                if (auto scope = xml::attr_value(ev.attrs, "localSheetId")) {
                    if (auto idx = xlsx::parse_u32_text(*scope)) {
                        current.scoped = true;
                        current.sheet_index = *idx;
                    }
                }
                in_name = name.has_value();
            }
        } else if (ev.what == ev_kind::text) {
            if (in_name) current.formula.append(ev.text);
        } else if (local(ev.name) == "definedName") {
            if (in_name) out.names.push_back(std::move(current));
            in_name = false;
        }
    });
    return out;
}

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

uint64_t read_sheet_comments(const sheet_context&, const std::string&, PackageSheet&,
                             std::vector<exchange::ThreadRef>&) {
    return 0;
}

std::optional<table_read> read_table(const sheet_context&, const std::string&) { return std::nullopt; }

uint32_t read_custom_properties(const zip::package&, std::vector<exchange::CustomProp>&) { return 0; }

void read_core_properties(const zip::package& pkg, PackageOut& out) {
    std::optional<std::string>* target = nullptr;
    std::string text;
    import::read_part_events(pkg, "docProps/core.xml", [&](const part_event& ev) {
        if (ev.what == ev_kind::start) {
            std::string_view q = local(ev.name);
            target = q == "title" ? &out.title
                   : q == "creator" ? &out.author
                   : q == "created" ? &out.created
                   : nullptr;
            text.clear();
        } else if (ev.what == ev_kind::text) {
            if (target) text.append(ev.text);
        } else {
            if (target && !text.empty()) *target = text;
            target = nullptr;
        }
    });
}

}  // namespace qiro::xlsx_import
