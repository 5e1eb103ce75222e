#pragma once
// The plain cells of a large sheet, written as the sheet's XML by the export
// itself rather than through the xlsx writer's cell tables, temporary files
// and single-threaded deflate. The writer still writes the sheet around them
// (and the few cells it must write itself); the patch pass puts these cells
// into its sheetData, as the writer would have written them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::xlsx_export {

class streamed_cells {
  public:
    // The cell's element (<c r="A1"...) is appended to what begin() gives,
    // straight after the call: the splice reads each cell's place and end
    // from its text.
    std::string& begin(uint32_t row, uint32_t col);

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    size_t text_size() const {
        size_t n = 0;
        for (const std::string& p : pieces_) n += p.size();
        return n;
    }

    // The attributes after r of a row the writer did not write (its height
    // beside a default of its own), as the writer gives a row without options.
    std::string plain_row_attrs;

    // The writer's sheet part with these cells in its sheetData: cells by
    // row and column, one of these over the writer's at the same place, the
    // rows' spans made again over all their cells. The cells are let go.
    std::string splice_into(std::string_view doc);
    // The same text handed to `emit` a piece at a time (the cells' pieces let
    // go as they are passed); false when `emit` was.
    bool splice_to(std::string_view doc, const std::function<bool(std::string_view)>& emit);

  private:
    // The cells' texts stand in the pieces in the order given, a cell's text
    // within one piece, nothing between them (no list of places beside them:
    // a million cells' would be a third of their text); the splice lets each
    // piece go once past it.
    static constexpr size_t piece_size = size_t(1) << 22;
    std::vector<std::string> pieces_;
    size_t count_ = 0;
    uint32_t last_row_ = 0, last_col_ = 0;
    bool in_order_ = true;  // by row, then column
};

// "A1" of a cell, appended.
void append_cell_ref(std::string& out, uint32_t row, uint32_t col);
// A number as the xlsx writer writes it (printf's %.16G).
void append_writer_number(std::string& out, double v);
// The same when those 16 digits read back as `v`; else nothing is appended.
bool append_exact_writer_number(std::string& out, double v);
// & < > as entities, as the writer escapes a formula and a string result.
void append_writer_escaped(std::string& out, std::string_view text);

}  // namespace qiro::xlsx_export
