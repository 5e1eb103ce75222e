#pragma once
// Kept threaded comments on export. The model holds a thread only as the
// note its cell shows; before the package is patched each kept thread is
// tied to a note that is still there, its comments' texts worked out from
// that note's text, and the kept threaded-comments part then follows the
// notes: comments whose notes are gone are removed, every other one gets the
// cell of its note, and a changed text comes with its mentions moved or
// dropped.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/records.h"
#include "xlsx_keep/restore.h"

namespace qiro::xlsx_keep {

// A sheet's notes: (column, row), 0-based, to the note's text, ordered by
// column and then by row.
using SheetNotes = std::map<std::pair<uint32_t, uint32_t>, std::string>;

// 1 to 64 ASCII letters, digits, '-', '{' or '}'.
bool is_thread_id(std::string_view id);

// The kept threads of a sheet tied to its notes, in item and thread order.
// Nothing, like an empty list, means no thread of the sheet goes back: so
// it is for a threads item whose part is gone or that holds no thread, an
// identifier that breaks the rule, and a changed note of a thread without
// comments. A thread whose note is gone is only left out.
std::optional<std::vector<PreparedThread>> prepare_kept_items(const exchange::Opaque& opaque,
                                                              std::string_view sheet,
                                                              const SheetNotes& notes);

// "A1" of (0, 0), "AAA3" of (702, 2).
std::string cell_reference(uint32_t column, uint32_t row);

// The kept threaded-comments part made to follow the prepared threads;
// nothing for a document type declaration, a parser error or a document
// that ends inside what it skips.
std::optional<std::string> rewrite_threaded_comments(std::string_view part,
                                                     const std::vector<PreparedThread>& threads);

// The note the export writes for a cell whose thread is kept, so that
// Excel ties the two and older versions show the thread as text.
std::string threaded_note_text(std::string_view note);
std::string threaded_note_author(std::string_view thread_id);

}  // namespace qiro::xlsx_keep
