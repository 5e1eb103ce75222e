// Fuzz entry for the part event loop and the attribute readers: any bytes,
// read as a part in odd-sized reads, must give well-shaped events (every
// start matched by an end until the loop stops), and every reader must take
// every tag and text without failing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "import_state/part_ops.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/external_refs.h"
#include "xlsx_package/loss_report.h"
#include "xlsx_package/ranges.h"
#include "xlsx_package/relationships.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/text.h"

#include "dribble.h"

namespace {

using namespace qiro;

using xml::dribble;

// Aborts so that the fuzzer records the input, also in builds where assert is compiled out.
void check(bool ok) {
    if (!ok) std::abort();
}

// Hands each value found to all the parsers whatever its name, so a Target is also tried as a
// number, a range list and a formula.
void read_tag(std::string_view attrs) {
    using namespace qiro::xlsx;
    for (std::string_view name : {"r", "ref", "sqref", "val", "id", "Target", "Type"}) {
        auto v = attr_value(attrs, name);
        if (!v) continue;
        check(xml::is_valid_utf8(*v));
        (void)parse_u32_text(*v);
        // A text such as 1e999 may give no number, but it must not give infinity.
        if (auto d = parse_number_text(*v)) check(std::isfinite(*d));
        if (auto rects = sqref_rects(*v)) {
            check(!rects->empty() && rects->size() <= most_sqref_ranges);
            for (const auto& r : *rects) check(r.c1 <= r.c2 && r.r1 <= r.r2);
        }
        auto refs = external_book_refs(*v);
        for (uint32_t n : refs) check(n >= 1 && n <= 999999);
        // Dropping repeats can only shorten the list: [1]A!A1+[1]B!A1 has two references and one
        // distinct number.
        check(distinct_external_book_refs(*v).size() <= refs.size());
        (void)is_builtin_table_style(*v);
        (void)is_safe_setting_value(*v);
    }
    (void)any_nonzero_int_attr(attrs, {"s", "t"});
    auto lim = attr_value_limited(attrs, "name", 31);
    // The text counts only in the value state. The limit is in characters, so 31 three-byte ones,
    // 93 bytes in all, still fit.
    if (lim.what == limited_text::state::value) check(char_count(lim.text) <= 31);
    (void)autofilter_ref(attrs);
    (void)number_attr(attrs, "ht");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qiro;
    std::string_view part(reinterpret_cast<const char*>(data), size);
    // Gives 1 to 97 from the first byte, which also stays part of the input: '<' is 60 and gives
    // 61. Empty input has no data[0] to read.
    size_t step = size ? 1 + data[0] % 97 : 1;
    dribble src(part, step);
    std::vector<std::string> open;
    xlsx::rel_map rels;
    xlsx::persons_list persons;
    std::vector<std::string> drawings;
    xlsx::comment_parts comments;
    xlsx::LossReport report;
    bool ended = import::pump_part_events(src, {}, [&](const import::part_event& ev) {
        switch (ev.what) {
            case import::part_event::kind::start:
                // Pushes a copy of the name without its prefix. The end case compares ev.name with
                // it directly, so end events must carry the local name.
                open.emplace_back(xml::local_name(ev.name));
                read_tag(ev.attrs);
                xlsx::rels_event(rels, ev);
                xlsx::read_persons(persons, ev);
                xlsx::read_rels_with_types("xl/worksheets/sheet1.xml", "/drawing", drawings, ev);
                xlsx::read_comment_rels("xl/worksheets/sheet1.xml", comments, ev);
                xlsx::note_loss_at(report, open.back(), 1, "Sheet1");
                break;
            case import::part_event::kind::end:
                check(!open.empty() && open.back() == ev.name);
                open.pop_back();
                break;
            case import::part_event::kind::text:
                check(xml::is_valid_utf8(ev.text));
                (void)xlsx::external_book_refs(ev.text);
                // Cuts by bytes, so a character may be split and the report has to cope with a
                // detail that is broken UTF-8.
                xlsx::note_loss(report, "text", 1, ev.text.substr(0, 8));
                break;
        }
    });
    // A loop that stopped early may leave elements open; only a full run must have closed them
    // all.
    if (ended) check(open.empty());
    for (const auto& item : xlsx::finish_loss_report(report)) check(item.count > 0);
    return 0;
}
