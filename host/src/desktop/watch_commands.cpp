// The page's watch commands over the host's one Watcher.
#include "desktop/watch_commands.h"

#include "desktop/desktop_commands.h"
#include "lifecycle/lifecycle_commands.h"

namespace host {

Json change_payload(const std::string& id, qiro::watch::Change change) {
    return Json{{"id", id}, {"change", std::string(qiro::watch::change_name(change))}};
}

qiro::watch::Emit emit_file_changed(App& app) {
    return [&app](const std::string& id, qiro::watch::Change change) {
        app.emit("file-changed", change_payload(id, change));
    };
}

Answer file_watch(Call& call) {
    const std::string& id = call.text("id");
    if (!is_allowed(call.allowed(), id)) return Answer::fail(not_chosen(id));
    if (!call.watch().watcher) return Answer::fail("the watcher failed");
    auto watched = qiro::watch::watch_file(*call.watch().watcher, id, id);
    if (!watched) return Answer::fail(watched.error().message);
    return Answer::null();
}

Answer file_unwatch(Call& call) {
    if (call.watch().watcher) qiro::watch::unwatch_file(*call.watch().watcher, call.text("id"));
    return Answer::null();
}

// The page asks on every focus; a whole look (the settling pause, a writer's
// wait, the hash) would freeze the window each time, so it runs on the
// watcher's thread and a change found comes as the event.
Answer file_check(Call& call) {
    if (call.watch().watcher) qiro::watch::request_check(*call.watch().watcher, call.text("id"));
    return Answer::null();
}

Answer file_keep(Call& call) {
    if (call.watch().watcher) qiro::watch::keep_file(*call.watch().watcher, call.text("id"));
    return Answer::null();
}

}  // namespace host
