#pragma once
// Excel export: one book record to an Excel package at a chosen path. The
// xlsx writer builds the package in a private folder, a pass over its text
// adds what the writer cannot express, and the finished bytes replace the
// target in one rename. Nothing reaches the target before that, so every
// failure leaves it as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/records.h"
#include "xlsx_export/result.h"

namespace qiro::xlsx_export {

// `left_out`, when given, receives a sentence for each kept part or item of
// the file that could not be put back.
status write_workbook_xlsx(const std::string& path, const exchange::XlsxOut& book,
                           std::vector<std::string>* left_out = nullptr);
// The same with the book the export's own, whose cells it lets go sheet by
// sheet as they are written, so a large book is not held whole beside its
// package.
status write_workbook_xlsx(const std::string& path, exchange::XlsxOut&& book,
                           std::vector<std::string>* left_out = nullptr);

// A sheet of this many cells or more has its plain cells written by the
// export itself, not through the xlsx writer's tables (see streamed_cells.h).
inline constexpr size_t streamed_sheet_cells = 20000;

// The package bytes as they would be written, for tools and tests; `path`
// names the target in failure texts and decides whether it is an .xlsm.
// `stepwise` runs the steps after the patch pass each over the whole
// package, as a check on the single rewrite, which gives the same bytes.
// `streamed_from` moves that size, for tests of both ways on small sheets.
result<std::vector<uint8_t>> build_workbook_package(const std::string& path,
                                                    const exchange::XlsxOut& book,
                                                    bool stepwise = false,
                                                    std::vector<std::string>* left_out = nullptr,
                                                    size_t streamed_from = streamed_sheet_cells);

}  // namespace qiro::xlsx_export
