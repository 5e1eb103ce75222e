#include "xlsx_import/keep_state.h"

#include "base/ascii.h"
#include "import_state/part_ops.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"
#include "zip/limits.h"

namespace qiro::xlsx_import {

void read_content_types_text(std::string_view bytes, KeepState& state) {
    std::string text = xml::repair_utf8(bytes);
    xml::tokenizer tok(text);
    xml::event ev;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        if (ev.kind != xml::kind::start_tag && ev.kind != xml::kind::empty_tag) continue;
        std::string_view local = xml::local_name(ev.name);
        if (local == "Default") {
            auto ext = xml::attr_value(ev.body, "Extension");
            auto ct = xml::attr_value(ev.body, "ContentType");
            if (ext && ct) state.defaults[lower_ascii(*ext)] = *ct;
        } else if (local == "Override") {
            auto name = xml::attr_value(ev.body, "PartName");
            auto ct = xml::attr_value(ev.body, "ContentType");
            if (!name || !ct) continue;
            std::string_view n = *name;
            while (!n.empty() && n[0] == '/') n.remove_prefix(1);
            state.overrides[lower_ascii(n)] = *ct;
        }
    }
}

KeepState read_content_types(const zip::package& pkg, const capture_result& capture) {
    KeepState state;
    // Read whole, as the chart keeping needs every entry, but never past the
    // package's limit for a text part.
    auto bytes = zip::read_part_capped(pkg, "[Content_Types].xml", import::import_limits());
    if (bytes) read_content_types_text(*bytes, state);
    for (const auto& p : capture.parts) {
        state.kept_bytes += p.data.size() / 4 * 3;
        state.kept_names.insert(p.path);
    }
    state.kept_part_count = capture.parts.size();
    state.kept_item_count = capture.items.size();
    return state;
}

void merge_kept(KeepState&& state, capture_result& capture) {
    for (auto& p : state.parts) capture.parts.push_back(std::move(p));
    for (auto& i : state.items) capture.items.push_back(std::move(i));
}

}  // namespace qiro::xlsx_import
