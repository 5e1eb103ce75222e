// Any text as the arguments of export_xlsx. The fast reading answers what
// the reading in key order answers, and so does the reading that keeps the
// cells packed; a book that reads survives being written as a reply and
// read again, with a count that matches.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "book_key_order.h"
#include "exchange/book.h"
#include "exchange/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string args(reinterpret_cast<const char*>(data), size);
    auto book = exchange::read_export_book(args);
    // the fast reading answers what the reading in key order answers
    auto slow = exchange::detail::read_book_in_key_order(args);
    if (book.ok() != slow.ok()) std::abort();
    if (!book) {
        if (book.err().message.empty() || book.err().message != slow.err().message) std::abort();
        auto packed = exchange::read_export_book(args, "book", "export_xlsx", 0);
        if (packed || packed.err().message != book.err().message) std::abort();
        return 0;
    }
    if (!(*book == *slow)) std::abort();
    // every cell list kept packed answers the same, and unpacks to the cells
    auto packed = exchange::read_export_book(args, "book", "export_xlsx", 0);
    if (!packed) std::abort();
    if (packed->sheets.size() != book->sheets.size()) std::abort();
    for (std::size_t i = 0; i < book->sheets.size(); ++i) {
        const exchange::XlsxSheet& s = packed->sheets[i];
        if (s.packed.empty() ? s.cells != book->sheets[i].cells : s.packed.unpack() != book->sheets[i].cells)
            std::abort();
    }
    // what a reply does not carry back
    exchange::XlsxOut b = *book;
    b.dropped.clear();
    for (auto& s : b.sheets) {
        s.charts.clear();
        s.pictures.clear();
        s.filter_hidden.clear();
    }
    std::string text = exchange::write_reply(b);
    if (exchange::count_reply(b) != text.size()) std::abort();
    // the reply's cell columns read back as the cells, and the rest of the
    // reply reads back as a book
    auto reply = exchange::json_text::parse(text);
    if (!reply) std::abort();
    auto sheets = reply->member("sheets");
    if (!sheets) std::abort();
    auto listed = sheets->elements();
    if (listed.size() != b.sheets.size()) std::abort();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        auto cols = listed[i].member("cells");
        auto cells = exchange::read_reply_cells(cols ? cols->text() : "");
        if (!cells || !(*cells == b.sheets[i].cells)) std::abort();
        b.sheets[i].cells.clear();
    }
    text = exchange::write_reply(b);
    // a book sends its cells as records: no cells is an empty list
    const std::string none = "\"cells\":" + exchange::empty_reply_cells();
    for (auto at = text.find(none); at != std::string::npos; at = text.find(none, at))
        text.replace(at, none.size(), "\"cells\":[]");
    auto again = exchange::read_export_book("{\"book\":" + text + "}");
    if (!again || !again->dropped.empty() || !(*again == b)) std::abort();
    return 0;
}
