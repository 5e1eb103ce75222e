#pragma once
// Strict readers of the records the page sends. Each takes the raw text of a
// command's whole argument object and the member to read, and answers the
// record or the command's failure sentence:
//   invalid args `{member}` for command `{command}`: {reason}
// The rules are those of a reader over a parsed tree: keys a record does not
// declare are skipped, a member it declares given twice is refused
// ("duplicate field `c`") as the job files' reader refuses it, a map's key
// given twice keeps its last value, objects are checked in ascending byte
// order of their keys (so the fault reported is the one under the smallest
// key; a record's repeated member before its values), absent members take
// their defaults, a record
// may come as an array of its members in declared order, and null is taken
// only where a member may be absent. The text is never turned into a tree;
// nesting deeper than 256 levels is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "exchange/records.h"
#include "exchange/result.h"

namespace exchange {

// Cells read ahead from a piece of a long cell list's text, sent before the
// rest of the book: the records from its start (past one leading comma) to
// its end, each but the last followed by a comma, and the last by one when
// `comma`. None when the piece is anything else or holds a fault; a fault is
// told by the reading of the whole book, as ever.
struct CellRun {
    std::size_t from = 0, to = 0;  // the records' bytes in the piece
    bool comma = false;
    PackedCells cells;
};
std::unique_ptr<CellRun> read_cell_run(std::string_view piece);

// Where a run read ahead lies in the text of the whole arguments.
struct RunAt {
    std::size_t at = 0;  // the piece's first byte
    std::shared_ptr<CellRun> run;
};

// The `book` of export_xlsx. Coordinates are held to the sheet's bounds
// (columns 0 to 16383, rows 0 to 1048575, first not after last); kept
// package parts and items that could not be written back safely are left
// out, each with a sentence in `dropped`. A sheet of `packed_from` cells or
// more keeps them in `packed` (unless the book has charts). `ahead`, in
// ascending order, are runs read ahead from pieces of the text: a run that
// lies where the reading finds a cell list's next record is taken in place
// of reading its records again, which reads them alike.
result<XlsxOut> read_export_book(std::string_view args, std::string_view member = "book",
                                 std::string_view command = "export_xlsx",
                                 std::size_t packed_from = SIZE_MAX,
                                 const std::vector<RunAt>* ahead = nullptr);

// The same rules for one record of any other command's arguments.
result<XlsxSheet> read_sheet_arg(std::string_view args, std::string_view member,
                                 std::string_view command);
result<Calc> read_calc_arg(std::string_view args, std::string_view member,
                           std::string_view command);
result<Defaults> read_defaults_arg(std::string_view args, std::string_view member,
                                   std::string_view command);
result<XlsxCell> read_cell_arg(std::string_view args, std::string_view member,
                               std::string_view command);

}  // namespace exchange
