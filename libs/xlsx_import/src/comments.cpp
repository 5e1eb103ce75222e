// The comments readers, and read_sheet_comments, which runs them over one
// sheet's comments parts and places the notes after the sheet part is read.

#include "xlsx_import/comments.h"

#include <algorithm>

#include "xlsx_import/event_text.h"
#include "xlsx_import/part_readers.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_import {

namespace {

using ev_kind = import::part_event::kind;

// Reads a sheet's legacy and threaded comments and writes them as JSON notes attached to cells.
// read_sheet_comments feeds each part's events to a small state machine that collects author, cell
// and text between start and end events. Legacy comments go into sheet_notes first; threads are
// gathered per cell and then merged over them, so a thread replaces the legacy note of its cell.
// place_notes runs last, when both sources are settled. Length and count limits are applied along
// the way, so oversized notes are dropped whole rather than cut.
constexpr uint32_t last_col = 16383;
constexpr uint32_t last_row = 1048575;

// An attribute's text as attr_value gives it, without its copy when the raw
// value is plain ASCII, as cell references and numbers are.
template <class F>
auto with_attr(std::string_view attrs, std::string_view name, F use) -> decltype(use(std::string_view{})) {
    // A missing attribute ends here with nullopt and the callback isn't run, so the callback must
    // itself return an optional.
    auto raw = xml::attr_raw(attrs, name);
    if (!raw) return std::nullopt;
    bool plain = true;
    // An ampersand may start an entity and a high byte needs the full reading, so either one sends
    // the value through the copying attr_value.
    for (char c : *raw) plain = plain && c != '&' && static_cast<unsigned char>(c) < 0x80;
    if (plain) return use(*raw);
    return use(*xlsx::attr_value(attrs, name));
}

// The cell of a ref attribute, when it reads and lies on the sheet.
std::optional<position> cell_attr(std::string_view attrs) {
    return with_attr(attrs, "ref", [](std::string_view ref) -> std::optional<position> {
        auto p = xlsx::cell_ref_text(ref);
        // A reference that parses but lies past the last column or row is treated like an
        // unreadable one, so its comment has no cell.
        if (!p || !on_sheet(p->col, p->row)) return std::nullopt;
        return position{p->col, p->row};
    });
}

// Appends to a note's text and keeps its length in characters, or, while
// the text has no more bytes than the limit has characters, in bytes.
void add_note_text(std::string& text, size_t& chars, std::string_view more) {
    size_t before = text.size();
    append_event_text(text, more);
    // Bytes are never fewer than characters, so a byte count within the limit proves the character
    // count is too. Counting is put off until the text first passes the limit in bytes; then the
    // whole text is counted once, and after that just each added piece.
    if (text.size() <= most_note_chars) chars = text.size();
    else if (before <= most_note_chars) chars = xlsx::char_count(text);
    else chars += xlsx::char_count(std::string_view(text).substr(before));
}

void end_legacy_comment(legacy_reading& s) {
    s.open = false;
    s.in_text = s.in_phonetic = s.in_run = false;
    // A comment is skipped when it has no valid cell, no text or too much text, or when the
    // sheet's notes are full. The fullness test comes before the lookup, so at the limit even a
    // second comment for a known cell is skipped.
    if (!s.cell || s.text.empty() || s.text_chars > most_note_chars || s.notes.size() >= most_sheet_notes)
        return;
    note n;
    n.text = std::move(s.text);
    // An author index past the list leaves the author empty and keeps the note.
    if (s.author_id && *s.author_id < s.authors.size()) n.author = s.authors[*s.author_id];
    // A later comment for the same cell replaces the earlier note, yet placed goes up for both.
    s.notes[*s.cell] = std::move(n);
    ++s.placed;
}

}  // namespace

// Both limits are zero-based and inclusive, so column 16383 is the last valid one and 16384 is
// refused.
bool on_sheet(uint32_t col, uint32_t row) { return col <= last_col && row <= last_row; }

