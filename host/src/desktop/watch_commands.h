#pragma once
// The watcher's reports as the page's event "file-changed" {id, change}.
#include <string>

#include <watch/watcher.h>

#include "lib/app.h"
#include "lib/json.h"

namespace host {

Json change_payload(const std::string& id, qiro::watch::Change change);

// The callback the watcher reports through. App::emit only posts to the main
// loop, so a report made while a file's gate is held never waits for the main
// thread, where a save may be waiting for that gate.
qiro::watch::Emit emit_file_changed(App& app);

}  // namespace host
