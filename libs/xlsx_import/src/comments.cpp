// The comments readers, and read_sheet_comments, which runs them over one
// sheet's comments parts and places the notes after the sheet part is read.

#include "xlsx_import/comments.h"

#include "xlsx_import/event_text.h"
#include "xlsx_import/part_readers.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_import {

namespace {

using ev_kind = import::part_event::kind;

constexpr uint32_t last_col = 16383;
constexpr uint32_t last_row = 1048575;

// The cell of a ref attribute, when it reads and lies on the sheet.
std::optional<position> cell_attr(std::string_view attrs) {
    auto ref = xlsx::attr_value(attrs, "ref");
    if (!ref) return std::nullopt;
    auto p = xlsx::cell_ref_text(*ref);
    if (!p || !on_sheet(p->col, p->row)) return std::nullopt;
    return position{p->col, p->row};
}

void end_legacy_comment(legacy_reading& s) {
    s.open = false;
    s.in_text = s.in_phonetic = s.in_run = false;
    if (!s.cell || s.text.empty() || s.text_chars > most_note_chars || s.notes.size() >= most_sheet_notes)
        return;
    note n;
    n.text = std::move(s.text);
    if (s.author_id && *s.author_id < s.authors.size()) n.author = s.authors[*s.author_id];
    s.notes[*s.cell] = std::move(n);
    ++s.placed;
}

}  // namespace

bool on_sheet(uint32_t col, uint32_t row) { return col <= last_col && row <= last_row; }

void legacy_comments_event(legacy_reading& s, const import::part_event& ev) {
    switch (ev.what) {
        case ev_kind::start: {
            std::string_view n = xml::local_name(ev.name);
            if (n == "author") {
                s.in_author = true;
                s.author.clear();
            } else if (n == "comment") {
                s.open = true;
                s.cell = cell_attr(ev.attrs);
                auto id = xlsx::attr_value(ev.attrs, "authorId");
                s.author_id = id ? xlsx::parse_u64_text(*id) : std::nullopt;
                s.text.clear();
                s.text_chars = 0;
                s.in_text = s.in_phonetic = s.in_run = false;
            } else if (n == "text") {
                if (s.open) s.in_text = true;
            } else if (n == "rPh") {
                if (s.in_text) s.in_phonetic = true;
            } else if (n == "t") {
                if (s.in_text && !s.in_phonetic) s.in_run = true;
            }
            break;
        }
        case ev_kind::text:
            if (s.in_author) {
                append_event_text(s.author, ev.text);
            } else if (s.in_run && s.text_chars <= most_note_chars) {
                append_event_text(s.text, ev.text);
                s.text_chars += xlsx::char_count(ev.text);
            }
            break;
        case ev_kind::end:
            if (ev.name == "author") {
                if (s.in_author) s.authors.push_back(std::move(s.author));
                s.in_author = false;
                s.author.clear();
            } else if (ev.name == "text") {
                s.in_text = s.in_phonetic = s.in_run = false;
            } else if (ev.name == "rPh") {
                s.in_phonetic = false;
            } else if (ev.name == "t") {
                s.in_run = false;
            } else if (ev.name == "comment" && s.open) {
                end_legacy_comment(s);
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
                s.open = cell.has_value();
                if (!cell) return;
                s.cell = *cell;
                s.who.clear();
                if (auto person = xlsx::attr_value(ev.attrs, "personId")) {
                    auto it = s.persons.find(*person);
                    if (it != s.persons.end()) s.who = it->second;
                }
                auto id = xlsx::attr_value(ev.attrs, "id");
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
                append_event_text(s.text, ev.text);
                s.text_chars += xlsx::char_count(ev.text);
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
            if (&c != &list.front()) text += '\n';
            if (!c.who.empty()) text += c.who + ": ";
            text += c.text;
            if (text.size() > most_note_chars * 4) break;  // past the limit in any encoding
        }
        if (xlsx::char_count(text) > most_note_chars) continue;
        auto had = notes.find(cell);
        if (had == notes.end() && notes.size() >= most_sheet_notes) continue;
        if (auto root = s.roots.find(cell); root != s.roots.end())
            threads.push_back({cell.col, cell.row, root->second, text, list});
        notes[cell] = note{std::move(text), list.front().who};
    }
}

void place_note(PackageSheet& record, const position& at, const note& n) {
    std::vector<std::pair<std::string, exchange::json_text>> body{{"text", exchange::json_text::string(n.text)}};
    if (!n.author.empty()) body.emplace_back("author", exchange::json_text::string(n.author));
    cell_entry e;
    e.col = at.col;
    e.row = at.row;
    e.note = uint32_t(record.notes.size());
    record.notes.push_back(exchange::json_text::object_of(std::move(body)));
    record.cells.push_back(e);
}

uint64_t read_sheet_comments(const sheet_context& ctx, const std::string& part, PackageSheet& record,
                             std::vector<exchange::ThreadRef>& threads, xlsx::persons_once& persons) {
    xlsx::comment_parts parts = xlsx::comment_rels(ctx.pkg, part);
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
    for (const auto& [at, n] : notes) place_note(record, at, n);
    return legacy.placed;
}

}  // namespace qiro::xlsx_import