namespace {

size_t hash_of(const position& at, size_t mask) {
    // Row and column are packed into one 64-bit key, so different cells have different keys before
    // mixing. The multiplication spreads them and the shift keeps the upper 24 bits, which depend
    // on more of the key than the low ones.
    uint64_t k = (uint64_t(at.row) << 32 | at.col) * 0x9E3779B97F4A7C15ull;
    return size_t(k >> 40) & mask;
}

// Row first, then column: the order the entries must have while in_order_ holds, because slot_of
// does a binary search by it.
bool row_before(const position& a, const position& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; }

}  // namespace

// Returns an index into entries_, or npos. While entries are in order it is found by binary search
// and the hash table isn't consulted; afterwards the search goes through slots_.
size_t sheet_notes::slot_of(const position& at) const {
    if (in_order_) {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), at,
                                   [](const entry& e, const position& p) { return row_before(e.first, p); });
        return it != entries_.end() && it->first == at ? size_t(it - entries_.begin()) : npos;
    }
    size_t mask = slots_.size() - 1;
    // Linear probing ends at the first empty slot. That needs at least one slot to be free, which
    // grow and operator[] ensure by keeping the table at most half full.
    for (size_t i = hash_of(at, mask);; i = (i + 1) & mask) {
        uint32_t s = slots_[i];
        if (!s) return npos;
        if (entries_[s - 1].first == at) return s - 1;
    }
}

