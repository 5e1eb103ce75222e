/*
 * Turns the suite's recent list into the rows of one window. list_recent supplies the entries
 * newest first, recent_for_window filters them without reordering and stops at ten, and
 * recent_rows_json shapes the result for the answer, so the rows shown are the latest openings
 * that pass.
 */
#include "recent/recent.h"

#include <sys/stat.h>

#include <set>

namespace host {

namespace {
bool is_blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

std::string file_name(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows links, so a link to a regular file counts, while a folder does not.
bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::vector<RecentRow> recent_for_window(const std::vector<RecentEntry>& entries,
                                         const std::function<bool(const std::string&)>& exists) {
    std::vector<RecentRow> rows;
    std::set<std::string> seen;
    for (const auto& e : entries) {
        if (rows.size() == 10) break;
        // The file test comes last because it reaches the disk, and is spent on no other program's
        // entries.
        if (e.app != "qirosheet" || seen.count(e.path) || !exists(e.path)) continue;
        seen.insert(e.path);
        // With a blank title, "/home/a/plan.xlsx" is shown as "plan.xlsx".
        rows.push_back({e.path, is_blank(e.title) ? file_name(e.path) : e.title, e.opened});
    }
    return rows;
}

std::vector<RecentRow> recent_for_window(const std::vector<RecentEntry>& entries) {
    return recent_for_window(entries, file_exists);
}

Json recent_rows_json(const std::vector<RecentRow>& rows) {
    Json list = Json::array();
    for (const auto& r : rows) {
        Json row = Json::object();
        row["path"] = r.path;
        row["name"] = r.name;
        row["opened"] = r.opened;
        list.push_back(std::move(row));
    }
    return list;
}

Answer recent_workbooks(Call&) { return Answer::value(recent_rows_json(recent_for_window(list_recent()))); }

}  // namespace host
