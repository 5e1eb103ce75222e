#pragma once
// The body of an Excel import: a workbook file (xlsx, xlsm, xls, xlsb or
// ods) made into the exchange record the page builds its sheets from, and
// that record written as the reply, refused when the window cannot take it.

#include <cstdint>
#include <string>

#include "exchange/records.h"
#include "xlsx_import/result.h"

namespace qiro::xlsx_import {

// Runs the whole import on the calling thread, with the running-import
// state's stage and cancel flag. `reply_limit` bounds the reply's JSON
// size: cells are counted as they are made, and an import whose reply
// would pass it stops as soon as that is known. Running out of memory ends
// the import with a sentence, not the program.
result<exchange::XlsxOut> import_workbook(const std::string& path, bool large,
                                          uint64_t reply_limit = UINT64_MAX);

// The import and its reply as JSON text, measured once and written once;
// a reply past `limit` bytes fails with the size sentence.
result<std::string> import_reply(const std::string& path, bool large,
                                 uint64_t limit = 450'000'000);

}  // namespace qiro::xlsx_import
