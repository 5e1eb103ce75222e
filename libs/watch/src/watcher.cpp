/*
 * Tells a caller when another program has changed or removed a watched file, judging by contents
 * and not by times alone. Ids reach one queue from folder notifications, the poll thread and
 * explicit requests; the debounce thread lets an id go quiet, then `check` settles the file,
 * compares it and emits the outcome. An entry's gate is held for a whole look, while the state
 * lock covers just short reads and writes of the entries. Both loops share the queue but hold the
 * state weakly, so closing the queue ends them and waiting does not keep the state alive.
 */
#include "watch/watcher.h"

#include <climits>
#include <cstdlib>
#include <pthread.h>
#include <thread>

#include "watch_state.h"

namespace qiro::watch {

using Clock = std::chrono::steady_clock;

std::string_view change_name(Change change) {
    switch (change) {
        case Change::same: return "same";
        case Change::changed: return "changed";
        case Change::removed: return "removed";
    }
    return "same";
}

// ---- the queue --------------------------------------------------------------

bool IdQueue::send(Message m) {
    {
        std::lock_guard lock(mu_);
        if (closed_) return false;
        messages_.push_back(std::move(m));
    }
    // Two loops wait on this one condition variable. Waking a single thread could pick the poll
    // loop, whose condition is still false, and leave the message lying until the debounce loop
    // times out.
    cv_.notify_all();
    return true;
}

void IdQueue::close() {
    {
        std::lock_guard lock(mu_);
        closed_ = true;
    }
    cv_.notify_all();
}

bool IdQueue::closed() {
    std::lock_guard lock(mu_);
    return closed_;
}

std::optional<IdQueue::Message> IdQueue::receive_for(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, wait, [&] { return closed_ || !messages_.empty(); });
    // Closing wins over waiting messages: whatever is still queued is dropped.
    if (closed_ || messages_.empty()) return std::nullopt;
    Message m = std::move(messages_.front());
    messages_.pop_front();
    return m;
}

bool IdQueue::sleep_for(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    // `wait_for` gives the final value of the condition, so a full sleep yields false here and is
    // turned into true.
    return !cv_.wait_for(lock, wait, [&] { return closed_; });
}

// ---- paths ------------------------------------------------------------------

namespace {

template <class F>
void for_each_component(std::string_view path, F&& f) {
    std::size_t i = 0, n = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t start = i;
        while (i < path.size() && path[i] != '/') ++i;
        // Trailing separators leave nothing between `start` and `i`; without this an empty
        // component would be passed on. "/a//b/" gives "a" and "b".
        if (i == start) break;
        std::string_view c = path.substr(start, i - start);
        if (c == "." && n > 0) continue;
        f(c);
        ++n;
    }
}

// The views point into `path`, so its characters must outlive the result. The root is a component
// of its own, which keeps "/a" and "a" apart.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    if (!path.empty() && path[0] == '/') out.push_back("/");
    for_each_component(path, [&](std::string_view c) { out.push_back(c); });
    return out;
}

// Resolves links and ".." through the file system, so it yields nothing for a path that does not
// exist.
std::optional<std::string> canonical(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

// Cuts at the last separator: "/f" gives "/" and "f", "f" gives an empty folder, and "a/" gives
// "a" with an empty name. `ids_for_path` turns away the two empty cases.
void split(const std::string& path, std::string& folder, std::string& name) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
        return;
    }
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

}  // namespace

bool same_folder(std::string_view a, std::string_view b) { return components(a) == components(b); }

// ---- looking ----------------------------------------------------------------

Look settle_and_compare(const std::string& path, const Fingerprint& seen, const Options& options) {
    auto now = [&] { return options.settle_clock ? options.settle_clock() : Clock::now(); };
    auto pause = [&] {
        if (options.settle_sleep)
            options.settle_sleep(options.settle);
        else
            std::this_thread::sleep_for(options.settle);
    };
    auto start = now();
    StampRead s1 = file_stamp(path);
    if (s1.kind == StampRead::error) return {};
    pause();
    StampRead s2 = file_stamp(path);
    if (s2.kind == StampRead::error) return {};
    // Without sharing modes a writer shows itself only through a Stamp that
    // keeps moving; its close after writing starts another look.
    for (;;) {
        // Two missing reads agree by themselves, since there are no Stamps to compare.
        bool settled = s1.kind == s2.kind && (s1.kind == StampRead::missing || s1.stamp == s2.stamp);
        // The limit itself still allows another pause. With a settle of 150 ms and a limit of 300
        // ms, a file that keeps moving is left after the third pause, at 450 ms.
        if (settled || now() - start > options.busy_limit) break;
        pause();
        s1 = s2;
        s2 = file_stamp(path);
        if (s2.kind == StampRead::error) return {};
    }
    if (s2.kind == StampRead::missing) return {Change::removed, std::nullopt};
    if (s2.stamp == seen.stamp) return {};
    auto fp = fingerprint_file(path, options.before_digest);
    // The file can vanish between the last Stamp and the digest, which counts as removed; other
    // read failures report no change.
    if (!fp) return {fp.error().not_found ? Change::removed : Change::same, std::nullopt};
    // The new fingerprint is handed back even when the digest is the same, so that `check` can
    // store the newer Stamp and the next look needs no hashing.
    return {fp->digest != seen.digest ? Change::changed : Change::same, *fp};
}

