#pragma once
// A sheet's comments: the legacy comments part (authors and rich bodies) and
// the threaded comments part (persons and replies), read into one note per
// cell, with the threads handed on for writing back.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/records.h"
#include "import_state/part_ops.h"
#include "xlsx_import/package_out.h"
#include "xlsx_package/relationships.h"

namespace qiro::xlsx_import {

inline constexpr size_t most_sheet_notes = 50'000;
inline constexpr size_t most_note_chars = 32'767;

struct note {
    std::string text;
    std::string author;  // empty when not known
};

// The notes of one sheet, at most one per cell, in the order their cells
// first got one. While cells come row by row, as Excel writes them, a new
// cell is known new by the last one alone; a cell out of that order builds
// a table by cell, used from then on.
class sheet_notes {
  public:
    using entry = std::pair<position, note>;
    sheet_notes() = default;
    sheet_notes(std::initializer_list<entry> list) {
        for (const auto& e : list) (*this)[e.first] = e.second;
    }
    note* find(const position& at);
    note& operator[](const position& at);  // an empty note when the cell had none
    size_t count(const position& at) const { return slot_of(at) != npos; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto rbegin() const { return entries_.rbegin(); }

  private:
    static constexpr size_t npos = SIZE_MAX;
    size_t slot_of(const position& at) const;  // the entry's index, or npos
    void grow();
    std::vector<entry> entries_;
    bool in_order_ = true;         // entries by row, then column; no table yet
    std::vector<uint32_t> slots_;  // entry index + 1; 0 is free
};

// Whether a cell lies on the sheet: column XFD and row 1,048,576 at most.
bool on_sheet(uint32_t col, uint32_t row);

struct legacy_reading {
    explicit legacy_reading(sheet_notes& into) : notes(into) {}
    sheet_notes& notes;
    std::vector<std::string> authors;
    std::string author;
    bool in_author = false;

    bool open = false;  // a comment is being read
    std::optional<position> cell;
    std::optional<uint64_t> author_id;
    std::string text;
    size_t text_chars = 0;  // held at most one past the limit
    bool in_text = false, in_phonetic = false, in_run = false;

    uint64_t placed = 0;
};

// Called for every event of a legacy comments part.
void legacy_comments_event(legacy_reading& state, const import::part_event& ev);

struct threaded_reading {
    explicit threaded_reading(const xlsx::persons_list& known) : persons(known) {}
    const xlsx::persons_list& persons;

    bool open = false;
    position cell;
    std::string who, id, text;
    size_t text_chars = 0;  // held at most one past the limit
    bool in_text = false;

    std::map<position, std::string> roots;
    std::map<position, std::vector<exchange::ThreadComment>> comments;  // the lines, in order
};

// Called for every event of a threaded comments part.
void threaded_comments_event(threaded_reading& state, const import::part_event& ev);

// Each cell's thread becomes its note (over a legacy note there), and a
// thread with a root a ThreadRef, within the note limits.
void merge_threads(const threaded_reading& state, sheet_notes& notes,
                   std::vector<exchange::ThreadRef>& threads);

// Puts the notes into the sheet's per-cell entries.
void place_notes(PackageSheet& record, const sheet_notes& notes);

}  // namespace qiro::xlsx_import
