// A second program for the recovery tests, run with the test's state folder:
//   recovery_worker loop DOC MEGABYTES   writes both kinds of copy until killed
//   recovery_worker hold COPY            holds a copy, starts `sleep`, waits
//   recovery_worker take                 takes over the orphans, then waits
// "hold" and "take" print what they did, then "ready", and wait to be killed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fakes.h"
#include "lib/dispatch.h"
#include "recovery/recovery_files.h"
#include "recovery/recovery_locks.h"
#include "recovery_rounds.h"

using namespace host;

namespace {

bool write(host::testing::FakeShell& fs, const std::string& id, std::uint64_t round, std::size_t bytes) {
    Json args = {{"id", id},
                 {"manifest", recovery_rounds::manifest(round)},
                 {"html", recovery_rounds::html(round, bytes)},
                 {"furniture",
                  {{"extras", recovery_rounds::extras(round)}, {"kept", recovery_rounds::kept(round, bytes / 2)}}}};
    bool ok = false;
    invoke_handler("write_recovery", args, fs.shell(), [&](Answer a) {
        ok = a.ok();
        if (!ok) std::fprintf(stderr, "%s\n", a.failure().c_str());
    });
    fs.runtime.drain();
    return ok;
}

[[noreturn]] void wait_forever() {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    host::testing::FakeShell fs;
    if (mode == "loop" && argc == 4) {
        const std::string doc = argv[2];
        const std::size_t bytes = std::strtoull(argv[3], nullptr, 10) << 20;
        allow_path(fs.allowed, doc);
        for (std::uint64_t round = 0;; ++round) {
            if (!write(fs, "", round, bytes) || !write(fs, doc, round, bytes)) return 1;
        }
    }
    auto folder = recovery_folder();
    if (!folder.ok()) return 1;
    if (mode == "hold" && argc == 3) {
        auto lock = lock_copy(fs.held, lock_folder_of(folder.path), argv[2]);
        if (!std::holds_alternative<LockBusy>(lock) || std::get<LockBusy>(lock).busy) return 1;
        // The pipe closes at the child's exec: only then is it the started program.
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0) return 1;
        pid_t child = ::fork();
        if (child == 0) {
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(started[1]);
        char c;
        while (::read(started[0], &c, 1) > 0) {
        }
        ::close(started[0]);
        std::printf("%d\n", static_cast<int>(child));
        wait_forever();
    }
    if (mode == "take") {
        for (const auto& p : take_over_orphans(fs.held, folder.path, lock_folder_of(folder.path)))
            std::printf("%s\n", p.c_str());
        wait_forever();
    }
    return 2;
}