void sheet_notes::grow() {
    // Sizes start at 1024 and double, so they stay powers of two and size - 1 works as a bit mask.
    std::vector<uint32_t> bigger(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    while (bigger.size() < entries_.size() * 2 + 2) bigger.resize(bigger.size() * 2);
    size_t mask = bigger.size() - 1;
    for (size_t e = 0; e < entries_.size(); ++e) {
        size_t i = hash_of(entries_[e].first, mask);
        while (bigger[i]) i = (i + 1) & mask;
        // Slots hold the entry index plus one, so that 0 can mean empty; entry 0 is stored as 1.
        bigger[i] = uint32_t(e + 1);
    }
    slots_ = std::move(bigger);
}

note* sheet_notes::find(const position& at) {
    size_t e = slot_of(at);
    return e == npos ? nullptr : &entries_[e].second;
}

// Finds or adds the note for a cell. The returned reference points into entries_, so a later
// insertion may invalidate it.
note& sheet_notes::operator[](const position& at) {
    if (in_order_) {
        // Cells arriving in sheet order are appended without hashing. The comparison is strict, so
        // a repeat of the last cell goes on to find below.
        if (entries_.empty() || row_before(entries_.back().first, at)) {
            entries_.emplace_back(at, note{});
            return entries_.back().second;
        }
        if (note* n = find(at)) return *n;
        // The first new cell out of order ends the sorted mode for good: grow indexes the entries
        // so far, and lookups use the hash table from then on.
        in_order_ = false;
        grow();
    }
    // Growing must come before the probe, since it moves every slot and would make i point at the
    // wrong place.
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    size_t i = hash_of(at, mask);
    for (; slots_[i]; i = (i + 1) & mask)
        if (entries_[slots_[i] - 1].first == at) return entries_[slots_[i] - 1].second;
    entries_.emplace_back(at, note{});
    // i is the empty slot where the probe stopped. The size after the append is the new entry's
    // index plus one, just the form the slots store.
    slots_[i] = uint32_t(entries_.size());
    return entries_.back().second;
}

void legacy_comments_event(legacy_reading& s, const import::part_event& ev) {
    // Most events of a comments part are run properties: told apart by
    // their length before any name is compared.
    switch (ev.what) {
        case ev_kind::start: {
            std::string_view n = xml::local_name(ev.name);
            switch (n.size()) {
                case 1:
                    // Text counts only in a t element inside text and outside rPh, so phonetic
                    // readings don't end up in the note.
                    if (n == "t" && s.in_text && !s.in_phonetic) s.in_run = true;
                    break;
                case 3:
                    if (n == "rPh" && s.in_text) s.in_phonetic = true;
                    break;
                case 4:
                    if (n == "text" && s.open) s.in_text = true;
                    break;
                case 6:
                    if (n == "author") {
                        s.in_author = true;
                        s.author.clear();
                    }
                    break;
                case 7:
                    if (n == "comment") {
                        s.open = true;
                        // An invalid cell doesn't stop the reading; the comment is gathered as
                        // usual and discarded in end_legacy_comment.
                        s.cell = cell_attr(ev.attrs);
                        s.author_id = with_attr(ev.attrs, "authorId", [](std::string_view id) { return xlsx::parse_u64_text(id); });
                        s.text.clear();
                        s.text.reserve(64);  // one allocation for most notes
                        s.text_chars = 0;
                        s.in_text = s.in_phonetic = s.in_run = false;
                    }
                    break;
            }
            break;
        }
        case ev_kind::text:
            if (s.in_author) {
                append_event_text(s.author, ev.text);
            } else if (s.in_run && s.text_chars <= most_note_chars) {
                add_note_text(s.text, s.text_chars, ev.text);
            }
            break;
        case ev_kind::end:
            switch (ev.name.size()) {
                case 1:
                    if (ev.name == "t") s.in_run = false;
                    break;
                case 3:
                    if (ev.name == "rPh") s.in_phonetic = false;
                    break;
                case 4:
                    if (ev.name == "text") s.in_text = s.in_phonetic = s.in_run = false;
                    break;
                case 6:
                    if (ev.name == "author") {
                        // Empty names are pushed too, because authorId is a position in this list
                        // and skipping one would shift those after it.
                        if (s.in_author) s.authors.push_back(std::move(s.author));
                        s.in_author = false;
                        s.author.clear();
                    }
                    break;
                case 7:
                    if (ev.name == "comment" && s.open) end_legacy_comment(s);
                    break;
            }
            break;
    }
}

void threaded_comments_event(threaded_reading& s, const import::part_event& ev) {
    switch (ev.what) {
        case ev_kind::start: {
            std::string_view n = xml::local_name(ev.name);
            if (n == "threadedComment") {
                s.in_text = false;
                auto cell = cell_attr(ev.attrs);
                // Without a valid cell the comment stays closed, so its text and end events are
                // ignored.
                s.open = cell.has_value();
                if (!cell) return;
                s.cell = *cell;
                s.who.clear();
                if (auto person = xlsx::attr_value(ev.attrs, "personId")) {
                    auto it = s.persons.find(*person);
                    if (it != s.persons.end()) s.who = it->second;
                }
                auto id = xlsx::attr_value(ev.attrs, "id");
                // Only a comment without parentId can be the thread's root, and try_emplace keeps
                // the first one found for the cell.
                if (id && !xlsx::attr_value(ev.attrs, "parentId")) s.roots.try_emplace(s.cell, *id);
                s.id = id.value_or("");
                s.text.clear();
                s.text_chars = 0;
            } else if (n == "text") {
                if (s.open) s.in_text = true;
            }
            break;
        }
        case ev_kind::text:
            // A line past the note's length drops the note whole; no need to hold more of it.
            if (s.in_text && s.text_chars <= most_note_chars) {
                add_note_text(s.text, s.text_chars, ev.text);
            }
            break;
        case ev_kind::end:
            if (ev.name == "text") {
                s.in_text = false;
            } else if (ev.name == "threadedComment" && s.open) {
                s.open = s.in_text = false;
                if (!s.text.empty())
                    s.comments[s.cell].push_back({std::move(s.id), std::move(s.who), std::move(s.text)});
                s.id.clear();
                s.who.clear();
                s.text.clear();
                s.text_chars = 0;
            }
            break;
    }
}

void merge_threads(const threaded_reading& s, sheet_notes& notes, std::vector<exchange::ThreadRef>& threads) {
    for (const auto& [cell, list] : s.comments) {
        std::string text;
        for (const auto& c : list) {
            // Comments are joined one per line with the name in front when known, so "Yes" from
            // Ann and "No" from an unknown person become "Ann: Yes", a newline, then "No".
            if (&c != &list.front()) text += '\n';
            if (!c.who.empty()) text += c.who + ": ";
            text += c.text;
            if (text.size() > most_note_chars * 4) break;  // past the limit in any encoding
        }
        // Stopping early above is harmless: a character takes at most four bytes, so a text longer
        // than four times the limit fails this check as well.
        if (xlsx::char_count(text) > most_note_chars) continue;
        // A full sheet accepts no new cells, but a thread may still replace a note that is already
        // there.
        if (!notes.find(cell) && notes.size() >= most_sheet_notes) continue;
        if (auto root = s.roots.find(cell); root != s.roots.end())
            threads.push_back({cell.col, cell.row, root->second, text, list});
        notes[cell] = note{std::move(text), list.front().who};
    }
}

namespace {

// A text as a JSON string, as json_text::string writes it; ASCII is written
// here without the copy, anything else through json_text::string.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (unsigned char c : text)
        if (c >= 0x80) {
            out += exchange::json_text::string(text).text();
            return;
        }
    out += '"';
    // run marks the start of the stretch not yet written. Plain characters are passed over and
    // copied in one append when an escape or the end is reached: for a"b, "a" is written at the
    // quote and run moves on to "b".
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(text.substr(run));
    out += '"';
}

}  // namespace

