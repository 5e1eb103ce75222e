#pragma once
// Finding the suite application that converts a family's formats.
#include <job_protocol/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace converter {

using job_protocol::Family;

// "QiroSheet": the second name tried in each folder, and the folder name of
// the per-user and system installs.
std::string_view app_display_name(Family family);
// "qirosheet": the program's file name on this system, tried first.
std::string_view app_stem(Family family);

// What the search reads of the world, so tests can set it.
struct AppSearch {
    // A variable's value; none when it is not set (set and empty is "").
    std::function<std::optional<std::string>(const char* name)> env;
    // The folder of the converter's own program, when it can be told.
    std::optional<std::string> own_folder;
};
// The process's environment, and the folder of /proc/self/exe.
AppSearch system_app_search();

// Every folder looked in, in order, exactly as built: entries of
// QIROOFFICE_APP_DIR and PATH are split at ":" with empty ones kept, and
// relative ones stay relative.
std::vector<std::string> app_candidate_folders(Family family, const AppSearch& search);

// The first folder holding an executable regular file (links followed) named
// the stem, then the display name; none when no folder does.
std::optional<std::string> find_app(Family family, const AppSearch& search);
std::optional<std::string> find_app(Family family);

// `folder` and `name` with one "/" between; an empty folder gives the name.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace converter
