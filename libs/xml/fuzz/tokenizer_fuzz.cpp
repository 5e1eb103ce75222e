// Fuzz entry for the XML tokenizer: the same bytes read whole and through a
// byte source in odd-sized reads must give the same events, and the events
// laid end to end must be exactly the bytes consumed.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

#include "dribble.h"

namespace {

using qiro::xml::dribble;

void check(bool ok) {
    if (!ok) std::abort();
}

// Touches everything a reader would ask of an event.
void consume(const qiro::xml::event& ev) {
    using namespace qiro::xml;
    if (ev.kind == kind::start_tag || ev.kind == kind::empty_tag) {
        attribute_cursor cur(ev.body);
        attribute a;
        while (cur.next_any(a)) {
            (void)unescape_xml(a.value);
        }
        (void)attr_value(ev.body, "r");
    }
    if (ev.kind == kind::char_ref || ev.kind == kind::entity_ref) (void)reference_text(ev);
    if (ev.kind == kind::text) (void)repair_utf8(ev.body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qiro::xml;
    std::string_view doc(reinterpret_cast<const char*>(data), size);
    options opts;
    opts.max_depth = 64;
    opts.text_piece = 1 << 30;  // keep text whole so both readings match
    tokenizer whole(doc, opts);
    size_t step = size ? 1 + data[0] % 13 : 1;
    dribble src(doc, step);
    options small = opts;
    small.window = 64;
    small.text_piece = 1 << 20;
    small.max_token = 1 << 20;
    tokenizer streamed(src, small);

    std::string joined;
    event a, b;
    for (;;) {
        bool ok_a = whole.next(a);
        bool ok_b = streamed.next(b);
        check(ok_a == ok_b);
        if (!ok_a) {
            check(whole.last_error().code == streamed.last_error().code);
            break;
        }
        check(a.kind == b.kind && a.raw == b.raw && a.name == b.name && a.body == b.body &&
              a.offset == b.offset && a.depth == b.depth);
        (void)whole.namespace_uri("x");
        consume(a);
        if (a.kind == kind::end) {
            check(joined.size() + (whole.had_bom() ? 3 : 0) == size);
            break;
        }
        joined.append(a.raw);
    }
    check(doc.substr(whole.had_bom() ? 3 : 0, joined.size()) == joined);
    return 0;
}
