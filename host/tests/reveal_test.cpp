// Showing the workbook in the file manager: the URI the file manager is
// given, the path checks, and the real ways on a private session bus with a
// file manager and an xdg-open of the test's own.
#include "desktop/reveal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "env_scope.h"
#include "fakes.h"
#include "lib/dispatch.h"
#include "temp_dir.h"

using namespace host;
using namespace host::testing;
namespace fs = std::filesystem;

namespace {

// Letters, digits, slash, hyphen, underscore, dot and tilde stay; each other byte becomes a
// percent sign and two upper-case hex digits. The encoding goes byte by byte, not by character: é
// is the bytes C3 A9 in UTF-8 and gives %C3%A9, while a lone FF gives %FF.
TEST(Reveal, FileUriEncodesEveryByteButThePlainOnes) {
    struct Case {
        std::string path;
        std::string uri;
    } cases[] = {
        {"/home/user/Q1 plan.xlsx", "file:///home/user/Q1%20plan.xlsx"},
        {"/home/user/Bob's plan.wbkq", "file:///home/user/Bob%27s%20plan.wbkq"},
        {"/tmp/Résumé.xlsx", "file:///tmp/R%C3%A9sum%C3%A9.xlsx"},
        {"/tmp/日本.xlsx", "file:///tmp/%E6%97%A5%E6%9C%AC.xlsx"},
        // Bytes that are not UTF-8 stay the bytes of the very file.
        {"/tmp/a\xff\xfe.xlsx", "file:///tmp/a%FF%FE.xlsx"},
        {"/a-b_c~d.E9/z", "file:///a-b_c~d.E9/z"},
        {"/q\"uo\nte%;$`'].x", "file:///q%22uo%0Ate%25%3B%24%60%27%5D.x"},
    };
    for (const auto& c : cases) EXPECT_EQ(file_uri(c.path), c.uri) << c.path;
}

// The cut is at the last slash, so a file directly under the root must give "/" and not an empty
// string. Quotes and newlines in a folder name pass through unchanged.
TEST(Reveal, ParentFolder) {
    EXPECT_EQ(parent_folder("/a.xlsx"), "/");
    EXPECT_EQ(parent_folder("/home/user/Q1 plan.xlsx"), "/home/user");
    EXPECT_EQ(parent_folder("/x/it's\nhere/b"), "/x/it's\nhere");
}

TEST(Reveal, PathChecksThenTheAttemptsInOrder) {
    TempDir dir;
    std::string file = dir.file("Book.wbkq", "x");
    std::vector<std::string> ran;
    // Builds a fake attempt that logs its name before it returns the result chosen for it. The
    // name and result are copied into the lambda because it runs after this call has ended; the
    // log is shared by reference.
    auto attempt = [&](std::string name, bool works) {
        return RevealAttempt{name, [&ran, name, works] { ran.push_back(name); return works; }};
    };
    // works[i] is the result of the i-th attempt, and its length sets how many attempts are handed
    // over. The first success ends the run, so {true, true} logs only gdbus. When all fail, the
    // sentence names the last attempt; with no attempts that name is empty, which leaves "( did
    // not run)". A path that fails its check runs nothing, though its attempt would work.
    struct Case {
        std::string path;
        std::vector<bool> works;
        std::optional<std::string> failure;
        std::vector<std::string> ran;
    } cases[] = {
        {"Book.wbkq", {true}, "The file's location is not known.", {}},
        {"", {true}, "The file's location is not known.", {}},
        {dir.at("gone.wbkq"), {true}, "The file is no longer there.", {}},
        {file, {true, true}, std::nullopt, {"gdbus"}},
        {file, {false, true}, std::nullopt, {"gdbus", "xdg-open"}},
        {file, {false, false}, "The folder could not be opened (xdg-open did not run).", {"gdbus", "xdg-open"}},
        {file, {}, "The folder could not be opened ( did not run).", {}},
    };
    for (const auto& c : cases) {
        // The log is shared by the cases, so it has to start empty for each.
        ran.clear();
        std::vector<RevealAttempt> attempts;
        const char* names[] = {"gdbus", "xdg-open"};
        for (size_t i = 0; i < c.works.size(); ++i) attempts.push_back(attempt(names[i], c.works[i]));
        EXPECT_EQ(reveal_in_folder_impl(c.path, attempts), c.failure) << c.path;
        EXPECT_EQ(ran, c.ran) << c.path;
    }
}

// A private session bus for the test; the file manager runs as its own
// process on it, so the program's blocking call meets a real answer.
struct PrivateSession {
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Starting the bus also sets DBUS_SESSION_BUS_ADDRESS in this process, which the command test
    // relies on because it passes no address.
    PrivateSession() { g_test_dbus_up(bus); }
    ~PrivateSession() {
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }
    std::string address() const { return g_test_dbus_get_bus_address(bus); }
};

// Once the constructor returns without a failed check, the child has reported that it owns its
// name, so a call made afterwards can reach it. The child appends each call to the record file,
// which is how the tests see what was asked.
struct FileManager {
    GSubprocess* process = nullptr;
    std::string record;
    FileManager(const PrivateSession& session, const std::string& record_file, bool silent = false)
        : record(record_file) {
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
        g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), TRUE);
        GError* error = nullptr;
        // The argument list ends at the first null, so without silent the child gets the record
        // path alone.
        process = g_subprocess_launcher_spawn(launcher, &error, QIRO_FILE_MANAGER_STANDIN, record.c_str(),
                                              silent ? "--silent" : nullptr, nullptr);
        g_object_unref(launcher);
        EXPECT_NE(process, nullptr) << (error ? error->message : "");
        // A constructor cannot use the ASSERT macros, so a failed spawn is reported above and left
        // here; the destructor then finds a null process and does nothing.
        if (!process) return;
        // The name is owned once it says so.
        GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
        // Blocks until the child prints a line. If it exits first the line is null, which the next
        // check reports instead of reading it.
        gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
        EXPECT_TRUE(line && std::string(line).rfind("ready", 0) == 0);
        g_free(line);
        g_object_unref(out);
    }
    ~FileManager() {
        if (!process) return;
        // Killed and then waited for, so the child is gone before the session declared ahead of it
        // takes the bus down.
        g_subprocess_force_exit(process);
        g_subprocess_wait(process, nullptr, nullptr);
        g_object_unref(process);
    }
    // An absent record file means that no call has arrived, and reads as an empty string.
    std::string calls() const { return fs::exists(record) ? read_file(record) : ""; }
};

