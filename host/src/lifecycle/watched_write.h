#pragma once
// The program's own writes of a file the watcher may be watching: the write
// runs while the file's gate is held, and a successful one becomes the seen
// version, so it is never reported as a change by another program.
#include <string>
#include <utility>

#include "lib/state.h"

namespace host {

template <typename Write>
auto hold_and_write(WatchState& watch, const std::string& path, Write&& write) {
    if (!watch.watcher) return std::forward<Write>(write)();
    return qiro::watch::hold_and_write(*watch.watcher, path, std::forward<Write>(write));
}

}  // namespace host
