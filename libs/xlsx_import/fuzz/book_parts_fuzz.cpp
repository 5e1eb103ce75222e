// Fuzz entry for the readers of the workbook part and the document
// properties: any bytes, read as a part in odd-sized reads, go through the
// workbook reader, both property readers, the settings keeper and the
// attribute audit, which must take every event without failing and keep
// their bounds.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "import_state/part_ops.h"
#include "xlsx_import/doc_properties.h"
#include "xlsx_import/workbook_part.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/settings.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/text.h"

#include "dribble.h"

namespace {

// Aborts in release builds too, where assert would vanish, so the fuzzer sees a broken rule as a
// crash.
void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qiro;
    std::string_view part(reinterpret_cast<const char*>(data), size);
    // The first byte sets the read size, from 1 to 61, so tokens and multi-byte characters are
    // split at different places. A part starting with "<" (60) is read 61 bytes at a time.
    xml::dribble src(part, size ? 1 + data[0] % 61 : 1);
    std::optional<exchange::Calc> calc;
    bool date1904 = false;
    xlsx::LossReport report;
    xlsx_import::workbook_part_reader book(calc, date1904, report);
    xlsx_import::core_props_state core;
    xlsx_import::custom_props_state custom;
    import::pump_part_events(src, {}, [&](const import::part_event& ev) {
        // All three readers get every event of the same pass, so each must also bear the elements
        // meant for the others.
        book.event(ev);
        xlsx_import::core_props_event(core, ev);
        xlsx_import::custom_props_event(custom, ev);
        // Checked after each event because the text must stay bounded while it is being gathered,
        // not only once a property is complete. One character beyond the limit is allowed here; a
        // kept value gets no such allowance below.
        check(custom.text_chars <= xlsx_import::most_custom_text_chars + 1);
        if (ev.what != import::part_event::kind::start) return;
        for (const auto& s : xlsx::keep_settings(ev.name, ev.attrs, xlsx::sheet_setting_elements)) {
            check(xlsx::is_safe_setting_value(s.value));
            check(xlsx::is_portable_setting(s.key, s.value));
        }
        for (const auto& f : xlsx::audit_attributes(ev.name, ev.attrs)) check(!f.what.empty());
    });
    auto read = book.finish();
    (void)read;
    check(custom.kept.size() <= xlsx_import::most_custom_props);
    for (const auto& p : custom.kept) {
        // A kept property is a name, a type and a value, in that order.
        check(!p[0].empty() && xlsx::char_count(p[0]) <= xlsx_import::most_custom_name_chars);
        check(xlsx::char_count(p[2]) <= xlsx_import::most_custom_text_chars);
        check(p[1] == "lpwstr" || p[1] == "i4" || p[1] == "r8" || p[1] == "bool");
    }
    if (calc) {
        for (const auto& [key, value] : calc->settings) check(xlsx::is_safe_setting_value(value));
        // This limit is in bytes, unlike the character counts above.
        if (calc->protect)
            for (const auto& [key, value] : *calc->protect) check(!value.empty() && value.size() <= 256);
    }
    // A detail may run five characters past its limit.
    for (const auto& e : report.entries)
        for (const auto& d : e.details) check(xlsx::char_count(d) <= xlsx::most_detail_chars + 4 + 1);
    // A property that was not found is unset and has nothing to check.
    for (const auto& t : {core.title, core.author, core.created})
        if (t) check(xml::is_valid_utf8(*t));
    return 0;
}