// An xdg-open first on PATH that records how many arguments it got and the
// first, or fails.
struct StandInOpen {
    EnvScope env;
    std::string count, arg;
    StandInOpen(const TempDir& dir, bool works) : count(dir.at("count")), arg(dir.at("arg")) {
        fs::create_directories(dir.path / "bin");
        std::string script = (dir.path / "bin" / "xdg-open").string();
        // The stream is a temporary, closed at the semicolon: a script still open for writing
        // could not be executed. printf '%s' adds no newline, so the argument is recorded exactly.
        // Both files are written before the exit, so a failing run leaves its record too.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$#\" > '" << count << "'\nprintf '%s' \"$1\" > '" << arg
                              << "'\nexit " << (works ? 0 : 3) << "\n";
        fs::permissions(script, fs::perms::owner_all);
        env.set("PATH", (dir.path / "bin").string() + ":/usr/bin:/bin");
    }
    // Gives the argument count, a space and the first argument. "1 /some/folder" proves that the
    // path arrived whole as one argument; an empty string means that the script never ran.
    std::string got() const { return fs::exists(count) ? read_file(count) + " " + read_file(arg) : ""; }
};

TEST(Reveal, TheFileManagerShowsTheFileByItsUri) {
    PrivateSession session;
    TempDir dir;
    FileManager manager(session, dir.at("calls"));
    StandInOpen open(dir, true);
    fs::create_directories(dir.path / "it's");
    struct Case {
        std::string name;
        std::string encoded;
    } cases[] = {
        {"Q1 plan.xlsx", "Q1%20plan.xlsx"},
        {"it's/Bob's.wbkq", "it%27s/Bob%27s.wbkq"},
        {"Année.xlsx", "Ann%C3%A9e.xlsx"},
        {"bad\xff.xlsx", "bad%FF.xlsx"},
    };
    // One file manager serves all three cases and its record grows, so the expected text grows
    // with it.
    std::string want;
    for (const auto& c : cases) {
        std::string path = dir.file(c.name, "x");
        EXPECT_EQ(reveal_in_folder_impl(path, linux_attempts(path, session.address())), std::nullopt) << c.name;
        // A recorded call is a list holding one URI, then an empty string. Only the name's
        // encoding is spelled out by hand; the folder part comes from file_uri.
        want += "(['" + file_uri(dir.path.string()) + "/" + c.encoded + "'], '')\n";
    }
    EXPECT_EQ(manager.calls(), want);
    EXPECT_EQ(open.got(), "") << "xdg-open ran though the file manager answered";
}

