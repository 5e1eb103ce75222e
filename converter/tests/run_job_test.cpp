#include "run_job.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "test_folder.h"
#include "work_folder.h"

using namespace converter;
using converter::testing::TestFolder;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
const std::string kFake = QIRO_FAKE_APP;
const std::string kName = "qirooffice_fake_app";

// A job the stand-in acts on by the input's stem.
Job job_for(const std::string& mode) {
    Job j;
    j.input = "/in/" + mode + ".csv";
    j.output = "/out/book.xlsx";
    j.from = job_protocol::Format::csv;
    j.to = job_protocol::Format::xlsx;
    return j;
}

// Working folders go to a private temporary folder, and the stand-in notes
// the processes it makes, so a test sees what is left behind.
class RunJob : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        ::setenv("FAKE_APP_PIDS", pid_file.c_str(), 1);
    }
    void TearDown() override {
        for (pid_t p : pids()) ::kill(p, SIGKILL);
        ::unsetenv("TMPDIR");
        ::unsetenv("FAKE_APP_PIDS");
    }
    std::vector<pid_t> pids() const {
        std::vector<pid_t> out;
        std::ifstream in(pid_file);
        for (pid_t p; in >> p;) out.push_back(p);
        return out;
    }
    bool folders_left() const { return !fs::is_empty(tmp.path()); }

    TestFolder tmp;
    TestFolder scratch;
    std::string pid_file = scratch.at("pids");
};

// A process's state and group from /proc; none when it is gone.
struct ProcState {
    char state;
    pid_t group;
};
std::optional<ProcState> proc_state(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 2));
    ProcState s{};
    pid_t parent;
    if (!(rest >> s.state >> parent >> s.group)) return std::nullopt;
    return s;
}

// Running, not a zombie waiting to be reaped (which an orphan stays where the
// first process of the machine does not reap).
bool alive(pid_t pid) {
    auto s = proc_state(std::to_string(pid));
    return s && s->state != 'Z' && s->state != 'X';
}

// Whether any living process is in the group.
bool group_alive(pid_t group) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        auto s = proc_state(name);
        if (s && s->group == group && s->state != 'Z' && s->state != 'X') return true;
    }
    return false;
}

// Waits up to 30 s; a process meant to stay is looked at for 2 s only.
bool gone_soon(pid_t pid, int tries = 1500) {
    for (int i = 0; i < tries && alive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !alive(pid);
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}
}  // namespace

TEST_F(RunJob, OutcomesByWhatTheAppDoes) {
    const std::string cut_line = "line 0885 " + std::string(36, 'x');
    const std::string none = " and gave no result";
    struct Case {
        const char* mode;
        bool ok;
        std::optional<std::string> code, error;
    } cases[] = {
        {"valid-status3", true, {}, {}},
        {"only-ok", true, {}, {}},
        {"noisy", true, {}, {}},
        {"failed-outcome", false, "unreadable", "QiroSheet could not open x: damaged"},
        {"bad-input", false, "no-result", kName + " ended with status 2" + none + ": bad input"},
        {"silent", false, "no-result", kName + " ended with status 2" + none},
        {"crlf", false, "no-result", kName + " ended with status 4" + none + ": last words"},
        {"killed", false, "no-result", kName + " ended with status 137" + none + ": about to go"},
        {"noisy-fail", false, "no-result", kName + " ended with status 2" + none + ": " + cut_line},
        {"trailing", false, "no-result", kName + " ended with status 0" + none},
        {"not-json", false, "no-result", kName + " ended with status 0" + none},
        {"repeated", false, "no-result", kName + " ended with status 0" + none},
        {"no-what", false, "no-result", kName + " ended with status 0" + none},
        {"unknown", false, "no-result",
         kName + " ended with status 9" + none + ": fake app: no mode unknown"},
    };
    for (const auto& c : cases) {
        Outcome o = run_in_work_folder(kFake, job_for(c.mode), true, 20);
        EXPECT_EQ(o.ok, c.ok) << c.mode;
        EXPECT_EQ(o.code, c.code) << c.mode;
        EXPECT_EQ(o.error, c.error) << c.mode;
        EXPECT_FALSE(o.pages) << c.mode;
        EXPECT_TRUE(o.notes.empty()) << c.mode;
        EXPECT_FALSE(folders_left()) << c.mode;
    }
    Outcome o = run_in_work_folder(kFake, job_for("ok"), true, 20);
    ASSERT_TRUE(o.ok) << o.error.value_or("");
    EXPECT_EQ(o.pages, 3u);
    ASSERT_EQ(o.notes.size(), 2u);
    EXPECT_EQ(o.notes[1].what, "a \"quoted\"\nnote");
    for (pid_t p : pids()) EXPECT_TRUE(gone_soon(p)) << p;

    // The largest limit the command line takes is no limit, not none at all.
    EXPECT_TRUE(run_in_work_folder(kFake, job_for("only-ok"), true, UINT64_MAX).ok);
}

