/*
 * Collects finished cell elements as text in large pieces, then merges them by row and column into
 * the sheetData of a worksheet document that already holds rows of its own. For each cell, begin
 * records the place and hands out the piece to append to, and the number, reference and escape
 * helpers build text that can go there. A splice sorts the pieces if any cell came out of order,
 * parses the document's rows into views, and writes both sides out in blocks of sixteen rows. A
 * splice that runs to its end uses the cells up.
 */
#include "xlsx_export/streamed_cells.h"

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/large_pages.h"

namespace qiro::xlsx_export {

// Call once per cell, then append exactly one whole cell element to the returned string, since
// count_ and the later walk over the pieces rely on it. The reference holds only until the next
// call, which may grow pieces_ and move its strings.
std::string& streamed_cells::begin(uint32_t row, uint32_t col) {
    // Size is tested only before a cell starts, so a cell never straddles two pieces and the last
    // one may run past piece_size.
    if (pieces_.empty() || pieces_.back().size() >= piece_size) {
        pieces_.emplace_back();
        // The extra sixteenth is room for that last cell, so that finishing a piece seldom copies
        // it to a larger buffer.
        pieces_.back().reserve(piece_size + (piece_size >> 4));
        qiro::advise_large_pages(pieces_.back().data(), pieces_.back().capacity());
    }
    // Only a step backwards clears the flag. Two cells at the same place still count as in order,
    // because the merge settles neighbouring duplicates itself.
    if (count_ > 0 && std::pair{row, col} < std::pair{last_row_, last_col_}) in_order_ = false;
    last_row_ = row;
    last_col_ = col;
    ++count_;
    return pieces_.back();
}

void append_cell_ref(std::string& out, uint32_t row, uint32_t col) {
    // Made whole, then appended once: a million cells' references.
    char ref[16];
    // Letters are built backwards from the fourth byte and then moved to the front, so at most
    // four fit. With up to ten digits after them, 14 of the 16 bytes are used.
    char* end = ref + 4;
    char* p = end;
    uint32_t c = col + 1;
    while (c > 0 && p > ref) {
        *--p = static_cast<char>('A' + (c - 1) % 26);
        c = (c - 1) / 26;
    }
    size_t letters = static_cast<size_t>(end - p);
    // Source and target can overlap, as when three letters move down by one byte, so memcpy would
    // not do.
    std::memmove(ref, p, letters);
    // Widened before adding one, so the highest uint32_t row does not wrap to 0.
    auto [q, ec] = std::to_chars(ref + letters, ref + sizeof ref, uint64_t(row) + 1);
    out.append(ref, q);
}

namespace {

// A whole number below 2^53 as the writer's 16 digits give it (no exponent,
// no point), which to_chars writes without the general format's search; -0
// is left to that.
char* whole_number_text(double v, char* buf, char* end) {
    // The range test must come first: it keeps the cast to int64_t defined, and NaN fails it too.
    // The cast back then rejects fractions, so 2.5 becomes 2 and differs.
    if (!(v > -9007199254740992.0 && v < 9007199254740992.0) || v != static_cast<double>(static_cast<int64_t>(v)) ||
        (v == 0 && std::signbit(v)))
        return nullptr;
    return std::to_chars(buf, end, static_cast<int64_t>(v)).ptr;
}

}  // namespace

// Rounds to 16 significant digits, so the text may not read back as the same double: the sum 0.1 +
// 0.2 is written as 0.3. Use append_exact_writer_number where that matters.
void append_writer_number(std::string& out, double v) {
    char buf[40];
    if (char* p = whole_number_text(v, buf, buf + sizeof buf)) {
        out.append(buf, p);
        return;
    }
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    if (ec != std::errc()) {
        out += '0';
        return;
    }
    // to_chars writes a small e, so 1e+20 becomes 1E+20 here.
    for (char* q = buf; q < p; ++q)
        if (*q == 'e') *q = 'E';
    out.append(buf, p);
}

// Appends only when the 16-digit text reads back as the very same double. On false, out is
// untouched and the caller can write the value another way; 0.1 + 0.2 gives 0.3, which differs, so
// it is refused.
bool append_exact_writer_number(std::string& out, double v) {
    char buf[40];
    if (char* p = whole_number_text(v, buf, buf + sizeof buf)) {
        out.append(buf, p);
        return true;
    }
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    if (ec != std::errc()) return false;
    double back = 0;
    auto [q, ec2] = std::from_chars(buf, p, back);
    // The whole text must be consumed as well as match. NaN ends here too, since it never equals
    // itself.
    if (ec2 != std::errc() || q != p || back != v) return false;
    for (char* c = buf; c < p; ++c)
        if (*c == 'e') *c = 'E';
    out.append(buf, p);
    return true;
}

// Copies the stretches between special characters in one go. For a<b it appends a, then the
// entity, then b. Quotes pass through unchanged, so the result suits element text rather than
// attribute values.
void append_writer_escaped(std::string& out, std::string_view text) {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            default:
                continue;
        }
        out.append(text.substr(from, i - from));
        out += entity;
        from = i + 1;
    }
    out.append(text.substr(from));
}