// Adds one JSON note and one cell entry per note. The two are linked by the note's index in
// record.notes.
void place_notes(PackageSheet& record, const sheet_notes& notes) {
    record.notes.reserve(record.notes.size() + notes.size());
    record.cells.reserve(record.cells.size() + notes.size());
    // A sheet's notes come from a few authors: each is written as JSON once.
    std::vector<std::pair<std::string_view, std::string>> authors;
    for (const auto& [at, n] : notes) {
        // {"author":...,"text":...}: the members in the canonical order.
        std::string body;
        body.reserve(n.text.size() + n.author.size() + 24);
        body += '{';
        if (!n.author.empty()) {
            const std::string& author = n.author;  // a structured binding is not captured by clang 14
            auto known = std::find_if(authors.begin(), authors.end(), [&](const auto& a) { return a.first == author; });
            if (known == authors.end()) {
                // The list is searched linearly, so it is kept short. Emptying it costs only
                // writing some authors again.
                if (authors.size() >= 16) authors.clear();
                // The stored piece holds the member name and trailing comma as well, ready to
                // stand before "text".
                authors.emplace_back(n.author, "\"author\":" + exchange::json_text::string(n.author).text() + ",");
                known = authors.end() - 1;
            }
            body += known->second;
        }
        body += "\"text\":";
        append_json_string(body, n.text);
        body += '}';
        cell_entry e;
        e.col = at.col;
        e.row = at.row;
        // The index has to be taken before the push below, while the size still equals the new
        // note's position.
        e.note = uint32_t(record.notes.size());
        record.notes.push_back(exchange::json_text::adopt_canonical(std::move(body)));
        record.cells.push_back(e);
    }
}

uint64_t read_sheet_comments(const sheet_context& ctx, const std::string& part, PackageSheet& record,
                             std::vector<exchange::ThreadRef>& threads, xlsx::persons_once& persons) {
    xlsx::comment_parts parts = xlsx::comment_rels(ctx.pkg, part);
    // A sheet without comment parts leaves here with its record untouched and without the persons
    // being asked for.
    if (!parts.legacy && !parts.threaded) return 0;
    sheet_notes notes;
    legacy_reading legacy{notes};
    if (parts.legacy)
        import::read_part_events(ctx.pkg, *parts.legacy,
                                 [&](const import::part_event& ev) { legacy_comments_event(legacy, ev); });
    if (parts.threaded) {
        threaded_reading threaded{persons.get(ctx.pkg)};
        import::read_part_events(ctx.pkg, *parts.threaded,
                                 [&](const import::part_event& ev) { threaded_comments_event(threaded, ev); });
        merge_threads(threaded, notes, threads);
    }
    place_notes(record, notes);
    // The count covers accepted legacy comments, including those a thread replaced; threads
    // themselves aren't counted.
    return legacy.placed;
}

}  // namespace qiro::xlsx_import
