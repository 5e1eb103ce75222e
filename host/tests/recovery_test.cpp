/*
 * Exercises the recovery copies of open workbooks through the commands write_recovery,
 * read_recovery and clear_recovery, and through the lock functions below them. A copy is a
 * .recover file with an optional .recover.kept file beside it; it sits next to a saved document,
 * or in the state folder when the workbook was never saved or the place beside the document cannot
 * be used. A lock per copy, held in the shell's state, tells whether another running program owns
 * it. Host supplies folders and a fake shell, while Worker starts real processes for the tests
 * about sharing, dying and killing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "../../libs/fsutil/tests/other_user.h"
#include "fakes.h"
#include "lib/dispatch.h"
#include "recovery/recovery_files.h"
#include "recovery/recovery_locks.h"
#include "recovery_rounds.h"
#include "temp_dir.h"

using namespace host;
using namespace host::testing;
namespace fs = std::filesystem;

namespace {

// Gives each test a private state folder, a folder for documents and a shell with no locks held.
// The constructor sets LOCALAPPDATA, which worker processes started later inherit, so they use the
// same state folder. The destructor closes the lock descriptors that commands left open, so that
// they don't pile up across tests.
struct Host {
    TempDir state;  // the suite's state folder
    TempDir docs;
    FakeShell shell;
    Host() { ::setenv("LOCALAPPDATA", state.path.c_str(), 1); }
    ~Host() {
        for (auto& [path, fd] : shell.held.locks) ::close(fd);
    }
    std::string folder() const { return state.at("QiroOffice/org.qirooffice.sheet"); }
    std::string own() const { return folder() + "/" + own_copy_name(); }
    // Runs one command to its end. The handler queues its work on the fake runtime, and drain
    // carries it out; the callback writes into the local seen, so draining must come before the
    // return. On success text is JSON, so a path arrives in quotes and nothing is null; on failure
    // it is the bare sentence.
    Seen call(const std::string& name, const Json& args) {
        Seen seen;
        invoke_handler(name, args, shell.shell(), [&](Answer a) {
            seen.answered = true;
            seen.ok = a.ok();
            seen.text = a.ok() ? *a.text() : a.failure();
        });
        shell.runtime.drain();
        return seen;
    }
    // The manifest keys are given as b then a, so that sorting has something to do.
    Seen write(const std::string& id, const Json& furniture, const std::string& html = "<cells>") {
        return call("write_recovery", {{"id", id}, {"manifest", {{"b", 1}, {"a", 2}}}, {"html", html},
                                       {"furniture", furniture}});
    }
    Seen read(const std::string& id) { return call("read_recovery", {{"id", id}}); }
    Seen clear(const std::string& id) { return call("clear_recovery", {{"id", id}}); }
    // A document chosen in a dialog, last written long ago.
    std::string doc(const std::string& name) {
        // The modification time is set to 2001 because a copy counts only while it is newer than
        // its document. allow_path then marks the path as chosen, without which the commands
        // refuse it.
        std::string p = docs.file(name, "book");
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), old, 0);
        allow_path(shell.allowed, p);
        return p;
    }
};

Json parsed(const Seen& s) { return Json::parse(s.text); }

// A copy of a never-saved workbook as an ended program left it.
void orphan(const std::string& path, const std::string& html, long long mtime) {
    // An empty id marks a workbook that was never saved.
    std::string text = recovery_text("", Json::object(), html, Json::object(), "2026-01-01T10:00:00Z");
    // The unnamed stream is closed at the end of this statement. That must happen before the time
    // is set, as a later flush would change it again.
    std::ofstream(path, std::ios::binary) << text;
    struct timespec t[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

// Lists what an unfinished write may leave behind, by the .tmp extension or .part anywhere in the
// path.
std::vector<std::string> temporaries_in(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tmp" || e.path().string().find(".part") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

// A worker process with its output on a pipe.
struct Worker {
    pid_t pid = -1;
    FILE* out = nullptr;
    // The child turns its standard output into the pipe and becomes the worker program; 127
    // reports a failed exec. The parent closes its copy of the writing end, since otherwise it
    // would itself keep the pipe open and reading could never reach the end.
    explicit Worker(std::vector<std::string> args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            std::vector<char*> argv;
            std::string exe = QIRO_RECOVERY_WORKER;
            argv.push_back(exe.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out = ::fdopen(fds[0], "r");
    }
    // The lines printed up to "ready".
    std::vector<std::string> lines() {
        // Reading also ends when the pipe closes, so a worker that dies early gives a short list
        // and not a hang.
        std::vector<std::string> got;
        char buf[4096];
        while (std::fgets(buf, sizeof buf, out)) {
            std::string line(buf);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (line == "ready") break;
            got.push_back(line);
        }
        return got;
    }
    // SIGKILL leaves the worker no chance to tidy up, which is what these tests are about. Waiting
    // for it ensures the process is gone, and its descriptors closed, before the test looks at the
    // locks. Resetting pid lets the destructor call this again without effect.
    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Worker() {
        kill();
        if (out) std::fclose(out);
    }
};

}  // namespace

TEST(RecoveryLocks, LockNamesDependOnThePathTextAlone) {
    // These are the published FNV-1a values for the empty text and for "a". Programs can only meet
    // at the same lock if they compute the same name from the same path.
    EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(lock_file_name(""), "cbf29ce484222325.lock");
    // A byte that is not valid UTF-8 is hashed as the replacement character, whose encoding is EF
    // BF BD, so both spellings share one lock. Letter case, by contrast, makes a different lock.
    EXPECT_EQ(lock_file_name("/d/x\xff.recover"), lock_file_name("/d/x\xEF\xBF\xBD.recover"));
    EXPECT_NE(lock_file_name("/d/Book.recover"), lock_file_name("/d/book.recover"));
}

TEST(RecoveryLocks, NeverSavedCopyNames) {
    struct Case {
        const char* name;
        bool unsaved;
    } cases[] = {{"unsaved.recover", true},  {"unsaved-12.recover", true}, {"unsaved-12-1700.recover", true},
                 {"unsaved", false},         {"x.recover", false},         {"unsaved.recover.kept", false},
                 {"unsaved\xff.recover", false}, {"Unsaved.recover", false}};
    for (const auto& c : cases) EXPECT_EQ(is_unsaved_copy_name(c.name), c.unsaved) << c.name;
    const std::string own = own_copy_name();
    EXPECT_TRUE(is_unsaved_copy_name(own));
    // The name starts with the process number, followed by a further part. That part keeps it
    // distinct from a copy an ended program left under a reused number.
    EXPECT_EQ(own.rfind("unsaved-" + std::to_string(::getpid()) + "-", 0), 0u) << own;
}

TEST(RecoveryLocks, LockingTwiceOpensTheLockOnceAndABadLockFolderIsTheSystemsText) {
    Host h;
    std::string locks = h.state.at("locks");
    // The second round finds the path already held and reports it as free to use without opening
    // another descriptor, so the table keeps one entry.
    for (int i = 0; i < 2; ++i) {
        auto a = lock_copy(h.shell.held, locks, "/d/book.xlsx.recover");
        ASSERT_TRUE(std::holds_alternative<LockBusy>(a));
        EXPECT_FALSE(std::get<LockBusy>(a).busy);
    }
    EXPECT_EQ(h.shell.held.locks.size(), 1u);
    EXPECT_TRUE(fs::exists(locks + "/" + lock_file_name("/d/book.xlsx.recover")));
    release_copy(h.shell.held, "/d/book.xlsx.recover");
    // Releasing a path that is not held is allowed and changes nothing.
    release_copy(h.shell.held, "/not/held");
    EXPECT_TRUE(h.shell.held.locks.empty());

    // A plain file stands where the lock folder should be, so taking the lock fails for a reason
    // other than being busy, and the caller gets the system's message.
    std::string file = h.state.file("a-file");
    auto a = lock_copy(h.shell.held, file, "/d/c.recover");
    ASSERT_TRUE(std::holds_alternative<LockFailure>(a));
    EXPECT_EQ(std::get<LockFailure>(a).message, "Not a directory");
}

TEST(RecoveryCopies, TheCopysTextIsCompactAndSortedWhereTheFormatSaysSo) {
    Json manifest = Json::parse(R"({"z":1,"a":{"y":[{"d":1,"c":2}],"b":3}})");
    Json furniture = Json::parse(R"({"kept2":"k","extras":"e"})");
    // Keys inside the manifest and furniture are sorted at each depth, also within lists, while
    // list order stays. The five outer keys keep a fixed order that is not alphabetical: id,
    // manifest, html, furniture, at.
    EXPECT_EQ(recovery_text("/d/b.xlsx", manifest, "<h>", furniture, "2026-01-02T03:04:05Z"),
              R"({"id":"/d/b.xlsx","manifest":{"a":{"b":3,"y":[{"c":2,"d":1}]},"z":1},"html":"<h>",)"
              R"("furniture":{"extras":"e","kept2":"k"},"at":"2026-01-02T03:04:05Z"})");
    // Texts escaped as the JSON writer escapes them.
    for (std::string t : {std::string("q\"b\\s/\n\r\t\b\f"), std::string("\x01\x1f\x7f \xC3\xA9 \xE2\x82\xAC"),
                          std::string(1, '\0') + "end", std::string()}) {
        std::string text = recovery_text(t, nullptr, t, Json::object(), t);
        // The expected text is built with the JSON library's own escaping, so the record must
        // agree with it byte for byte, including control characters, a leading zero byte and the
        // empty text.
        EXPECT_EQ(text, "{\"id\":" + Json(t).dump() + ",\"manifest\":null,\"html\":" + Json(t).dump() +
                            ",\"furniture\":{},\"at\":" + Json(t).dump() + "}");
        EXPECT_EQ(parse_recovery(text)->at("html"), t);
    }
}

TEST(RecoveryCopies, OnlyAWholeRecordOfTheRightTypesIsRead) {
    const std::string good = R"({"id":"","manifest":null,"html":"h","furniture":{"extras":"e"},"at":"t"})";
    ASSERT_TRUE(parse_recovery(good));
    EXPECT_EQ(parse_recovery(good)->dump(), good);
    // Keys may come in any order and unknown ones are dropped; what comes back is in the fixed
    // order.
    EXPECT_EQ(parse_recovery(R"({"at":"t","other":[1],"furniture":{},"html":"h","manifest":{},"id":""})")->dump(),
              R"({"id":"","manifest":{},"html":"h","furniture":{},"at":"t"})");
    // Nesting is limited, so a damaged or hostile record cannot exhaust the stack: 300 levels of
    // lists are refused, while the 200 in fine still pass.
    std::string deep = R"({"id":"","html":"h","furniture":{},"at":"t","manifest":)" + std::string(300, '[') +
                       std::string(300, ']') + "}";
    std::string fine = R"({"id":"","html":"h","furniture":{},"at":"t","manifest":)" + std::string(200, '[') +
                       std::string(200, ']') + "}";
    EXPECT_TRUE(parse_recovery(fine));
    // Each text breaks one rule and must be refused as a whole; no partial record is returned.
    const std::string bad[] = {
        R"({"id":"","manifest":null,"html":"h","furniture":{}})",                      // no at
        R"({"id":"","manifest":null,"html":"h","furniture":{},"at":"t","at":"u"})",    // twice
        R"({"id":1,"manifest":null,"html":"h","furniture":{},"at":"t"})",              // id not text
        R"({"id":"","manifest":null,"html":"h","furniture":{"kept":1},"at":"t"})",     // furniture text
        R"({"id":"","manifest":null,"html":"h","furniture":[],"at":"t"})",
        R"([1,2])",
        R"({"id":"","manifest":null,"html":"h","furniture":{},"at":"t"} x)",
        deep,
        "",
    };
    for (const auto& t : bad) EXPECT_FALSE(parse_recovery(t)) << t.substr(0, 80);
}

TEST(RecoveryCommands, KeptFileLivesBesideTheCopyAndIsLeftAloneWhenNotSent) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    Seen w = h.write(doc, {{"extras", "E1"}, {"kept", "K1"}});
    ASSERT_TRUE(w.ok) << w.text;
    EXPECT_EQ(parsed(w), doc + ".recover");
    EXPECT_EQ(read_file(doc + ".recover.kept"), "K1");
    // Without a kept entry the file written before stays, so a caller can leave out a large text
    // that has not changed.
    EXPECT_EQ(parsed(h.write(doc, {{"extras", "E2"}})), doc + ".recover");
    EXPECT_EQ(read_file(doc + ".recover.kept"), "K1");

    // Reading joins the two files again: extras comes from the copy and kept from the file beside
    // it.
    Json r = parsed(h.read(doc));
    EXPECT_EQ(r["id"], doc);
    EXPECT_EQ(r["manifest"], Json::parse(R"({"a":2,"b":1})"));
    EXPECT_EQ(r["html"], "<cells>");
    EXPECT_EQ(r["furniture"], Json::parse(R"({"extras":"E2","kept":"K1"})"));
    std::string at = r["at"];
    // The time has the form 2026-01-02T03:04:05Z, which is 20 characters with the T at index 10.
    EXPECT_EQ(at.size(), 20u);
    EXPECT_EQ(at[10], 'T');
    EXPECT_EQ(at.back(), 'Z');

    // An empty kept text removes the file; the copy never holds kept.
    ASSERT_TRUE(h.write(doc, {{"extras", "E3"}, {"kept", ""}}).ok);
    EXPECT_FALSE(fs::exists(doc + ".recover.kept"));
    EXPECT_EQ(read_file(doc + ".recover").find("kept"), std::string::npos);
    EXPECT_EQ(parsed(h.read(doc))["furniture"], Json::parse(R"({"extras":"E3"})"));
    EXPECT_TRUE(temporaries_in(h.docs.path).empty());

    ASSERT_EQ(h.clear(doc).text, "null");
    EXPECT_FALSE(fs::exists(doc + ".recover"));
    EXPECT_EQ(h.read(doc).text, "null");
}

TEST(RecoveryCommands, CopiesAreTheOwnersAloneWhateverTheWorkbooksMode) {
    Host h;
    for (auto mode : {fs::perms(0600), fs::perms(0644)}) {
        // Two names make each pass create its files afresh, so the second can't inherit the mode
        // of the first.
        std::string doc = h.doc(mode == fs::perms(0600) ? "private.xlsx" : "shared.xlsx");
        fs::permissions(doc, mode);
        ASSERT_TRUE(h.write(doc, {{"extras", "E"}, {"kept", "K"}}).ok);
        for (const std::string& f : {doc + ".recover", doc + ".recover.kept"})
            EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms(0600)) << f;
    }
}

TEST(RecoveryCommands, StaleAndUnreadableCopiesAreRemoved) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    ASSERT_TRUE(h.write(doc, {{"kept", "K"}}).ok);
    // The document saved after the copy, to the nanosecond.
    struct stat c{};
    ::stat((doc + ".recover").c_str(), &c);
    // The document gets exactly the copy's own time. Equal times already count as the document
    // being saved later, so the copy is dropped.
    struct timespec same[2] = {c.st_mtim, c.st_mtim};
    ::utimensat(AT_FDCWD, doc.c_str(), same, 0);
    EXPECT_EQ(h.read(doc).text, "null");
    EXPECT_FALSE(fs::exists(doc + ".recover"));
    EXPECT_FALSE(fs::exists(doc + ".recover.kept"));

    std::string other = h.doc("other.xlsx");
    // The record lacks its at key. The document is dated 2001, so being stale can't be the reason
    // for the removal.
    std::ofstream(other + ".recover") << R"({"id":"","manifest":null,"html":"h","furniture":{}})";
    h.docs.file("other.xlsx.recover.kept", "K");
    EXPECT_EQ(h.read(other).text, "null");
    EXPECT_FALSE(fs::exists(other + ".recover"));
    EXPECT_FALSE(fs::exists(other + ".recover.kept"));
}

TEST(RecoveryCommands, CopiesThatCannotBeReadAsTextFailWithoutBlocking) {
    Host h;
    // No plain file is no copy: not offered, not waited on, left alone.
    std::string doc = h.doc("fifo.xlsx");
    // Opening a pipe for reading waits for a writer, and here none comes, so a read that opened it
    // in the ordinary way would hang the test.
    ASSERT_EQ(::mkfifo((doc + ".recover").c_str(), 0600), 0);
    Seen fifo = h.read(doc);
    EXPECT_TRUE(fifo.ok);
    EXPECT_EQ(fifo.text, "null");
    EXPECT_TRUE(fs::exists(fs::symlink_status(doc + ".recover")));

    std::string bytes = h.doc("bytes.xlsx");
    std::ofstream(bytes + ".recover", std::ios::binary)
        << "{\"id\":\"\xff\",\"manifest\":null,\"html\":\"h\",\"furniture\":{},\"at\":\"t\"}";
    // Bytes that are not UTF-8 are reported as a failure, unlike a text that merely fails to
    // parse, which is removed and answered with null.
    Seen bad = h.read(bytes);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.text, "Invalid or incomplete multibyte or wide character");

    std::string linked = h.doc("linked.xlsx");
    ASSERT_TRUE(h.write(linked, Json::object()).ok);
    fs::rename(linked + ".recover", h.docs.at("elsewhere"));
    // The link points at a complete copy the user wrote, so the link itself is the only reason to
    // offer nothing.
    fs::create_symlink(h.docs.at("elsewhere"), linked + ".recover");
    EXPECT_EQ(h.read(linked).text, "null");
    EXPECT_TRUE(fs::is_symlink(linked + ".recover"));
    EXPECT_TRUE(fs::exists(h.docs.at("elsewhere")));
}

TEST(RecoveryCommands, APlantedLinkIsReplacedNotWrittenThrough) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    std::string victim = h.docs.file("victim.txt", "precious");
    fs::create_symlink(victim, doc + ".recover");
    fs::create_symlink(victim, doc + ".recover.kept");
    // Both links belong to the user. The new files take over their names, and the target keeps its
    // text.
    ASSERT_TRUE(h.write(doc, {{"kept", "K"}}).ok);
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(doc + ".recover"));
    EXPECT_EQ(read_file(doc + ".recover.kept"), "K");

    fs::remove(doc + ".recover");
    fs::create_symlink(victim, doc + ".recover");
    remove_copy_files(doc + ".recover");
    // symlink_status looks at the link itself, so this shows that the name is gone and not just
    // what it pointed to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(doc + ".recover")));
    EXPECT_EQ(read_file(victim), "precious");
}

TEST(RecoveryCommands, AFailedWriteKeepsThePreviousCopyAndNoTemporary) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    ASSERT_TRUE(h.write(doc, {{"extras", "first"}}).ok);
    // A disk that takes no more bytes, in a child process: the kept file's
    // write fails, and the copy is not written.
    pid_t pid = ::fork();
    // Only the child gets the limit. With the signal ignored, writing past one byte returns an
    // error instead of ending the process. Exit status 0 means the expected message, 1 a write
    // that succeeded and 2 some other failure.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small{1, 1};
        ::setrlimit(RLIMIT_FSIZE, &small);
        Seen w = h.write(doc, {{"extras", "second"}, {"kept", "K that is longer than a byte"}});
        ::_exit(w.ok ? 1 : w.text == "File too large" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The parent reads after the child has ended, so this shows what is on disk: the first copy,
    // still whole.
    EXPECT_EQ(parsed(h.read(doc))["furniture"]["extras"], "first");
    EXPECT_TRUE(temporaries_in(h.docs.path).empty());
}

// What another user may have put beside a document (here a file the user
// made but others may write, which tells as little about who wrote it) is
// never offered nor written through, and stays as it was; the user's copy
// goes to the private folder, is offered from there, and cleared there.
TEST(RecoveryCommands, AFileOthersCouldHaveWrittenIsLeftAloneAndTheCopyKeptAway) {
    // The mode is what disqualifies a planted file, and write permission for the group is enough.
    // The last case puts a folder where the copy would go.
    struct Case {
        const char* name;
        const char* planted;  // ".recover" or ".recover.kept"
        unsigned mode;
        bool folder;
    } cases[] = {
        {"copy open to all", ".recover", 0666, false},
        {"copy open to the group", ".recover", 0620, false},
        {"kept open to all", ".recover.kept", 0666, false},
        {"a folder at the copy", ".recover", 0755, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        std::string doc = h.doc("book.xlsx");
        const std::string planted = doc + c.planted;
        const std::string text = recovery_text(doc, Json::object(), "<planted>", Json{{"extras", "theirs"}},
                                               "2099-01-01T00:00:00Z");
        if (c.folder) {
            fs::create_directories(planted);
        } else {
            std::ofstream(planted) << text;
            ::chmod(planted.c_str(), c.mode);
        }
        // A time in 2096 makes the planted file newer than any document, so it can't be passed
        // over merely for being stale.
        struct timespec future[2] = {{4000000000, 0}, {4000000000, 0}};
        ::utimensat(AT_FDCWD, planted.c_str(), future, 0);
        // Not offered.
        if (std::string(c.planted) == ".recover") EXPECT_EQ(h.read(doc).text, "null");
        // The user's copy goes to the private folder, readable by the user alone.
        Seen w = h.write(doc, {{"extras", "mine"}, {"kept", "K"}}, "<mine>");
        ASSERT_TRUE(w.ok) << w.text;
        // The private path is worked out from the state folder and the document's path, so later
        // reads and clears find the same copy without any record of the move.
        const std::string away = private_copy_path(h.folder(), doc);
        EXPECT_EQ(Json::parse(w.text), away);
        EXPECT_EQ(fs::status(away).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(away + ".kept").permissions() & fs::perms::mask,
                  fs::perms::owner_read | fs::perms::owner_write);
        // The private copy is now found although the planted file still occupies the name beside
        // the document.
        Seen r = h.read(doc);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(parsed(r)["html"], "<mine>");
        EXPECT_EQ(parsed(r)["furniture"]["kept"], "K");
        // Left as it was.
        if (!c.folder) {
            EXPECT_EQ(read_file(planted), text);
            EXPECT_EQ(static_cast<unsigned>(fs::status(planted).permissions() & fs::perms::mask), c.mode);
        }
        EXPECT_TRUE(fs::exists(planted));
        ASSERT_TRUE(h.clear(doc).ok);
        EXPECT_FALSE(fs::exists(away));
        EXPECT_FALSE(fs::exists(away + ".kept"));
        EXPECT_TRUE(fs::exists(planted));
    }
}

// A lock file others may write decides nothing: reading and clearing refuse
// with a sentence and leave the copy, and a write goes on (as it does when
// the lock cannot be taken at all).
TEST(RecoveryCommands, ALockFileOthersCouldWriteDecidesNothing) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    ASSERT_TRUE(h.write(doc, {{"extras", "mine"}}).ok);
    // The write left its lock held. Dropping it here makes the next command open the lock file
    // again and so look at its mode.
    for (auto& [path, fd] : h.shell.held.locks) ::close(fd);
    h.shell.held.locks.clear();
    const std::string lock = h.folder() + "/recovery-locks/" + lock_file_name(doc + ".recover");
    ASSERT_TRUE(fs::exists(lock));
    ::chmod(lock.c_str(), 0666);
    const std::string refusal = "the lock file " + lock + " is not the user's own, so the copy is left alone";
    EXPECT_EQ(h.read(doc).text, refusal);
    EXPECT_EQ(h.clear(doc).text, refusal);
    EXPECT_TRUE(fs::exists(doc + ".recover"));
    // A write still goes through, because losing the user's latest text would be worse than
    // writing without a lock.
    EXPECT_TRUE(h.write(doc, {{"extras", "again"}}).ok);
}

// A copy kept away names its document; one whose record names another path
// is not this document's and is dropped.
TEST(RecoveryCommands, ACopyKeptAwayIsOfferedOnlyForItsOwnDocument) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    const std::string away = private_copy_path(h.folder(), doc);
    fs::create_directories(h.folder());
    // The record sits at the path for doc but names another document. Its mode is set to 0600 so
    // that only the id can be the cause of its removal.
    std::ofstream(away) << recovery_text("/elsewhere/other.xlsx", Json::object(), "<x>", Json::object(),
                                         "2099-01-01T00:00:00Z");
    ::chmod(away.c_str(), 0600);
    EXPECT_EQ(h.read(doc).text, "null");
    EXPECT_FALSE(fs::exists(away));
    EXPECT_NE(private_copy_path(h.folder(), doc), private_copy_path(h.folder(), doc + "x"));
}

// The program's own files are the user's alone whatever an earlier version
// or the umask left: copies 0600 over a 0644 one, state folders 0700.
TEST(RecoveryCommands, OwnFilesAndFoldersArePrivate) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    fs::create_directories(h.folder() + "/recovery-locks");
    for (const std::string& f : {h.state.at("QiroOffice"), h.folder(), h.folder() + "/recovery-locks"})
        ::chmod(f.c_str(), 0755);
    std::ofstream(doc + ".recover") << "old";
    ::chmod((doc + ".recover").c_str(), 0644);
    ASSERT_TRUE(h.write(doc, {{"kept", "K"}}).ok);
    // An empty id writes the program's own never-saved copy in the state folder, which brings that
    // file under the check as well.
    ASSERT_TRUE(h.write("", Json::object()).ok);
    auto mode = [](const std::string& p) { return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::mask); };
    EXPECT_EQ(mode(doc + ".recover"), 0600u);
    EXPECT_EQ(mode(doc + ".recover.kept"), 0600u);
    EXPECT_EQ(mode(h.own()), 0600u);
    for (const std::string& f : {h.state.at("QiroOffice"), h.folder(), h.folder() + "/recovery-locks"})
        EXPECT_EQ(mode(f), 0700u) << f;
    for (const auto& e : fs::directory_iterator(h.folder() + "/recovery-locks")) EXPECT_EQ(mode(e.path()), 0600u);
}

// Each step of the probe as a second user of this machine, in a folder
// everyone may write (sticky, as /tmp is).
TEST(RecoveryCommands, ASecondUsersPlantedFilesInASharedFolder) {
    std::string why;
    auto other = qiro::testing::other_user::find(&why);
    // Running code as another user needs an account and rights the machine may not offer, so the
    // test is skipped with the reason given.
    if (!other) GTEST_SKIP() << why;
    Host h;
    ::chmod(h.docs.path.c_str(), 01777);
    std::string doc = h.doc("book.xlsx");
    const std::string copy = doc + ".recover";
    const std::string text = recovery_text(doc, Json::object(), "<other user's text>", Json{{"extras", "theirs"}},
                                           "2099-01-01T00:00:00Z");
    // A copy dated in the future, and an empty file open to all for the kept text.
    ASSERT_TRUE(other->run([&] {
        int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size())) return false;
        ::close(fd);
        struct timespec future[2] = {{4000000000, 0}, {4000000000, 0}};
        int kept = ::open((copy + ".kept").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ::fchmod(kept, 0666);
        return ::utimensat(AT_FDCWD, copy.c_str(), future, 0) == 0 && kept >= 0;
    }));
    // The copy has mode 0644 and so isn't writable by others; it is the foreign owner that rules
    // it out.
    EXPECT_EQ(h.read(doc).text, "null");
    Seen w = h.write(doc, {{"extras", "mine"}, {"kept", "my kept text"}}, "<my text>");
    ASSERT_TRUE(w.ok) << w.text;
    const std::string away = private_copy_path(h.folder(), doc);
    EXPECT_EQ(Json::parse(w.text), away);
    Seen r = h.read(doc);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(parsed(r)["html"], "<my text>");
    EXPECT_EQ(parsed(r)["furniture"]["kept"], "my kept text");
    // Theirs as they were, and nothing of the user's readable by them.
    EXPECT_EQ(read_file(copy), text);
    EXPECT_EQ(read_file(copy + ".kept"), "");
    // The check runs as the other user, since the test's own user may read both files anyway.
    EXPECT_FALSE(other->run([&] { return ::access(away.c_str(), R_OK) == 0 || ::access((away + ".kept").c_str(), R_OK) == 0; }));
    ASSERT_TRUE(h.clear(doc).ok);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(away));

    // An empty file of theirs, open to all, where no copy was yet: the
    // user's copy never takes its mode, and they cannot read it.
    ASSERT_TRUE(other->run([&] { return ::unlink(copy.c_str()) == 0 && ::unlink((copy + ".kept").c_str()) == 0; }));
    ASSERT_TRUE(other->run([&] {
        int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
    }));
    ASSERT_TRUE(h.write(doc, {{"extras", "mine"}}, "<my text>").ok);
    EXPECT_EQ(read_file(copy), "");
    EXPECT_EQ(static_cast<unsigned>(fs::status(away).permissions() & fs::perms::mask), 0600u);
    EXPECT_FALSE(other->run([&] { return ::access(away.c_str(), R_OK) == 0; }));
    ASSERT_TRUE(h.clear(doc).ok);

    // The user's own copy beside the document, once the other user's is gone,
    // works as before; another user's link planted at its name is left alone.
    ASSERT_TRUE(other->run([&] { return ::unlink(copy.c_str()) == 0; }));
    // With the name free again, the copy returns to its usual place beside the document.
    ASSERT_TRUE(h.write(doc, {{"extras", "mine"}}).ok);
    EXPECT_EQ(parsed(h.read(doc))["furniture"]["extras"], "mine");
    EXPECT_EQ(static_cast<unsigned>(fs::status(copy).permissions() & fs::perms::mask), 0600u);
    ASSERT_TRUE(h.clear(doc).ok);
    std::string victim = h.docs.file("victim.txt", "precious");
    ::chmod(victim.c_str(), 0666);
    // The target is writable by everyone, so writing through the link would succeed and be
    // noticed. A link of another user sends the copy to the private folder, whereas the user's own
    // link is replaced.
    ASSERT_TRUE(other->run([&] { return ::symlink(victim.c_str(), copy.c_str()) == 0; }));
    Seen linked = h.write(doc, {{"extras", "mine"}});
    ASSERT_TRUE(linked.ok) << linked.text;
    EXPECT_EQ(Json::parse(linked.text), away);
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(copy));
}

TEST(RecoveryCommands, EveryCommandRefusesADocumentNotChosen) {
    Host h;
    // The file is created directly, without allow_path, and so was never chosen.
    std::string doc = h.docs.file("book.xlsx", "x");
    h.docs.file("book.xlsx.recover", "not even JSON");
    const std::string refusal = doc + " was not chosen in a file dialog, so it cannot be read or written";
    for (const char* command : {"read_recovery", "clear_recovery"}) {
        Seen s = h.call(command, {{"id", doc}});
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.text, refusal) << command;
    }
    EXPECT_EQ(h.write(doc, Json::object()).text, refusal);
    // A read that went ahead would have removed this unparsable file, so its survival shows the
    // refusal came first. The empty lock table shows that no lock was taken either.
    EXPECT_EQ(read_file(doc + ".recover"), "not even JSON");
    EXPECT_TRUE(h.shell.held.locks.empty());
}

TEST(RecoveryCommands, NeverSavedCopiesOfEndedProgramsAreOfferedNewestFirst) {
    Host h;
    ASSERT_TRUE(h.write("", {{"kept", "mine"}}).ok);
    EXPECT_EQ(parsed(h.write("", Json::object())), h.own());
    const std::string f = h.folder();
    orphan(f + "/unsaved-101.recover", "oldest", 1700000000);
    orphan(f + "/unsaved-102.recover", "middle", 1700000300);
    // This copy is the newest and is tried first, but it can't be parsed. It is removed, and the
    // search goes on to unsaved-102.
    std::ofstream(f + "/unsaved-103.recover") << "{ broken";
    struct timespec t[2] = {{1700000600, 0}, {1700000600, 0}};
    ::utimensat(AT_FDCWD, (f + "/unsaved-103.recover").c_str(), t, 0);
    h.state.file("QiroOffice/org.qirooffice.sheet/unsaved-102.recover.kept", "their kept");
    h.state.file("QiroOffice/org.qirooffice.sheet/x.recover", "ignored");

    Json r = parsed(h.read(""));
    EXPECT_EQ(r["html"], "middle");
    EXPECT_EQ(r["furniture"]["kept"], "their kept");
    EXPECT_FALSE(fs::exists(f + "/unsaved-103.recover"));
    EXPECT_TRUE(fs::exists(f + "/unsaved-101.recover"));
    // The offered orphan is now locked by this program beside its own copy, which keeps other
    // programs from offering it too. unsaved-101 was not reached and stays free.
    auto held = held_unsaved_copies(h.shell.held);
    EXPECT_EQ(std::set<std::string>(held.begin(), held.end()),
              (std::set<std::string>{f + "/unsaved-102.recover", h.own()}));

    // The own copy is never a candidate; clearing removes it and the held orphan.
    ASSERT_EQ(h.clear("").text, "null");
    EXPECT_FALSE(fs::exists(h.own()));
    EXPECT_FALSE(fs::exists(h.own() + ".kept"));
    EXPECT_FALSE(fs::exists(f + "/unsaved-102.recover"));
    EXPECT_FALSE(fs::exists(f + "/unsaved-102.recover.kept"));
    EXPECT_TRUE(fs::exists(f + "/unsaved-101.recover"));
    EXPECT_TRUE(h.shell.held.locks.empty());
}

TEST(RecoveryCommands, ACopyNamedForThisPidByAnEndedProgramIsOfferedNotOverwritten) {
    Host h;
    ASSERT_TRUE(h.write("", Json::object(), "mine").ok);
    // The name carries only the process number, without the further part own_copy_name adds. A
    // program that ended earlier may have had the same number.
    const std::string theirs = h.folder() + "/unsaved-" + std::to_string(::getpid()) + ".recover";
    orphan(theirs, "crashed run", 1700000000);
    // The write must go to this program's own name; had it used the bare one, the crashed run's
    // text would be lost.
    ASSERT_TRUE(h.write("", Json::object(), "mine again").ok);
    EXPECT_EQ(parsed(h.read(""))["html"], "crashed run");
    EXPECT_EQ(parsed(h.read(""))["html"], "crashed run");  // still held, read again
}

TEST(RecoveryCommands, ASavedDocumentOpenInTwoProgramsBelongsToTheFirstWriter) {
    Host h;
    std::string doc = h.doc("shared.xlsx");
    // The worker holds the lock on this copy and prints one line, the process number of a program
    // it started.
    Worker first({"hold", doc + ".recover"});
    auto lines = first.lines();
    ASSERT_EQ(lines.size(), 1u);
    ::kill(std::stoi(lines[0]), SIGKILL);  // the program it started is not needed here
    // A busy lock does not stop a write, but the lock is not gained, so the table stays empty.
    ASSERT_TRUE(h.write(doc, {{"extras", "second's"}}).ok);  // writes all the same
    EXPECT_TRUE(h.shell.held.locks.empty());
    // While the first program lives, clearing answers null yet leaves the file, and reading offers
    // nothing.
    EXPECT_EQ(h.clear(doc).text, "null");
    EXPECT_TRUE(fs::exists(doc + ".recover"));
    EXPECT_EQ(h.read(doc).text, "null");
    first.kill();
    EXPECT_EQ(parsed(h.read(doc))["furniture"]["extras"], "second's");
}

TEST(RecoveryLocks, AChildOfTheHolderDoesNotKeepTheLock) {
    Host h;
    const std::string copy = h.docs.at("b.xlsx.recover");
    // This must be the folder the worker uses, or the two would never meet at the same lock file.
    const std::string locks = h.folder() + "/recovery-locks";
    Worker holder({"hold", copy});
    auto lines = holder.lines();
    ASSERT_EQ(lines.size(), 1u);
    pid_t sleeper = std::stoi(lines[0]);
    auto busy = lock_copy(h.shell.held, locks, copy);
    ASSERT_TRUE(std::holds_alternative<LockBusy>(busy));
    EXPECT_TRUE(std::get<LockBusy>(busy).busy);
    holder.kill();
    // Signal 0 delivers nothing and only tests that the process exists.
    ASSERT_EQ(::kill(sleeper, 0), 0);  // the started program still runs
    // The lock is free although the started program lives on, so that program did not inherit it.
    // If it had, a copy would stay locked for as long as any such child ran.
    auto free = lock_copy(h.shell.held, locks, copy);
    ::kill(sleeper, SIGKILL);
    ASSERT_TRUE(std::holds_alternative<LockBusy>(free));
    EXPECT_FALSE(std::get<LockBusy>(free).busy);
}

TEST(RecoveryLocks, TwoProgramsTakingOverAtOnceShareTheOrphansOut) {
    Host h;
    // The folder has to exist before the orphans can be written into it.
    ASSERT_EQ(recovery_folder().failure, "");
    std::set<std::string> orphans;
    for (int i = 0; i < 40; ++i) {
        std::string p = h.folder() + "/unsaved-" + std::to_string(5000 + i) + ".recover";
        orphan(p, "o", 1700000000 + i);
        orphans.insert(p);
    }
    Worker a({"take"}), b({"take"});
    auto from_a = a.lines(), from_b = b.lines();
    // The multiset keeps duplicates. Equal sets show that no orphan was missed, and an equal size
    // shows that none was taken by both programs.
    std::multiset<std::string> all(from_a.begin(), from_a.end());
    all.insert(from_b.begin(), from_b.end());
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), orphans);
    EXPECT_EQ(all.size(), orphans.size());
    // Newest first within each.
    for (const auto* got : {&from_a, &from_b})
        for (std::size_t i = 1; i < got->size(); ++i) EXPECT_GT((*got)[i - 1], (*got)[i]);
}

TEST(RecoveryKill, AKilledWriterLeavesWholeCopiesForTheNextProgram) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    const std::size_t bytes = 2u << 20;
    std::mt19937 random(std::random_device{}());
    // Between 8 and 16 rounds are run.
    const int rounds = 8 + int(random() % 9);
    for (int round = 0; round < rounds; ++round) {
        Worker writer({"loop", doc, "2"});
        // Wait for the first whole copies, then kill at a random moment.
        for (int i = 0; i < 12000 && !fs::exists(doc + ".recover"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        writer.kill();

        for (const std::string id : {std::string(), doc}) {
            Seen s = h.read(id);
            ASSERT_TRUE(s.ok) << s.text;
            ASSERT_NE(s.text, "null") << "round " << round << " id " << id;
            Json r = parsed(s);
            // The manifest carries the round number, from which the expected contents are made
            // again. A mix of two rounds or a cut-off text would not match.
            std::uint64_t n = r["manifest"]["round"];
            EXPECT_EQ(r["id"], id);
            EXPECT_TRUE(r["html"] == recovery_rounds::html(n, bytes)) << "round " << round;
            EXPECT_EQ(r["furniture"]["extras"], recovery_rounds::extras(n));
            // The kept file is written before the copy. A kill between the two leaves kept from
            // round n + 1 beside a copy from round n, so both are accepted; no other pairing is.
            const std::string& kept = r["furniture"]["kept"].get_ref<const std::string&>();
            EXPECT_TRUE(kept == recovery_rounds::kept(n, bytes / 2) || kept == recovery_rounds::kept(n + 1, bytes / 2))
                << "round " << round;
        }
        ASSERT_EQ(h.clear("").text, "null");
        ASSERT_EQ(h.clear(doc).text, "null");
        // A write after the kill removes what the killed one left beside the document.
        ASSERT_TRUE(h.write(doc, Json::object()).ok);
        ASSERT_EQ(h.clear(doc).text, "null");
        EXPECT_EQ(temporaries_in(h.docs.path), std::vector<std::string>{}) << "round " << round;
        EXPECT_EQ(temporaries_in(h.folder()), std::vector<std::string>{}) << "round " << round;
        EXPECT_TRUE(h.shell.held.locks.empty());
    }
}

TEST(RecoveryCommands, TheThreeRunOffTheMainLoopInTheOrderCalled) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    std::vector<std::string> answers;
    // Unlike Host::call, this does not drain, so several commands can be queued before any of them
    // runs.
    auto send = [&](const std::string& name, const Json& args) {
        invoke_handler(name, args, h.shell.shell(), [&](Answer a) { answers.push_back(a.ok() ? *a.text() : a.failure()); });
    };
    send("write_recovery", {{"id", doc}, {"manifest", nullptr}, {"html", "h"}, {"furniture", {{"kept", "K"}}}});
    send("read_recovery", {{"id", doc}});
    send("clear_recovery", {{"id", doc}});
    send("read_recovery", {{"id", doc}});
    EXPECT_TRUE(answers.empty());  // nothing ran during the calls
    h.shell.runtime.drain();
    ASSERT_EQ(answers.size(), 4u);
    // The write had finished before the first read, and the second read comes after the clear.
    EXPECT_EQ(Json::parse(answers[1])["furniture"]["kept"], "K");
    EXPECT_EQ(answers[2], "null");
    EXPECT_EQ(answers[3], "null");
}

namespace {

// A main loop of its own beside the shell's real workers: the serial
// worker and the blocking pool are threads, answers queue for the test's
// thread, which plays the main loop.
struct ThreadRuntime : Runtime {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> main;
    WorkerPool pool{4};
    // A single thread is what makes serial tasks run one after another in the order posted.
    WorkerPool serial_worker{1};
    void on_main(std::function<void()> task) override {
        std::lock_guard lock(mu);
        main.push_back(std::move(task));
        cv.notify_all();
    }
    void blocking(std::function<void()> task) override { pool.post(std::move(task)); }
    void serial(std::function<void()> task) override { serial_worker.post(std::move(task)); }
    // Runs the main loop's tasks until `done`, at most 60 s.
    bool run_until(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            std::unique_lock lock(mu);
            if (!cv.wait_until(lock, end, [&] { return !main.empty(); })) return false;
            auto t = std::move(main.front());
            main.pop_front();
            lock.unlock();
            t();
        }
        return true;
    }
};

// There is no html key here: the text has to come from the uploads, which map a name to a list of
// tokens.
Json sent(const std::string& id, const Json& uploads, const Json& furniture = Json::object()) {
    return {{"id", id}, {"manifest", {{"a", 1}}}, {"furniture", furniture}, {"uploads", uploads}};
}

}  // namespace

TEST(RecoveryUploads, ACopySentAheadIsTheSameCopyAsOneInTheCall) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    std::string cells = "[[0,0,\"caf\xC3\xA9\"]," + std::string(300000, ' ') + "]";
    std::string kept = "{\"v\":1,\"opaque\":" + std::string(1000, '7') + "}";
    // The cells in two parts, the kept parts in one; the extras in the call.
    auto a = h.shell.uploads.add(cells.substr(0, 100001));
    // The parts are joined in the order of the token list, so the cells must come back exactly as
    // they were before the cut at byte 100001.
    auto b = h.shell.uploads.add(cells.substr(100001));
    auto k = h.shell.uploads.add(kept);
    Seen w = h.call("write_recovery", sent(doc, {{"html", {a.token, b.token}}, {"kept", {k.token}}}, {{"extras", "E"}}));
    ASSERT_TRUE(w.ok) << w.text;
    EXPECT_EQ(parsed(w), doc + ".recover");
    // Taking part in a write uses the tokens up.
    EXPECT_EQ(h.shell.uploads.pending(), 0u);
    std::string by_upload = read_file(doc + ".recover");
    EXPECT_EQ(read_file(doc + ".recover.kept"), kept);
    Json r = parsed(h.read(doc));
    EXPECT_EQ(r["html"], cells);
    EXPECT_EQ(r["furniture"], Json({{"extras", "E"}, {"kept", kept}}));

    // The same copy in the call: the file differs only in its time.
    Seen inline_write = h.call("write_recovery", {{"id", doc}, {"manifest", {{"a", 1}}}, {"html", cells},
                                                 {"furniture", {{"extras", "E"}, {"kept", kept}}}});
    ASSERT_TRUE(inline_write.ok) << inline_write.text;
    std::string in_call = read_file(doc + ".recover");
    // at is the last key, so cutting from there leaves everything that should be equal between the
    // two files.
    auto without_at = [](std::string t) { return t.substr(0, t.rfind("\"at\":")); };
    EXPECT_EQ(without_at(by_upload), without_at(in_call));
    EXPECT_EQ(read_file(doc + ".recover.kept"), kept);
}

TEST(RecoveryUploads, AnUnknownUsedOrMalformedUploadFailsWithASentenceAndWritesNothing) {
    Host h;
    std::string doc = h.doc("book.xlsx");
    ASSERT_TRUE(h.write(doc, {{"extras", "E1"}}, "before").ok);
    std::string before = read_file(doc + ".recover");

    Seen unknown = h.call("write_recovery", sent(doc, {{"html", {"0123456789abcdef0123456789abcdef"}}}));
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.text, kUploadUnknown);

    // The first use succeeds and consumes the token, and the second fails just as an unknown one
    // does.
    auto t = h.shell.uploads.add("once");
    ASSERT_TRUE(h.call("write_recovery", sent(doc, {{"html", {t.token}}})).ok);
    Seen twice = h.call("write_recovery", sent(doc, {{"html", {t.token}}}));
    EXPECT_EQ(twice.text, kUploadUnknown) << "a token is good once";
    EXPECT_EQ(parsed(h.read(doc))["html"], "once");
    // The successful write above changed the file, so the comparison text is taken anew for the
    // failures that follow.
    before = read_file(doc + ".recover");

    // The kept parts named by a token that is gone: neither file changes.
    auto cells = h.shell.uploads.add("new cells");
    // The cells are valid and only the kept token is unknown. Every token has to be resolved
    // before the first file is written, or the two files would disagree.
    Seen kept_gone = h.call("write_recovery",
                            sent(doc, {{"html", {cells.token}}, {"kept", {"ffffffffffffffffffffffffffffffff"}}}));
    EXPECT_EQ(kept_gone.text, kUploadUnknown);
    EXPECT_EQ(h.shell.uploads.pending(), 0u) << "the known upload went with the failed call";
    EXPECT_EQ(read_file(doc + ".recover"), before);
    EXPECT_FALSE(fs::exists(doc + ".recover.kept"));

    auto bad = h.shell.uploads.add(std::string("\xFF\xFE", 2));
    Seen not_text = h.call("write_recovery", sent(doc, {{"html", {bad.token}}}));
    EXPECT_NE(not_text.text.find("not UTF-8 text"), std::string::npos) << not_text.text;

    Seen shape = h.call("write_recovery", sent(doc, {{"html", "not a list"}}));
    EXPECT_NE(shape.text.find("expected an object of token lists"), std::string::npos) << shape.text;

    auto both = h.shell.uploads.add("x");
    // The html is given both as an upload and in the call. The command refuses this instead of
    // picking one.
    Json twice_html = sent(doc, {{"html", {both.token}}});
    twice_html["html"] = "inline too";
    EXPECT_NE(h.call("write_recovery", twice_html).text.find("not both"), std::string::npos);

    Seen neither = h.call("write_recovery", sent(doc, Json::object()));
    // With no html from either source, the message is the same as for any missing argument.
    EXPECT_EQ(neither.text, invalid_args("html", "write_recovery", missing_key("write_recovery", "html")));
    EXPECT_EQ(read_file(doc + ".recover"), before);

    // A document not chosen is refused, and its uploads are not left behind.
    auto other = h.shell.uploads.add("cells");
    Seen refused = h.call("write_recovery", sent(h.docs.at("never-chosen.xlsx"), {{"html", {other.token}}}));
    EXPECT_FALSE(refused.ok);
    // A count of zero also covers the uploads named in the failed calls before this one.
    EXPECT_EQ(h.shell.uploads.pending(), 0u);
}

TEST(RecoveryUploads, WritesAndDropsRunOffTheMainLoopInCallOrderWhateverTheirSize) {
    Host h;
    ThreadRuntime rt;
    Shell shell = h.shell.shell();
    // Only this copy of the shell uses the threads. h.read still goes through the fake runtime on
    // the test's thread.
    shell.runtime = &rt;
    std::string doc = h.doc("book.xlsx");
    std::string large(24u << 20, 'x');  // a copy whose write takes a while
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> answers;
        auto send = [&](const std::string& name, const Json& args) {
            invoke_handler(name, args, shell, [&](Answer a) { answers.push_back(a.ok() ? *a.text() : a.failure()); });
        };
        // A large copy, then a small one: the later wins however long the first takes.
        auto big = h.shell.uploads.add(large);
        send("write_recovery", sent(doc, {{"html", {big.token}}}, {{"kept", large}}));
        send("write_recovery", {{"id", doc}, {"manifest", nullptr}, {"html", "later"}, {"furniture", {{"kept", "k"}}}});
        // Both answers must be in before the files are read, since until then a worker may still
        // be writing them.
        ASSERT_TRUE(rt.run_until([&] { return answers.size() == 2; }));
        EXPECT_EQ(parsed(h.read(doc))["html"], "later");
        EXPECT_EQ(read_file(doc + ".recover.kept"), "k");
        // A large copy, then a drop: the drop is not undone by the write.
        auto again = h.shell.uploads.add(large);
        send("write_recovery", sent(doc, {{"html", {again.token}}}, {{"kept", large}}));
        send("clear_recovery", {{"id", doc}});
        ASSERT_TRUE(rt.run_until([&] { return answers.size() == 4; }));
        // The write did succeed and answered before the clear, so the missing files below are the
        // work of the clear and not of a write that never happened.
        EXPECT_EQ(answers[2], Json(doc + ".recover").dump());
        EXPECT_EQ(answers[3], "null");
        EXPECT_FALSE(fs::exists(doc + ".recover"));
        EXPECT_FALSE(fs::exists(doc + ".recover.kept"));
        EXPECT_TRUE(temporaries_in(h.docs.path).empty());
    }
}