namespace {

// Column of a cell reference's letters, from 0.
uint32_t column_of(std::string_view ref) {
    uint32_t col = 0;
    for (char ch : ref) {
        if (ch < 'A' || ch > 'Z') break;
        col = col * 26 + static_cast<uint32_t>(ch - 'A' + 1);
    }
    return col == 0 ? 0 : col - 1;
}

// The name is passed with its equals sign and opening quote, and the first textual match counts,
// whatever stands before it. The result is a view into tag, empty when the name or the closing
// quote is not found.
std::string_view attr_after(std::string_view tag, std::string_view name) {
    size_t at = tag.find(name);
    if (at == std::string_view::npos) return {};
    size_t start = at + name.size();
    size_t end = tag.find('"', start);
    if (end == std::string_view::npos) return {};
    return tag.substr(start, end - start);
}

// The text is a view into the document, which must outlive the cell.
struct writer_cell {
    uint32_t col;
    std::string_view text;
};

struct writer_row {
    uint32_t num = 0;        // from 0
    std::string_view tag;    // the whole element, for a row left without cells
    std::string_view attrs;  // after r and spans, before the tag's end
    std::vector<writer_cell> cells;
};

// The writer's rows in its sheetData text (between the start and end tags).
std::vector<writer_row> writer_rows(std::string_view data) {
    std::vector<writer_row> rows;
    size_t pos = 0;
    for (;;) {
        size_t at = data.find("<row ", pos);
        if (at == std::string_view::npos) break;
        size_t close = data.find('>', at);
        if (close == std::string_view::npos) break;
        bool empty = data[close - 1] == '/';
        // Skips the five characters of the opening, and drops the slash of a self-closed row so
        // that it cannot end up in attrs.
        std::string_view head = data.substr(at + 5, close - at - 5 - (empty ? 1 : 0));
        writer_row row;
        uint64_t r = 0;
        std::string_view rv = attr_after(head, "r=\"");
        std::from_chars(rv.data(), rv.data() + rv.size(), r);
        row.num = r > 0 ? static_cast<uint32_t>(r - 1) : 0;
        // What follows r (and spans, which are made again).
        size_t after = head.find('"', head.find("r=\"") + 3) + 1;
        std::string_view rest = head.substr(after);
        // Spans are recognised only directly after r. With r="3" spans="1:4" ht="20" the row
        // number is 2 and attrs keeps ht="20" with its leading space, ready to follow new spans.
        if (rest.starts_with(" spans=\"")) {
            size_t q = rest.find('"', 8);
            rest = rest.substr(q + 1);
        }
        row.attrs = rest;
        size_t end = close + 1;
        if (!empty) {
            size_t stop = data.find("</row>", close);
            if (stop == std::string_view::npos) stop = data.size();
            size_t cp = close + 1;
            while (cp < stop) {
                size_t c = data.find("<c ", cp);
                if (c == std::string_view::npos || c >= stop) break;
                size_t ce = data.find('>', c);
                if (ce == std::string_view::npos) break;
                // A self-closed cell ends at its own bracket. Searching for a closing tag there
                // would swallow the next cell.
                size_t cell_end = data[ce - 1] == '/' ? ce + 1 : data.find("</c>", ce);
                if (cell_end == std::string_view::npos) break;
                if (data[ce - 1] != '/') cell_end += 4;
                std::string_view cell = data.substr(c, cell_end - c);
                row.cells.push_back({column_of(attr_after(cell, "r=\"")), cell});
                cp = cell_end;
            }
            // Steps over the six characters of the closing tag, unless the row was cut short and
            // runs to the end of the data.
            end = stop == data.size() ? stop : stop + 6;
        }
        row.tag = data.substr(at, end - at);
        rows.push_back(std::move(row));
        pos = end;
    }
    return rows;
}

// A cell's element from `at` in `text`: its place from its reference and its
// length to the end of the element.
struct our_cell {
    uint32_t row = 0, col = 0;
    std::string_view text;
};

// Expects `at` to stand exactly on a cell element whose first attribute is r. B3 gives column 1
// and row 2. The end is found by text search, so any left angle bracket in the cell's value must
// already be escaped.
our_cell cell_at(std::string_view text, size_t at) {
    our_cell c;
    size_t p = at + 6;  // past <c r="
    uint32_t col = 0;
    while (p < text.size() && text[p] >= 'A' && text[p] <= 'Z') col = col * 26 + uint32_t(text[p++] - 'A' + 1);
    uint64_t row = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') row = row * 10 + uint64_t(text[p++] - '0');
    c.col = col == 0 ? 0 : col - 1;
    c.row = row == 0 ? 0 : static_cast<uint32_t>(row - 1);
    size_t close = text.find('>', p);
    // An element without an end takes the rest of the text, so a walk that advances by text.size()
    // still moves forward.
    size_t end = text.size();
    if (close != std::string_view::npos) {
        if (text[close - 1] == '/') {
            end = close + 1;
        } else if (size_t stop = text.find("</c>", close); stop != std::string_view::npos) {
            end = stop + 4;
        }
    }
    c.text = text.substr(at, end - at);
    return c;
}

}  // namespace

