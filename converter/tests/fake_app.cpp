// A stand-in for a suite application in conversion mode. It reads its job and
// acts by the stem of the input's file name; tests and the benchmark start it
// through run_job. FAKE_APP_PIDS, when set, names a file to which it appends
// the ids of the processes it makes, one a line.
#include <dirent.h>
#include <fcntl.h>
#include <job_protocol/job.h>
#include <job_protocol/outcome.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "find_app.h"

using namespace job_protocol;

namespace {
// Set by main from the command line before a mode is chosen; write_raw and ok_result depend on it.
std::string result_path;

// The stream is opened for appending and closed within one statement, so the id is in the file
// before the next step, even if the process is killed right after.
void note_pid(pid_t pid) {
    if (const char* file = std::getenv("FAKE_APP_PIDS"))
        std::ofstream(file, std::ios::app) << pid << "\n";
}

// Goes round write_outcome_json, so that results that writer would not produce can be left behind.
void write_raw(const std::string& text) { std::ofstream(result_path, std::ios::binary) << text; }

// Answers the exit status for main: 8 tells a result that could not be written from a bad start,
// which ends with 9.
int ok_result(Outcome o = {}) {
    o.ok = true;
    if (!write_outcome_json(result_path, o)) return 8;
    return 0;
}

[[noreturn]] void sleep_forever() {
    // pause returns after a handled signal, hence the loop.
    for (;;) ::pause();
}

// A child of this process that sleeps `seconds` holding standard error; in a
// session of its own (out of the app's group) when asked. It is noted and in
// its session before this returns.
void child_holding_errors(bool own_session, int seconds) {
    int ready[2];
    if (::pipe(ready) != 0) std::_Exit(7);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (own_session) ::setsid();
        // Sent after setsid: the parent blocks in read until this byte comes, so it cannot go on
        // while the child is still in the old session.
        [[maybe_unused]] auto n = ::write(ready[1], "x", 1);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // Ends without flushing the stdio buffers or running the static destructors that the fork
        // copied from the parent.
        std::_Exit(0);
    }
    char c;
    [[maybe_unused]] auto n = ::read(ready[0], &c, 1);
    note_pid(pid);
}

// The targets of every open descriptor past standard error.
std::string other_fds() {
    std::string out;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return "?";
    while (dirent* e = ::readdir(d)) {
        int fd = std::atoi(e->d_name);
        // opendir's own descriptor shows up in the listing and is left out, or the answer would
        // never be empty.
        if (e->d_name[0] == '.' || fd <= 2 || fd == ::dirfd(d)) continue;
        char buf[256];
        ssize_t n = ::readlinkat(::dirfd(d), e->d_name, buf, sizeof buf);
        // readlinkat adds no terminating zero, so the length has to come from its answer; a
        // failure counts as empty text.
        out += (out.empty() ? "" : " ") + std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::closedir(d);
    return out;
}

std::string fd_target(int fd) {
    char buf[256];
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "closed";
}
}  // namespace

