#pragma once
// The program's own writes of a file the watcher may be watching: the path is
// held while the write runs, so it is not reported as a change by another
// program. Refreshing the watched fingerprint afterwards is the watcher's.
#include <string>
#include <utility>

#include "lib/state.h"

namespace host {

template <typename Write>
auto write_watched(WatchState& watch, const std::string& path, Write&& write) {
    {
        std::lock_guard lock(watch.mu);
        watch.held.insert(path);
    }
    struct Release {
        WatchState& w;
        const std::string& p;
        ~Release() {
            std::lock_guard lock(w.mu);
            w.held.erase(p);
        }
    } release{watch, path};
    return std::forward<Write>(write)();
}

}  // namespace host