// Gathers the spliced document into one string. It uses the cells up just as splice_to does, so
// the sizes are summed first.
std::string streamed_cells::splice_into(std::string_view doc) {
    size_t pooled = 0;
    for (const std::string& p : pieces_) pooled += p.size();
    std::string out;
    // Guesses one new row tag of 48 bytes for every eight cells: 1000 cells add 48 * 126 = 6048
    // bytes. A low guess costs only a regrowth.
    out.reserve(doc.size() + pooled + 48 * (count_ / 8 + 1));
    splice_to(doc, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

// Returns false as soon as emit does. By then some pieces may already be freed, so the splice
// cannot be started again. Without a complete sheetData element the document goes out unchanged
// and the cells are kept.
bool streamed_cells::splice_to(std::string_view doc, const std::function<bool(std::string_view)>& emit) {
    size_t open = doc.find("<sheetData");
    if (open == std::string_view::npos) return emit(doc);
    size_t open_end = doc.find('>', open);
    if (open_end == std::string_view::npos) return emit(doc);
    std::string_view inner;
    size_t tail;
    // A self-closed sheetData has no inner text, so inner stays empty and the output opens the
    // element properly.
    if (doc[open_end - 1] == '/') {
        tail = open_end + 1;
    } else {
        size_t close = doc.find("</sheetData>", open_end);
        if (close == std::string_view::npos) return emit(doc);
        inner = doc.substr(open_end + 1, close - open_end - 1);
        tail = close + 12;
    }

    // Row-major; of two at one place the later one stands, as with the writer.
    if (!in_order_) {
        // Put in order into one piece.
        std::vector<our_cell> cells;
        cells.reserve(count_);
        size_t pooled = 0;
        for (const std::string& p : pieces_) {
            pooled += p.size();
            for (size_t at = 0; at < p.size();) {
                cells.push_back(cell_at(p, at));
                at += cells.back().text.size();
            }
        }
        // Stability keeps cells of one place in the order they were added, which the rule that the
        // later one stands depends on.
        std::stable_sort(cells.begin(), cells.end(), [](const our_cell& a, const our_cell& b) {
            return std::pair{a.row, a.col} < std::pair{b.row, b.col};
        });
        std::string pool;
        pool.reserve(pooled);
        // The views point into pieces_, so the sorted text must be copied before the old pieces
        // are cleared.
        for (const our_cell& c : cells) pool.append(c.text);
        std::vector<our_cell>().swap(cells);
        pieces_.clear();
        pieces_.push_back(std::move(pool));
        in_order_ = true;
    }
    std::vector<writer_row> theirs = writer_rows(inner);

    // Handed on a piece at a time; a whole text only when one is asked for.
    constexpr size_t out_piece = size_t(1) << 20;
    std::string out;
    out.reserve(out_piece + (out_piece >> 2));
    out.append(doc.substr(0, open));
    out += "<sheetData>";

    struct out_row {
        uint32_t num;
        const writer_row* writer;
        std::vector<std::string_view> cells;
    };
    std::vector<out_row> block;
    std::vector<our_cell> ours;  // the row's cells of ours
    size_t ti = 0;
    size_t piece = 0, at = 0;  // where our next cell is
    size_t gone = 0;           // pieces let go
    our_cell next;
    bool more = false;
    // Loads the next cell of ours and moves `at` past it. `piece` still names the piece that
    // `next` points into, because it moves on only at the following call.
    auto advance = [&]() {
        while (piece < pieces_.size() && at >= pieces_[piece].size()) ++piece, at = 0;
        more = piece < pieces_.size();
        if (!more) return;
        next = cell_at(pieces_[piece], at);
        at += next.text.size();
    };
    advance();
    const size_t tn = theirs.size();
    // A side that has run out reports UINT32_MAX, so the other one decides. Callers test first
    // that something is left.
    auto next_row = [&]() -> uint32_t {
        uint32_t a = ti < tn ? theirs[ti].num : UINT32_MAX;
        uint32_t b = more ? next.row : UINT32_MAX;
        return std::min(a, b);
    };
    while (ti < tn || more) {
        uint32_t first = next_row();
        // Rows 0 to 15 form block 0, 16 to 31 block 1. Rows with cells in a block share one spans
        // value, so the whole block is merged before any of it is written.
        uint32_t block_num = first / 16;
        block.clear();
        uint32_t lo = UINT32_MAX, hi = 0;
        while ((ti < tn || more) && next_row() / 16 == block_num) {
            uint32_t row = next_row();
            out_row o{row, nullptr, {}};
            const std::vector<writer_cell>* wc = nullptr;
            if (ti < tn && theirs[ti].num == row) {
                o.writer = &theirs[ti];
                wc = &theirs[ti].cells;
                ++ti;
            }
            ours.clear();
            for (; more && next.row == row; advance()) {
                // Of a place taken twice, the last of ours.
                if (!ours.empty() && ours.back().col == next.col)
                    ours.back() = next;
                else
                    ours.push_back(next);
            }
            size_t oi = 0, on = ours.size();
            size_t wi = 0, wn = wc ? wc->size() : 0;
            while (wi < wn || oi < on) {
                uint32_t col;
                // On a tie ours is taken and the writer's cell is skipped, so a streamed cell
                // replaces the one in the document.
                if (oi < on && (wi >= wn || ours[oi].col <= (*wc)[wi].col)) {
                    col = ours[oi].col;
                    if (wi < wn && (*wc)[wi].col == col) ++wi;
                    o.cells.push_back(ours[oi++].text);
                } else {
                    col = (*wc)[wi].col;
                    o.cells.push_back((*wc)[wi].text);
                    ++wi;
                }
                lo = std::min(lo, col);
                hi = std::max(hi, col);
            }
            block.push_back(std::move(o));
        }
        std::string spans;
        // Spans count from 1: cells in columns 1 to 3 give 2:4. A block without cells leaves lo at
        // its start value and gets no spans.
        if (lo != UINT32_MAX)
            spans = " spans=\"" + std::to_string(lo + 1) + ":" + std::to_string(hi + 1) + "\"";
        for (const out_row& o : block) {
            // A row that has only formatting is copied whole, with its own attributes and any
            // spans it had.
            if (o.cells.empty()) {
                if (o.writer) out.append(o.writer->tag);
                continue;
            }
            out += "<row r=\"";
            char digits[12];
            auto [p, ec] = std::to_chars(digits, digits + sizeof digits, uint64_t(o.num) + 1);
            out.append(digits, p);
            out += '"';
            out += spans;
            if (o.writer)
                out.append(o.writer->attrs);
            else
                out += plain_row_attrs;
            out += '>';
            for (std::string_view c : o.cells) out.append(c);
            out += "</row>";
        }
        // Tested between blocks, so an emitted text may exceed 1 MiB. The buffer is reused
        // afterwards, so emit must finish with the view before returning.
        if (out.size() >= out_piece) {
            if (!emit(out)) return false;
            out.clear();
        }
        // The pieces wholly written go, their room back to the system (the
        // allocator would keep it) while the part's text grows beside them.
        if (piece > gone) {
            // Must wait until the block has been copied to out, since its cells are views into
            // these pieces. Swapping with an empty string gives up the buffer, which clear would
            // keep.
            for (; gone < piece && gone < pieces_.size(); ++gone) std::string().swap(pieces_[gone]);
            malloc_trim(0);
        }
    }
    out += "</sheetData>";
    out.append(doc.substr(tail));
    // Everything is copied into out by now, so the pieces can go before the last emit. With count_
    // at 0, begin can start a fresh set of cells.
    std::vector<std::string>().swap(pieces_);
    count_ = 0;
    malloc_trim(0);
    return emit(out);
}

}  // namespace qiro::xlsx_export
