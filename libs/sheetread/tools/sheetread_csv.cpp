// Prints every sheet of a workbook as the reader gives it, one line per
// stored cell: sheet, cell, kind, value, formula. Used by the comparison
// with LibreOffice and by hand.

#include <cstdio>
#include <string>

#include "sheetread/workbook.h"

using namespace qiro::sheetread;

namespace {

// Gives the spreadsheet letters of a zero-based column. There is no zero digit in this numbering,
// so each round takes (v - 1) % 26 and puts that letter in front: c = 27 starts with v = 28, gives
// "B", goes on with v = 1, gives "A", and ends as "AB". The sum is done in 64 bits because c + 1
// would wrap to 0 for the largest uint32_t and leave the name empty.
std::string col_name(uint32_t c) {
    std::string s;
    for (uint64_t v = uint64_t(c) + 1; v > 0; v = (v - 1) / 26) s.insert(s.begin(), char('A' + (v - 1) % 26));
    return s;
}

const char* kind_name(value_kind k) {
    switch (k) {
        case value_kind::empty: return "empty";
        case value_kind::integer: return "int";
        case value_kind::number: return "number";
        case value_kind::text: return "text";
        case value_kind::boolean: return "bool";
        case value_kind::date_time: return "date";
        case value_kind::iso_date_time: return "isodate";
        case value_kind::iso_duration: return "isoduration";
        case value_kind::error: return "error";
    }
    return "?";
}

// Keeps one record on one line and its fields apart by tabs. The backslash is doubled as well, so
// a cell holding a backslash and an "n" differs from one holding a line break.
std::string escaped(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out.push_back(c);
    }
    return out;
}

}  // namespace

// Exit status 2 means no file was given and 1 that the workbook did not open. A sheet that cannot
// be read is printed as a problem and the loop goes on, so the status is still 0 then.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sheetread_csv FILE\n");
        return 2;
    }
    auto book = open_workbook(argv[1]);
    if (!book) {
        std::printf("open failed\t%s\n", book.error().reason.c_str());
        return 1;
    }
    for (size_t s = 0; s < (*book)->sheet_names().size(); ++s) {
        const std::string& name = (*book)->sheet_names()[s];
        auto sh = (*book)->read_sheet(s);
        if (!sh) {
            std::printf("%s\tproblem\t%s\n", name.c_str(), sh.error().reason.c_str());
            continue;
        }
        const value_range& v = sh->values;
        const formula_range& f = sh->formulas;
        std::printf("%s\tsheet\t%zu cells\t%zu formulas\n", name.c_str(), v.size(), f.size());
        for (size_t i = 0; i < v.size(); ++i) {
            value x = v.at(i);
            std::string text;
            char buf[64];
            switch (x.kind) {
                case value_kind::number:
                case value_kind::date_time:
                    // Seventeen significant digits bring any double back exactly. The longest such
                    // text has 24 characters, so with " duration" it fits the buffer.
                    std::snprintf(buf, sizeof buf, "%.17g%s", x.number, x.duration ? " duration" : "");
                    text = buf;
                    break;
                case value_kind::integer:
                    text = std::to_string(x.integer);
                    break;
                case value_kind::boolean:
                    text = x.truth ? "TRUE" : "FALSE";
                    break;
                default:
                    text = escaped(x.text);
            }
            // Formulas are kept apart from values and looked up by the cell's position. The loop
            // runs over the values alone, so a formula without a stored value shows only in the
            // heading's count.
            std::string_view formula = f.get(v.row(i), v.col(i));
            std::printf("%s\t%s%u\t%s\t%s\t%s\n", name.c_str(), col_name(v.col(i)).c_str(),
                        v.row(i) + 1, kind_name(x.kind), text.c_str(),
                        escaped(formula).c_str());
        }
    }
    return 0;
}
