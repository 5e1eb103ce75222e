#pragma once
// Recent workbooks: the suite's recent-documents list, filtered for this window.
#include <functional>
#include <string>
#include <vector>

#include "lib/call.h"

namespace host {

// One line of the suite's recent-documents file.
struct RecentEntry {
    std::string app;
    std::string path;
    std::string title;
    std::string opened;  // RFC 3339
};

// One row of the page's recent list, members in this order.
struct RecentRow {
    std::string path;
    std::string name;
    std::string opened;
};

// The entries of the suite's recent-documents list; none when it cannot be
// read. Never fails.
std::vector<RecentEntry> list_recent();

// This program's entries whose file exists, in list order, each path once, at
// most 10. `exists` is the file test (replaceable in tests).
std::vector<RecentRow> recent_for_window(const std::vector<RecentEntry>& entries,
                                         const std::function<bool(const std::string&)>& exists);
std::vector<RecentRow> recent_for_window(const std::vector<RecentEntry>& entries);

Json recent_rows_json(const std::vector<RecentRow>& rows);

Answer recent_workbooks(Call& call);

}  // namespace host