TEST(Reveal, WithoutTheFileManagerXdgOpenOpensTheFolder) {
    PrivateSession session;
    TempDir dir;
    StandInOpen open(dir, true);
    // Quotes, a newline and a byte that is not UTF-8 in the folder name show that xdg-open gets
    // the raw path, neither encoded nor split by a shell.
    std::string folder = (dir.path / "it's \"odd\"\n\xff").string();
    fs::create_directories(folder);
    std::string path = folder + "/Q1 plan.xlsx";
    std::ofstream(path) << "x";
    EXPECT_EQ(reveal_in_folder_impl(path, linux_attempts(path, session.address())), std::nullopt);
    EXPECT_EQ(open.got(), "1 " + folder);
}

TEST(Reveal, AFileManagerThatNeverAnswersIsLeftAfterTheLimit) {
    PrivateSession session;
    TempDir dir;
    FileManager manager(session, dir.at("calls"), true);
    StandInOpen open(dir, true);
    std::string path = dir.file("Slow.xlsx", "x");
    // The last argument shortens the wait for an answer. The record and the script's output
    // together show that the file manager was asked first and xdg-open ran after it.
    EXPECT_EQ(reveal_in_folder_impl(path, linux_attempts(path, session.address(), 300)), std::nullopt);
    EXPECT_EQ(manager.calls(), "(['" + file_uri(path) + "'], '')\n");
    EXPECT_EQ(open.got(), "1 " + dir.path.string());
}

TEST(Reveal, WithNeitherTheSentenceNamesXdgOpen) {
    PrivateSession session;
    TempDir dir;
    std::string path = dir.file("Book.xlsx", "x");
    const std::optional<std::string> failure = "The folder could not be opened (xdg-open did not run).";
    {
        StandInOpen open(dir, false);  // xdg-open runs and fails
        // A script that exits with 3 gives the same sentence as a missing one, but its record
        // shows that it did run.
        EXPECT_EQ(reveal_in_folder_impl(path, linux_attempts(path, session.address())), failure);
        EXPECT_EQ(open.got(), "1 " + dir.path.string());
    }
    EnvScope env;
    env.set("PATH", dir.at("nothing-here"));  // no xdg-open at all
    EXPECT_EQ(reveal_in_folder_impl(path, linux_attempts(path, session.address())), failure);
    // Without a bus address the sentence is still the same, since it names the last attempt.
    EXPECT_EQ(reveal_in_folder_impl(path, linux_attempts(path, std::nullopt)), failure);
}

// The page's command: refused for a path this window never had, else the
// file manager of the session bus is asked, and the answer comes later.
TEST(Reveal, TheCommandTestsTheAllowedSetAndAnswersLater) {
    PrivateSession session;  // it is the session bus now
    TempDir dir;
    FileManager manager(session, dir.at("calls"));
    std::string path = dir.file("Q1 plan.xlsx", "x");
    FakeShell shell;
    auto reveal = [&](const std::string& p) {
        Seen seen;
        Json args = Json::object();
        args["path"] = p;
        EXPECT_TRUE(invoke_handler("reveal_in_folder", args, shell.shell(), [&](Answer a) {
            seen.answered = true;
            seen.ok = a.ok();
            seen.text = a.ok() ? *a.text() : a.failure();
        }));
        // The callback writes to the local seen, so the loop must be drained before this lambda
        // returns.
        EXPECT_FALSE(seen.answered) << "answered before the main loop ran";
        shell.runtime.drain();
        EXPECT_TRUE(seen.answered);
        return seen;
    };
    // The same path is refused now and shown later; only allow_path lies between. The empty record
    // proves that the refusal came before the file manager was asked.
    Seen refused = reveal(path);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, kRevealRefused);
    EXPECT_EQ(manager.calls(), "");
    allow_path(shell.allowed, path);
    Seen shown = reveal(path);
    EXPECT_TRUE(shown.ok) << shown.text;
    EXPECT_EQ(manager.calls(), "(['" + file_uri(path) + "'], '')\n");
    // The path stays allowed after its file is gone, so this answer comes from the path check and
    // not from the refusal.
    fs::remove(path);
    EXPECT_EQ(reveal(path).text, "The file is no longer there.");
}

}  // namespace
