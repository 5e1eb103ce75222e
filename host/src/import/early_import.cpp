/*
 * Settles, under mu_, which call gets the reply of the one import begun ahead of the page. The
 * state goes from none to running in start, to finished in ended if no call has come by then, and
 * back to none once the reply is handed over or dropped. A call that arrives during the run leaves
 * a callback in waiting_ or after_ for ended to pick up. Callbacks are invoked with mu_ released,
 * so they may call back into this object.
 */
#include "import/early_import.h"

#include <sys/stat.h>

#include "import_state/running_import.h"
#include "lib/state.h"
#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/path_text.h"
#include "xlsx_import/import_workbook.h"

namespace host {

void EarlyImport::start(Runtime& runtime, std::string path, bool large, ImportRun run) {
    {
        std::lock_guard lock(mu_);
        if (begun_) return;
        begun_ = true;
        state_ = state::running;
        path_ = path;
        large_ = large;
    }
    runtime.blocking([this, path = std::move(path), large, run = std::move(run)] {
        EarlyReply reply{run(path, large), nullptr};
        // Deflated now, while the window and the page load, instead of
        // piece by piece as the page asks.
        if (reply.text) reply.packed = deflate_pieces(reply.text.value());
        ended(std::move(reply));
    });
}

// The caller holds mu_. begun_ stays true, so a later start is still ignored, and path_ keeps its
// old text, which take ignores while state_ is none.
void EarlyImport::reset() {
    state_ = state::none;
    text_.reset();
    waiting_ = nullptr;
}

void EarlyImport::ended(EarlyReply text) {
    std::unique_lock lock(mu_);
    auto waiting = std::move(waiting_);
    auto after = std::move(after_);
    after_.clear();
    if (!waiting && after.empty()) {
        text_.emplace(std::move(text));
        state_ = state::finished;
        return;
    }
    reset();
    lock.unlock();
    if (waiting)
        waiting(std::move(text));
    else {
        // Dropped before any other import begins.
        EarlyReply gone = std::move(text);
        (void)gone;
    }
    for (auto& own : after) own();
}

void EarlyImport::take(const std::string& path, bool large, std::function<void(EarlyReply)> deliver,
                       std::function<void()> own) {
    std::unique_lock lock(mu_);
    // A call matches only while no earlier one waits, since the reply can be moved out once. With
    // a.xlsx running and large false, a call for a.xlsx with large true does not match, so it
    // cancels the run and queues its own.
    bool same = state_ != state::none && same_path(path, path_) && large == large_ && !waiting_;
    if (state_ == state::finished) {
        std::optional<EarlyReply> text = std::move(text_);
        reset();
        lock.unlock();
        if (same) {
            deliver(std::move(*text));
        } else {
            text.reset();
            own();
        }
        return;
    }
    if (state_ == state::running) {
        if (same) {
            waiting_ = std::move(deliver);
            return;
        }
        // Nobody waits for it any more: stop it, then run this call's own.
        if (!waiting_) (void)qiro::import::cancel_import_command();
        after_.push_back(std::move(own));
        return;
    }
    lock.unlock();
    own();
}

bool EarlyImport::pending() {
    std::lock_guard lock(mu_);
    return state_ != state::none;
}

EarlyImport& early_import() {
    // Never deleted, so a worker still in its import at exit cannot reach a destroyed object.
    static EarlyImport* one = new EarlyImport;
    return *one;
}

void start_launch_import(Runtime& runtime) {
    LaunchChoice c = launch_choice(program_arguments(), [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    });
    if (!c.path) return;
    auto name = file_name(*c.path);
    auto ext = name ? extension_of(*name) : std::nullopt;
    bool excel = false;
    for (const char* e : {"xlsx", "xlsm", "xls", "xlsb", "ods"})
        if (ext && equal_ascii_nocase(*ext, e)) excel = true;
    if (!excel) return;
    // Started with large false, so a page call that sets large runs its own import instead.
    early_import().start(runtime, *c.path, false, [](const std::string& path, bool large) {
        return qiro::xlsx_import::import_reply(path, large);
    });
}

}  // namespace host