TEST_F(RunJob, TheAppIsStartedAsAConversion) {
    // As the converter runs: SIGPIPE ignored, and here a signal blocked too.
    auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
    sigset_t usr, old_mask;
    sigemptyset(&usr);
    sigaddset(&usr, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr, &old_mask);
    auto folder = make_work_folder();
    ASSERT_TRUE(folder);
    Outcome o = run_job(kFake, job_for("report"), folder.value(), true, 20);
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::signal(SIGPIPE, old_pipe);
    ASSERT_TRUE(o.ok) << o.error.value_or("");
    std::map<std::string, std::string> seen;
    for (const auto& n : o.notes) seen[n.kind] = n.what;
    EXPECT_EQ(seen["sigpipe"], "default");
    EXPECT_EQ(seen["blocked"], "none");
    EXPECT_EQ(seen["group"], "own");
    EXPECT_EQ(seen["stdin"], "/dev/null");
    EXPECT_EQ(seen["stdout"], "/dev/null");
    EXPECT_EQ(seen["stderr"], "pipe");
    EXPECT_EQ(seen["cwd"], fs::current_path().string());
    EXPECT_EQ(seen["hidden"], "yes");
    EXPECT_EQ(seen["job"], folder.value() + "/job.json");
    // None of the converter's own descriptors reach the application.
    EXPECT_EQ(seen["fds"].find("eventfd"), std::string::npos) << seen["fds"];
    EXPECT_EQ(seen["fds"].find("pidfd"), std::string::npos) << seen["fds"];
    EXPECT_EQ(seen["fds"].find("job.json"), std::string::npos) << seen["fds"];
    remove_work_folder(folder.value());
    EXPECT_FALSE(folders_left());
}

TEST_F(RunJob, AnAppBesideTheConverterIsFound) {
    // The stand-in, copied beside a qirosheet, looks from its own folder.
    std::string bin = scratch.folder("bin");
    fs::copy_file(kFake, bin + "/" + kName);
    std::string sheet = scratch.file("bin/qirosheet", "#!/bin/sh\n", true);
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/nonexistent", 1);
    ::unsetenv("QIROOFFICE_APP_DIR");
    Outcome o = run_in_work_folder(bin + "/" + kName, job_for("report"), true, 20);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(o.ok) << o.error.value_or("");
    std::string found;
    for (const auto& n : o.notes)
        if (n.kind == "app") found = n.what;
    EXPECT_EQ(found, sheet);
}

TEST_F(RunJob, PastTheLimitTheWholeGroupIsStopped) {
    struct Case {
        const char* mode;
        double at_least, at_most;  // seconds
    } cases[] = {
        // The upper bounds only tell the behaviours apart (a wait through
        // the 2 s grace, a stop that never comes), with the rest of the room
        // left to a loaded machine.
        {"forever", 1.0, 2.9},    // ends on SIGTERM, before the grace is out
        {"stubborn", 3.0, 60.0},  // ignores it: SIGKILL after the grace
    };
    for (const auto& c : cases) {
        std::filesystem::remove(pid_file);
        auto start = Clock::now();
        Outcome o = run_in_work_folder(kFake, job_for(c.mode), true, 1);
        double took = seconds_since(start);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.code, "timeout") << c.mode;
        EXPECT_EQ(o.error, kName + " did not finish in 1 seconds and was stopped");
        EXPECT_GE(took, c.at_least) << c.mode;
        EXPECT_LT(took, c.at_most) << c.mode;
        auto p = pids();
        ASSERT_EQ(p.size(), 2u) << c.mode;  // the app and its child
        for (pid_t pid : p) EXPECT_TRUE(gone_soon(pid)) << c.mode;
        EXPECT_FALSE(group_alive(p[0])) << c.mode;
        EXPECT_FALSE(folders_left());
    }
}

