#pragma once
// The suite's recent-documents list on disk: one JSON-lines file per
// application in the recent folder of the suite's state folder, which every
// application reads and each appends to its own file of.
#include <optional>
#include <string>
#include <vector>

#include "recent/recent.h"

namespace host {

// The suite's state folder: $LOCALAPPDATA, else $XDG_STATE_HOME, else
// ~/.local/state, each with "/QiroOffice"; none without any of them.
std::optional<std::string> suite_state_folder();

// Records one use of a document now; the failure is a sentence the callers
// ignore.
std::optional<std::string> add_recent(const std::string& app, const std::string& path,
                                      const std::string& title);

// The same with the folder and the time given (tests).
std::optional<std::string> add_recent_at(const std::string& folder, const std::string& app,
                                         const std::string& path, const std::string& title,
                                         const std::string& opened);

// Every entry of the list in `folder`, newest first, one per path, without
// those the hub has forgotten since. Never fails.
std::vector<RecentEntry> list_recent_in(const std::string& folder);

// Seconds since 1970 and nanoseconds of an RFC 3339 time; none when it is not
// one.
std::optional<std::pair<long long, long>> rfc3339_instant(const std::string& text);

}  // namespace host