namespace {

// Hands out shared ownership, so the mutex stays alive for its holder even if the entry is erased
// meanwhile.
std::shared_ptr<std::mutex> find_gate(WatchState& s, const std::string& id) {
    std::lock_guard lock(s.mu);
    auto it = s.entries.find(id);
    return it == s.entries.end() ? nullptr : it->second.gate;
}

// One look at one file. The gate is taken before the state lock, and the gate stays held to the
// end, so two looks at the same entry cannot interleave their compare and their report.
Change check(WatchState& s, const std::string& id) {
    auto gate = find_gate(s, id);
    if (!gate) return Change::same;
    std::lock_guard hold(*gate);
    std::string path;
    Fingerprint seen;
    {
        std::lock_guard lock(s.mu);
        auto it = s.entries.find(id);
        // Watching the id again makes an entry with a new gate. A different gate therefore means
        // that this look waited on an entry that has been replaced.
        if (it == s.entries.end() || it->second.gate != gate) return Change::same;
        path = it->second.path;
        seen = it->second.seen;
    }
    // The state lock is free here, because settling sleeps and hashing may take long; other files
    // can be looked at and watched meanwhile.
    Look look = settle_and_compare(path, seen, s.options);
    bool tell = false;
    {
        std::lock_guard lock(s.mu);
        auto it = s.entries.find(id);
        // The entry may have gone or been replaced during the look, so nothing is stored or told
        // for it.
        if (it == s.entries.end() || it->second.gate != gate) return look.change;
        LastReport& last = it->second.last;
        switch (look.change) {
            case Change::same:
                if (look.seen) it->second.seen = *look.seen;
                // Clearing the report makes a later change count as new: contents that go "other",
                // "seen", "other" are told twice.
                last = {};
                break;
            case Change::changed:
                // `look.seen` is filled for each `changed` look. The entry's `seen` stays as it
                // was, so the file goes on comparing as changed until it is kept, and `last` is
                // what prevents a second report.
                tell = last.kind != LastReport::changed || last.digest != look.seen->digest;
                last = {LastReport::changed, look.seen->digest};
                break;
            case Change::removed:
                tell = last.kind != LastReport::removed;
                last = {LastReport::removed, {}};
                break;
        }
    }
    // The state lock is released but the gate is still held. The callback must not check or keep
    // the same id on this thread, as the mutex is not recursive.
    if (tell && s.emit) s.emit(id, look.change);
    if (s.options.after_look) s.options.after_look(id, look.change);
    return look.change;
}

// Makes the present contents the seen version. It does not take the gate; `keep_file` holds it
// around this call. If the file cannot be read the old version stays, but the last report is
// cleared all the same.
void refresh(WatchState& s, const std::string& id) {
    std::string path;
    {
        std::lock_guard lock(s.mu);
        auto it = s.entries.find(id);
        if (it == s.entries.end()) return;
        path = it->second.path;
    }
    auto fp = fingerprint_file(path, s.options.before_digest);
    std::lock_guard lock(s.mu);
    auto it = s.entries.find(id);
    if (it == s.entries.end()) return;
    if (fp) it->second.seen = *fp;
    it->second.last = {};
}

void unwatch(WatchState& s, const std::string& id) {
    std::string folder;
    {
        std::lock_guard lock(s.mu);
        auto it = s.entries.find(id);
        if (it == s.entries.end()) return;
        folder = it->second.folder;
        s.entries.erase(it);
    }
    {
        std::lock_guard lock(s.poll_mu);
        if (s.poll.erase(id)) return;  // its folder was never counted
    }
    std::lock_guard lock(s.counts_mu);
    auto it = s.counts.find(folder);
    if (it == s.counts.end()) return;
    // Other entries still rely on the folder's watch. The count lock is held through the removal
    // below, so a concurrent `watch_file` cannot find the count and the watch out of step.
    if (--it->second > 0) return;
    s.counts.erase(it);
    if (s.folders) s.folders->remove(folder);
}

void debounce_loop(std::weak_ptr<WatchState> weak, std::shared_ptr<IdQueue> queue, Options options) {
    pthread_setname_np(pthread_self(), "qiro-watch");
    std::map<std::string, Clock::time_point> last_notified;
    for (;;) {
        auto wait = options.idle;
        auto now = Clock::now();
        for (const auto& [id, at] : last_notified) {
            // The earliest due id sets the wait: with a quiet time of 40 ms, an id notified 10 ms
            // ago leaves 30 ms. Rounding down may wake the loop a little early; then nothing is
            // due and it goes round again.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at + options.quiet - now);
            if (left < wait) wait = left;
        }
        // An id can be overdue when looks at other files took longer than its quiet time.
        if (wait.count() < 0) wait = std::chrono::milliseconds(0);
        auto message = queue->receive_for(wait);
        // An empty result means either a timeout or a closed queue, and only the latter ends the
        // thread.
        if (queue->closed()) return;
        now = Clock::now();
        // Every notification starts the quiet period again; an asked-for look
        // is due at once.
        if (message) last_notified[message->id] = message->now ? now - options.quiet : now;
        std::vector<std::string> due;
        for (const auto& entry : last_notified)
            if (now - entry.second >= options.quiet) due.push_back(entry.first);
        if (due.empty()) continue;
        auto state = weak.lock();
        if (!state) return;
        for (const auto& id : due) {
            last_notified.erase(id);
            // Notifications arriving during this look wait in the queue and start a new quiet
            // period afterwards.
            check(*state, id);
        }
    }
}

void poll_loop(std::weak_ptr<WatchState> weak, std::shared_ptr<IdQueue> queue, Options options) {
    pthread_setname_np(pthread_self(), "qiro-watch-poll");
    while (queue->sleep_for(options.poll)) {
        auto state = weak.lock();
        if (!state) return;
        std::set<std::string> ids;
        {
            std::lock_guard lock(state->poll_mu);
            // Working on a copy keeps the poll lock from being held together with the state lock.
            ids = state->poll;
        }
        std::vector<std::string> queued;
        for (const auto& id : ids) {
            std::lock_guard lock(state->mu);
            auto it = state->entries.find(id);
            if (it == state->entries.end()) continue;
            StampRead now = file_stamp(it->second.path);
            if (now.kind == StampRead::error) continue;
            bool missing = now.kind == StampRead::missing;
            // A missing file is queued until its removal has been told. A present one is queued as
            // long as its Stamp differs from the seen one; `check` then decides whether there is
            // anything new to tell.
            if (missing ? it->second.last.kind != LastReport::removed : now.stamp != it->second.seen.stamp)
                queued.push_back(id);
        }
        // Without this the thread would own the state through the next sleep.
        state.reset();
        for (auto& id : queued)
            if (!queue->send({std::move(id), false})) return;
    }
}

}  // namespace

