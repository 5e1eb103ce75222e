/*
 * Checks the values the reader gives against the CSV files soffice makes of the same workbook.
 * convert_with_soffice has to run first, as it writes the files that compare_with_csv finds by
 * workbook stem and sheet name. The comparison goes both ways: the reader's values are held
 * against the CSV fields at their positions, then filled fields are looked up among the reader's
 * values. Mismatches gather as texts in the outcome, and a workbook that does not open sets its
 * failure instead.
 */
#include "lo_compare.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sheetread/workbook.h"

namespace qiro::sheetread::compare {

namespace {

using grid = std::vector<std::vector<std::string>>;

// Splits the file in one pass over its bytes. Within quotes, commas and line breaks belong to the
// field and a doubled quote stands for one. Carriage returns outside quotes are dropped, so both
// kinds of line end read alike. A file that cannot be opened gives one row without fields.
grid read_csv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    grid rows(1);
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < data.size(); ++i) {
        char c = data[i];
        if (quoted) {
            if (c == '"' && i + 1 < data.size() && data[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
            continue;
        }
        if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            field.push_back(c);
        }
    }
    // A last line without a newline still has its final field pending here. After a closing
    // newline both tests are false, and one empty row stays at the end.
    if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
    return rows;
}

// Base 26 without a zero digit, so each step takes 1 off first: column 27 starts as v = 28 and
// gives B, then v = 1 puts A in front, making AB.
std::string col_name(uint32_t c) {
    std::string s;
    for (uint64_t v = uint64_t(c) + 1; v > 0; v = (v - 1) / 26) {
        s.insert(s.begin(), char('A' + (v - 1) % 26));
    }
    return s;
}

// The whole text has to parse as a number. The tolerance is 1e-9 up to a size of 1 and grows with
// the number above it, to 0.001 at a million.
bool same_number(double ours, const std::string& theirs) {
    char* end = nullptr;
    double t = std::strtod(theirs.c_str(), &end);
    if (theirs.empty() || *end != '\0') return false;
    return std::fabs(ours - t) <= 1e-9 * std::max(1.0, std::fabs(ours));
}

}  // namespace

outcome compare_with_csv(const std::string& workbook_path, const std::string& csv_dir) {
    outcome out;
    auto book = open_workbook(workbook_path);
    if (!book) {
        out.failure = "cannot open: " + book.error().reason;
        return out;
    }
    std::string stem = std::filesystem::path(workbook_path).stem().string();
    const auto& names = (*book)->sheet_names();
    for (size_t s = 0; s < names.size(); ++s) {
        std::string csv = csv_dir + "/" + stem + "-" + names[s] + ".csv";
        if (!std::filesystem::exists(csv)) continue;  // a name the file system cannot hold
        auto sh = (*book)->read_sheet(s);
        if (!sh) {
            out.differences.push_back(names[s] + ": not read: " + sh.error().reason);
            continue;
        }
        ++out.sheets;
        grid g = read_csv(csv);
        // CSV rows can be shorter than the reader's range, so a position outside the grid reads as
        // the empty text.
        auto theirs = [&](uint32_t r, uint32_t c) -> std::string {
            if (r >= g.size() || c >= g[r].size()) return "";
            return g[r][c];
        };
        const value_range& v = sh->values;
        for (size_t i = 0; i < v.size(); ++i) {
            ++out.cells;
            // LibreOffice recalculates the formulas of files other programs wrote.
            if (!sh->formulas.get(v.row(i), v.col(i)).empty()) {
                ++out.skipped;
                continue;
            }
            value x = v.at(i);
            std::string t = theirs(v.row(i), v.col(i));
            bool ok = false;
            std::string ours;
            switch (x.kind) {
                case value_kind::number:
                    ours = std::to_string(x.number);
                    ok = same_number(x.number, t);
                    break;
                case value_kind::integer:
                    ours = std::to_string(x.integer);
                    ok = same_number(double(x.integer), t);
                    break;
                case value_kind::boolean:
                    ours = x.truth ? "TRUE" : "FALSE";
                    ok = t == ours;
                    break;
                case value_kind::text:
                case value_kind::error:
                    ours = std::string(x.text);
                    ok = t == ours;
                    break;
                default:
                    // This continue goes on with the next cell of the loop, so a skipped cell is
                    // neither matched nor listed.
                    ++out.skipped;
                    continue;
            }
            if (ok) {
                ++out.matched;
            } else {
                out.differences.push_back(names[s] + "!" + col_name(v.col(i)) +
                                          std::to_string(v.row(i) + 1) + ": ours '" + ours +
                                          "', LibreOffice '" + t + "'");
            }
        }
        // What LibreOffice shows where we hold nothing.
        for (uint32_t r = 0; r < g.size(); ++r) {
            for (uint32_t c = 0; c < g[r].size(); ++c) {
                // Where the reader holds a value, the loop above has already dealt with it.
                if (g[r][c].empty() || v.find(r, c)) continue;
                out.differences.push_back(names[s] + "!" + col_name(c) + std::to_string(r + 1) +
                                          ": ours empty, LibreOffice '" + g[r][c] + "'");
            }
        }
    }
    return out;
}

// One soffice run converts all the files, and its exit status gives the result. The profile inside
// out_dir keeps the run apart from the user's own LibreOffice settings.
bool convert_with_soffice(const std::vector<std::string>& files, const std::string& out_dir) {
    std::string profile = out_dir + "/profile";
    std::string cmd = "soffice --headless -env:UserInstallation=file://" + profile +
                      " --convert-to '" + csv_filter + "' --outdir '" + out_dir + "'";
    for (const std::string& f : files) cmd += " '" + f + "'";
    cmd += " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace qiro::sheetread::compare
