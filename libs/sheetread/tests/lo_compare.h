#pragma once
// Comparing what the reader gives with LibreOffice's CSV of the same file
// (one CSV per sheet, as "soffice --convert-to csv:...:-1" writes them).
// Numbers compare as numbers, texts, truth values and errors as written;
// dates and times are passed over, since the CSV holds them as shown, and so
// are formula cells, whose results LibreOffice may have recalculated.

#include <string>
#include <vector>

namespace qiro::sheetread::compare {

// The filter string that makes soffice write every sheet as plain values.
inline constexpr const char* csv_filter =
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,false,false,false,-1";

struct outcome {
    size_t sheets = 0, cells = 0, matched = 0, skipped = 0;
    std::vector<std::string> differences;  // "sheet A1: ours 'x', LibreOffice 'y'"
    std::string failure;                   // the workbook could not be read or compared
};

// `csv_dir` holds "<file stem>-<sheet>.csv" for each sheet.
outcome compare_with_csv(const std::string& workbook_path, const std::string& csv_dir);

// Runs soffice over the files into `out_dir`; false when it could not run.
bool convert_with_soffice(const std::vector<std::string>& files, const std::string& out_dir);

}  // namespace qiro::sheetread::compare