TEST_F(RunJob, ErrorOutputHeldAfterTheAppEnded) {
    struct Case {
        const char* mode;
        double at_least, at_most;
        bool child_gone;
    } cases[] = {
        // A child in the app's group goes with it; the pipe ends at once,
        // well before the 2 s a held pipe is read for.
        {"grandchild", 0.0, 1.9, true},
        // One that left the group keeps the pipe: read 2 s more, then let go
        // (long before the child's 60 s are out).
        {"escaped", 2.0, 50.0, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(pid_file);
        auto start = Clock::now();
        Outcome o = run_in_work_folder(kFake, job_for(c.mode), true, 20);
        double took = seconds_since(start);
        EXPECT_TRUE(o.ok) << c.mode << ": " << o.error.value_or("");
        EXPECT_GE(took, c.at_least) << c.mode;
        EXPECT_LT(took, c.at_most) << c.mode;
        auto p = pids();
        ASSERT_EQ(p.size(), 2u);
        EXPECT_TRUE(gone_soon(p[0]));
        EXPECT_EQ(gone_soon(p[1], c.child_gone ? 1500 : 100), c.child_gone) << c.mode;
        ::kill(p[1], SIGKILL);
        EXPECT_FALSE(folders_left());
    }
}

TEST_F(RunJob, FailuresBeforeTheAppRuns) {
    std::string plain = scratch.file("not-a-program", "text");
    struct Case {
        std::string program;
        std::string error;
    } cases[] = {
        {"/nonexistent/qirosheet",
         "/nonexistent/qirosheet would not start: No such file or directory"},
        {"qirosheet-nowhere", "qirosheet-nowhere would not start: No such file or directory"},
        {plain, plain + " would not start: Permission denied"},
        {scratch.path(), scratch.path() + " would not start: Permission denied"},
    };
    for (const auto& c : cases) {
        Outcome o = run_in_work_folder(c.program, job_for("ok"), true, 20);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.code, "app-start");
        EXPECT_EQ(o.error, c.error);
        EXPECT_FALSE(folders_left());
    }

    // No job file, no start.
    Outcome no_job = run_job(kFake, job_for("ok"), scratch.at("missing"), true, 20);
    EXPECT_EQ(no_job.code, "job");
    EXPECT_EQ(no_job.error, "cannot write the job file: No such file or directory");
    // No working folder, no start.
    ::setenv("TMPDIR", scratch.at("missing").c_str(), 1);
    Outcome no_folder = run_in_work_folder(kFake, job_for("ok"), true, 20);
    EXPECT_EQ(no_folder.code, "work-folder");
    EXPECT_EQ(no_folder.error, "cannot make a working folder: No such file or directory");
    EXPECT_TRUE(pids().empty());
}

TEST_F(RunJob, AnOldResultIsNeverTakenForANewOne) {
    auto folder = make_work_folder();
    ASSERT_TRUE(folder);
    std::ofstream(folder.value() + "/result.json") << R"({"ok":true})";
    Outcome o = run_job(kFake, job_for("silent"), folder.value(), true, 20);
    EXPECT_EQ(o.code, "no-result");
    remove_work_folder(folder.value());
}

TEST_F(RunJob, LosingTheAppIsAFailureNotAHang) {
    // With SIGCHLD ignored the system reaps the app itself, so the wait loses it.
    auto old = ::signal(SIGCHLD, SIG_IGN);
    Outcome o = run_in_work_folder(kFake, job_for("silent"), true, 20);
    ::signal(SIGCHLD, old);
    EXPECT_EQ(o.code, "app-start");
    EXPECT_EQ(o.error, "lost the app: No child processes");
    EXPECT_FALSE(folders_left());
}

TEST(LastLine, LastNonEmptyTrimmedLine) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"", ""},       {"\n\n  \n", ""},    {"loading\n bad input \n\n", "bad input"},
        {"one", "one"}, {"a\r\nb\r\n", "b"}, {"a\n\t b c \t", "b c"},
    };
    for (const auto& c : cases) EXPECT_EQ(last_line(c.text), c.line) << c.text;
}

TEST(ProgramName, FileNameOrTheApp) {
    EXPECT_EQ(program_name("/usr/bin/qirosheet"), "qirosheet");
    EXPECT_EQ(program_name("qirosheet"), "qirosheet");
    EXPECT_EQ(program_name("/opt/QiroSheet/"), "QiroSheet");
    EXPECT_EQ(program_name(""), "the app");
    EXPECT_EQ(program_name("/"), "the app");
    EXPECT_EQ(program_name("/opt/.."), "the app");
}