// ---- shared helpers ---------------------------------------------------------

void send_ids(WatchState& state, const std::vector<std::string>& ids) {
    for (const auto& id : ids) (void)state.queue->send({id, false});
}

// Only the folder is canonicalized, not the file, so a path still finds its entry after the file
// was deleted.
std::vector<std::string> ids_for_path(WatchState& s, const std::string& path) {
    std::vector<std::string> ids;
    std::string folder, name;
    split(path, folder, name);
    if (folder.empty() || name.empty()) return ids;
    std::lock_guard lock(s.mu);
    std::optional<std::optional<std::string>> real;  // canonicalized once per scan
    for (const auto& [id, entry] : s.entries) {
        if (entry.name != name) continue;
        if (same_folder(entry.folder, folder)) {
            ids.push_back(id);
            continue;
        }
        // The outer optional records the attempt, so a folder that cannot be resolved is not tried
        // again for the next entry.
        if (!real) real = canonical(folder);
        if (*real && same_folder(entry.folder, **real)) ids.push_back(id);
    }
    return ids;
}

std::vector<std::string> all_ids(WatchState& s) {
    std::vector<std::string> ids;
    std::lock_guard lock(s.mu);
    for (const auto& entry : s.entries) ids.push_back(entry.first);
    return ids;
}