int main(int argc, char** argv) {
    // Noted before the arguments are checked, so a bad start leaves its id too.
    note_pid(::getpid());
    if (argc != 5 || std::string(argv[1]) != "--convert" || std::string(argv[3]) != "--result") {
        std::fprintf(stderr, "fake app: started with %d arguments\n", argc - 1);
        return 9;
    }
    result_path = argv[4];
    std::stringstream text;
    text << std::ifstream(argv[2], std::ios::binary).rdbuf();
    auto job = parse_job(text.str());
    if (!job) {
        std::fprintf(stderr, "fake app: %s\n", job.error().c_str());
        return 9;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    // "/in/valid-status3.xlsx" becomes "valid-status3.xlsx", then "valid-status3".
    std::string name = job->input.substr(job->input.rfind('/') + 1);
    std::string mode = name.substr(0, name.rfind('.'));

    if (mode == "ok") {
        Outcome o;
        o.pages = 3;
        o.notes = {{"lost", "charts"}, {"kept", "a \"quoted\"\nnote"}};
        return ok_result(o);
    }
    // A good result together with a failing exit status.
    if (mode == "valid-status3") {
        ok_result();
        return 3;
    }
    if (mode == "failed-outcome") {
        write_outcome_json(result_path,
                           failed_outcome("QiroSheet could not open x: damaged", "unreadable"));
        return 1;
    }
    if (mode == "bad-input") {
        // The line worth reporting is neither the last nor free of spaces: last_line should make
        // "bad input" of this.
        std::fputs("loading\n bad input \n\n", stderr);
        return 2;
    }
    if (mode == "silent") return 2;
    if (mode == "crlf") {
        std::fputs("first\r\nlast words\r\n  \r\n", stderr);
        return 4;
    }
    if (mode == "killed") {
        std::fputs("about to go\n", stderr);
        std::fflush(stderr);
        ::kill(::getpid(), SIGKILL);
    }
    if (mode == "noisy" || mode == "noisy-fail") {
        // 200 KB in lines of 74 bytes; the first 64 KiB end inside line 0885.
        std::string line(63, 'x');
        // A line is 10 + 63 + 1 = 74 bytes, and 65536 / 74 is 885 with 46 left over. The whole is
        // more than a Linux pipe holds by default, so this process would block if nobody read.
        for (int i = 0; i < 3200; ++i) std::fprintf(stderr, "line %04d %s\n", i, line.c_str());
        if (mode == "noisy") return ok_result();
        // Written far past the bytes run_job keeps, so it falls in the part that is dropped.
        std::fputs("the very last line\n", stderr);
        return 2;
    }
    if (mode == "forever") {
        // The child stays in the group and holds standard error for an hour, so stopping this
        // process alone would not be enough.
        child_holding_errors(false, 3600);
        sleep_forever();
    }
    if (mode == "stubborn") {
        ::signal(SIGTERM, SIG_IGN);
        // An ignored signal stays ignored across fork, so SIGTERM moves neither process and
        // SIGKILL is needed for both.
        child_holding_errors(false, 3600);
        sleep_forever();
    }
    if (mode == "grandchild" || mode == "escaped") {
        // Either child outlives this process and holds the error pipe for 60 seconds. The escaped
        // one has left the group, so a signal to the group does not reach it.
        child_holding_errors(mode == "escaped", 60);
        return ok_result();
    }
    if (mode == "trailing") {
        // A complete object comes first, so a reader that stops at its end would miss the rest.
        write_raw(R"({"ok":true,"pages":1} and then some)");
        return 0;
    }
    if (mode == "not-json") {
        write_raw("ok: yes");
        return 0;
    }
    if (mode == "repeated") {
        // The same key twice with opposite values: taking the first or the last would give
        // different outcomes.
        write_raw(R"({"ok":true,"ok":false})");
        return 0;
    }
    if (mode == "no-what") {
        write_raw(R"({"ok":true,"notes":[{"kind":"lost"}]})");
        return 0;
    }
    if (mode == "only-ok") {
        write_raw(R"({"ok":true})");
        return 0;
    }
    if (mode == "sleep200") {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return ok_result();
    }
    if (mode == "report") {
        // What the application was given, as notes.
        struct sigaction pipe_action {};
        ::sigaction(SIGPIPE, nullptr, &pipe_action);
        // The blocked mask and an ignored SIGPIPE both survive exec, so these values show the
        // state the starter left behind.
        sigset_t blocked;
        ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
        char cwd[4096];
        Outcome o;
        // The name of a pipe carries a number that changes from run to run, so standard error is
        // reduced to "pipe". find_app runs in this process and therefore sees the environment it
        // was given.
        o.notes = {
            {"sigpipe", pipe_action.sa_handler == SIG_DFL ? "default" : "changed"},
            {"group", ::getpgrp() == ::getpid() ? "own" : "shared"},
            {"stdin", fd_target(0)},
            {"stdout", fd_target(1)},
            {"stderr", fd_target(2).rfind("pipe:", 0) == 0 ? "pipe" : fd_target(2)},
            {"fds", other_fds()},
            {"blocked", sigisemptyset(&blocked) ? "none" : "some"},
            {"cwd", ::getcwd(cwd, sizeof cwd) ? cwd : "?"},
            {"hidden", job->hidden_window ? "yes" : "no"},
            {"job", argv[2]},
            {"app", converter::find_app(Family::qirosheet).value_or("none")},
        };
        return ok_result(o);
    }
    std::fprintf(stderr, "fake app: no mode %s\n", mode.c_str());
    return 9;
}