void folder_lost(WatchState& s, const std::string& folder, int handle) {
    {
        std::lock_guard lock(s.counts_mu);
        auto it = s.counts.find(folder);
        // `forget` refuses an outdated handle, so a late notice about an old watch does not take
        // down a newer one on the same folder.
        if (it == s.counts.end() || !s.folders || !s.folders->forget(folder, handle)) return;
        s.counts.erase(it);
    }
    std::vector<std::string> ids;
    {
        std::lock_guard lock(s.mu);
        for (const auto& [id, entry] : s.entries)
            if (same_folder(entry.folder, folder)) ids.push_back(id);
    }
    {
        std::lock_guard lock(s.poll_mu);
        s.poll.insert(ids.begin(), ids.end());
    }
    // A change that fell between the lost watch and the first poll is found by this look.
    send_ids(s, ids);
}

// ---- the watcher ------------------------------------------------------------

Watcher::Watcher(std::shared_ptr<WatchState> state) : state_(std::move(state)) {}

// The threads are detached and not waited for. A look already running may still finish and call
// `emit` after this returns, so what the callbacks use must live on.
Watcher::~Watcher() {
    state_->queue->close();
    if (state_->folders) state_->folders->stop();
}

result<std::unique_ptr<Watcher>> start_watcher(Emit emit, Options options) {
    auto state = std::make_shared<WatchState>();
    state->emit = std::move(emit);
    state->options = options;
    state->queue = std::make_shared<IdQueue>();
    std::weak_ptr<WatchState> weak = state;
    try {
        std::thread(debounce_loop, weak, state->queue, options).detach();
    } catch (const std::system_error&) {
        return failure{"the watcher's thread starts", false};
    }
    try {
        std::thread(poll_loop, weak, state->queue, options).detach();
    } catch (const std::system_error&) {
        // The debounce thread already runs; closing its queue makes it leave.
        state->queue->close();
        return failure{"the poll thread starts", false};
    }
    state->folders = FolderWatcher::start(weak);
    return std::make_unique<Watcher>(std::move(state));
}

result<nothing> watch_file(Watcher& watcher, const std::string& id, const std::string& given) {
    WatchState& s = watcher.state();
    std::string path = canonical(given).value_or(given);
    auto fp = fingerprint_file(path, s.options.before_digest);
    // Failing before `unwatch` leaves an older watch of the same id in force.
    if (!fp) return fp.error();
    WatchEntry entry{id, path, {}, {}, *fp, std::make_shared<std::mutex>(), {}};
    split(path, entry.folder, entry.name);
    std::string folder = entry.folder;
    unwatch(s, id);
    {
        std::lock_guard lock(s.mu);
        s.entries[id] = std::move(entry);
    }
    bool watched = false;
    {
        std::lock_guard lock(s.counts_mu);
        int& count = s.counts[folder];
        // A count above zero means that the folder is watched already, because a folder that could
        // not be added has its count erased below.
        if (count++ > 0) return nothing{};
        bool refused = folder.empty() || (s.options.refuse_folder && s.options.refuse_folder(folder));
        watched = !refused && s.folders && s.folders->add(folder);
        if (!watched) s.counts.erase(folder);
    }
    if (watched) return nothing{};
    std::lock_guard lock(s.poll_mu);
    s.poll.insert(id);
    return nothing{};
}

void unwatch_file(Watcher& watcher, const std::string& id) { unwatch(watcher.state(), id); }

Change check_file(Watcher& watcher, const std::string& id) { return check(watcher.state(), id); }

void request_check(Watcher& watcher, const std::string& id) {
    (void)watcher.state().queue->send({id, true});
}

void keep_file(Watcher& watcher, const std::string& id) {
    auto gate = find_gate(watcher.state(), id);
    if (!gate) return;
    std::lock_guard hold(*gate);
    refresh(watcher.state(), id);
}

std::vector<std::string> ids_for_path(Watcher& watcher, const std::string& path) {
    return ids_for_path(watcher.state(), path);
}

bool is_polled(Watcher& watcher, const std::string& id) {
    std::lock_guard lock(watcher.state().poll_mu);
    return watcher.state().poll.count(id) > 0;
}

// Looks up the exact string. Entries are counted under their canonical folder, so another spelling
// of it gives 0.
int folder_count(Watcher& watcher, const std::string& folder) {
    std::lock_guard lock(watcher.state().counts_mu);
    auto it = watcher.state().counts.find(folder);
    return it == watcher.state().counts.end() ? 0 : it->second;
}

namespace detail {
// Null for an id that is not watched.
std::shared_ptr<std::mutex> gate_of(Watcher& watcher, const std::string& id) {
    return find_gate(watcher.state(), id);
}
void refresh_entry(Watcher& watcher, const std::string& id) { refresh(watcher.state(), id); }
}  // namespace detail

}  // namespace qiro::watch
