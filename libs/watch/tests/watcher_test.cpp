/*
 * Runs the watcher with its real threads against files changed by other processes, and checks
 * exactly which reports come out. `Record` collects reports and counts looks, so a test can wait
 * for an expected report or for looks to die down before it claims that nothing more was told.
 * Changes that pass through a half-done state are made under the file's gate. The settle tests
 * call the comparison directly with a clock and sleeps of their own, which makes their pause
 * counts exact.
 */
#include "watch/watcher.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "temp_folder.h"

namespace qiro::watch {
namespace {

using namespace std::chrono_literals;
using testing::shell;
using testing::TempFolder;
using testing::write_text;

// What the watcher told and how many looks it made, shared with its threads,
// which may outlive a test's watcher by a look.
struct Record {
    // Guards `told` and `looks`, which the callbacks change on the watcher's threads.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::pair<std::string, Change>> told;
    int looks = 0;

    // `done` runs with the mutex held, so it must read the fields directly; calling `look_count`
    // or `events` in it would lock the mutex twice. The long default limit is spent only when a
    // test is failing.
    template <class P>
    bool wait(P done, std::chrono::milliseconds limit = 60000ms) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, limit, [&] { return done(); });
    }
    // Waits for a first look after `looks_before`, then until looks stop.
    // A step that causes no look costs the first wait's whole limit.
    void wait_quiet(int looks_before) {
        wait([&] { return looks > looks_before; }, 4000ms);
        for (;;) {
            int seen = looks;
            std::unique_lock lock(mu);
            // Each new look restarts the 150 ms, so the return means that no look finished for
            // that long.
            if (!cv.wait_for(lock, 150ms, [&] { return looks != seen; })) return;
        }
    }
    int look_count() {
        std::lock_guard lock(mu);
        return looks;
    }
    std::vector<std::pair<std::string, Change>> events() {
        std::lock_guard lock(mu);
        return told;
    }
};

// Short times keep the tests fast. The quiet time is kept below the poll interval, so a polled id
// comes due before the next round can notify it again.
Options quick() {
    Options o;
    o.quiet = 40ms;
    o.settle = 15ms;
    o.busy_limit = 300ms;
    o.poll = 60ms;
    return o;
}

// The callbacks own the record together with the test, so a look that finishes after the watcher
// is gone still writes to live memory. Any `after_look` in the given options is replaced. A failed
// start gives null.
std::unique_ptr<Watcher> start(std::shared_ptr<Record> record, Options options = quick()) {
    // The watcher calls this after `emit`, so by the time a look is counted its report is already
    // in `told`.
    options.after_look = [record](const std::string&, Change) {
        std::lock_guard lock(record->mu);
        ++record->looks;
        record->cv.notify_all();
    };
    auto w = start_watcher(
        [record](const std::string& id, Change c) {
            std::lock_guard lock(record->mu);
            record->told.emplace_back(id, c);
            record->cv.notify_all();
        },
        options);
    return w ? std::move(*w) : nullptr;
}

using Told = std::vector<std::pair<std::string, Change>>;

// Runs another program's change of a watched file while holding the file's
// gate, so that no look sees it half done (a truncated file, a removal
// before the new one is in place), however slowly a loaded machine runs it.
template <class Step>
auto whole(Watcher& w, const std::string& id, Step&& step) {
    // The id must be watched, since a null gate would be dereferenced on the next line.
    auto gate = detail::gate_of(w, id);
    std::unique_lock hold(*gate);
    return std::forward<Step>(step)();
}

// One change by another process, and what it should tell.
struct Step {
    const char* script;
    // Empty when the step must tell nothing.
    std::optional<Change> told;
};

// Runs the steps against one watched file "$D/f" first holding "seen",
// each waiting for its report or for the looks it causes, and finally
// checks that exactly the expected reports came.
void run_steps(const std::vector<Step>& steps, const char* what) {
    auto record = std::make_shared<Record>();
    auto w = start(record);
    ASSERT_TRUE(w);
    TempFolder dir;
    std::string f = dir / "f";
    write_text(f, "seen");
    ASSERT_TRUE(watch_file(*w, "doc", f));
    Told expected;
    for (const auto& step : steps) {
        // Taken before the step, so that a look finishing right after the gate is released still
        // counts as caused by it.
        int looks = record->look_count();
        ASSERT_EQ(whole(*w, "doc", [&] { return shell(step.script, f, dir.path); }), 0) << what << ": " << step.script;
        if (step.told) {
            expected.emplace_back("doc", *step.told);
            EXPECT_TRUE(record->wait([&] { return record->told.size() >= expected.size(); }))
                << what << ": " << step.script;
        }
        // Waiting here as well gives a wrong second report time to arrive, and keeps two steps
        // from melting into one quiet period.
        record->wait_quiet(looks);
    }
    // Comparing the whole list catches surplus reports and a wrong order, which the waits above
    // would let through.
    EXPECT_EQ(record->events(), expected) << what;
}

TEST(Watcher, TellsEachOutsideChangeOnce) {
    const auto changed = Change::changed;
    const auto removed = Change::removed;
    // The scripts vary what a look has to tell apart: new bytes, the same bytes in a new file, and
    // new times alone. "sean" has the length of "seen", so that row cannot be solved by length. In
    // the FIFO row both commands run under one gate, so the short absence of the file is not told
    // as a removal.
    struct Row {
        const char* what;
        std::vector<Step> steps;
    } rows[] = {
        {"rewritten in place", {{"printf other > \"$F\"", changed}}},
        {"rewritten twice alike, then otherwise",
         {{"printf other > \"$F\"", changed}, {"printf other > \"$F\"", std::nullopt},
          {"printf third > \"$F\"", changed}}},
        {"renamed over", {{"printf next > \"$D/t\"; mv \"$D/t\" \"$F\"", changed}}},
        {"renamed over with the seen bytes", {{"printf seen > \"$D/t\"; mv \"$D/t\" \"$F\"", std::nullopt}}},
        {"touched", {{"touch \"$F\"", std::nullopt}, {"touch -d 2001-01-01 \"$F\"", std::nullopt}}},
        {"an older copy of the same length, time kept",
         {{"printf sean > \"$D/o\"; touch -d 2001-01-01 \"$D/o\"; cp -p \"$D/o\" \"$F\"", changed}}},
        {"deleted, recreated otherwise",
         {{"rm \"$F\"", removed}, {"printf back > \"$F\"", changed}}},
        {"deleted, recreated as seen", {{"rm \"$F\"", removed}, {"printf seen > \"$F\"", std::nullopt}}},
        {"changed, then restored, then changed alike again",
         {{"printf other > \"$F\"", changed}, {"printf seen > \"$F\"", std::nullopt},
          {"printf other > \"$F\"", changed}}},
        {"replaced by a FIFO, never read", {{"rm \"$F\"; mkfifo \"$F\"", std::nullopt}}},
        {"another file of the folder", {{"printf x > \"$D/g\"; rm \"$D/g\"", std::nullopt}}},
    };
    for (const auto& row : rows) run_steps(row.steps, row.what);
}

// Each test keeps its watcher as a local, so it is destroyed before `dir` and the queue is closed
// by the time the folder is deleted.
struct WatcherFixture : ::testing::Test {
    std::shared_ptr<Record> record = std::make_shared<Record>();
    TempFolder dir;
};

TEST_F(WatcherFixture, OwnWriteTellsNothingAndBecomesTheSeenVersion) {
    auto w = start(record);
    std::string f = dir / "f";
    write_text(f, "seen");
    ASSERT_TRUE(watch_file(*w, "doc", f));
    // Read before the write, because the rename may cause a look as soon as the gate is free.
    int looks = record->look_count();
    bool written = hold_and_write(*w, "doc", [&] {
        return shell("printf saved > \"$D/t\"; mv \"$D/t\" \"$F\"", f, dir.path) == 0;
    });
    EXPECT_TRUE(written);
    record->wait_quiet(looks);
    EXPECT_TRUE(record->events().empty());
    // Putting back what was there before the save is a change now.
    whole(*w, "doc", [&] { write_text(f, "seen"); });
    // The seen version is now "saved", so the bytes "seen" differ from it, although they are what
    // the watch began with.
    EXPECT_TRUE(record->wait([&] { return !record->told.empty(); }));
    EXPECT_EQ(record->events(), (Told{{"doc", Change::changed}}));
}

TEST_F(WatcherFixture, FailedOwnWriteKeepsTheSeenVersion) {
    auto w = start(record);
    std::string f = dir / "f";
    write_text(f, "seen");
    ASSERT_TRUE(watch_file(*w, "doc", f));
    // The write fails after touching the file; the next look compares with
    // the version before it.
    bool written = hold_and_write(*w, "doc", [&] {
        // Since the callback returns false, "seen" remains the version to compare with, and "half"
        // is told as a change.
        write_text(f, "half");
        return false;
    });
    EXPECT_FALSE(written);
    EXPECT_TRUE(record->wait([&] { return !record->told.empty(); }));
    EXPECT_EQ(record->events(), (Told{{"doc", Change::changed}}));
}

TEST_F(WatcherFixture, WriteOfAnUnwatchedPathOnlyRuns) {
    auto w = start(record);
    int runs = 0;
    // No entry has this id, so there is no gate to hold; the callback must still run exactly once
    // and its result, 1 + 41, must come through.
    int result = hold_and_write(*w, dir / "none", [&] { return ++runs + 41; });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(runs, 1);
}

TEST_F(WatcherFixture, KeepMakesThePresentContentsSeen) {
    auto w = start(record);
    std::string f = dir / "f";
    write_text(f, "seen");
    ASSERT_TRUE(watch_file(*w, "doc", f));
    whole(*w, "doc", [&] { write_text(f, "other"); });
    ASSERT_TRUE(record->wait([&] { return record->told.size() == 1; }));
    // Stores "other" as the seen version and clears the last report, which the two writes below
    // depend on.
    keep_file(*w, "doc");
    int looks = record->look_count();
    whole(*w, "doc", [&] { write_text(f, "other"); });  // the kept bytes again: nothing
    record->wait_quiet(looks);
    whole(*w, "doc", [&] { write_text(f, "seen"); });  // the old version is a change after the keep
    ASSERT_TRUE(record->wait([&] { return record->told.size() == 2; }));
    // Two reports for three writes: the first "other" and the return to "seen".
    EXPECT_EQ(record->events(), (Told{{"doc", Change::changed}, {"doc", Change::changed}}));
}

TEST_F(WatcherFixture, FilesOfOneFolderShareItsWatch) {
    auto w = start(record);
    std::string a = dir / "a", b = dir / "b";
    write_text(a, "a");
    write_text(b, "b");
    ASSERT_TRUE(watch_file(*w, "a", a));
    ASSERT_TRUE(watch_file(*w, "a", a));  // again: still one entry
    // Watching an id again first drops its old entry, so the count goes 1, 0, 1 and not up to 2.
    EXPECT_EQ(folder_count(*w, dir.path), 1);
    ASSERT_TRUE(watch_file(*w, "b", b));
    EXPECT_EQ(folder_count(*w, dir.path), 2);
    EXPECT_FALSE(is_polled(*w, "a"));
    unwatch_file(*w, "a");
    EXPECT_EQ(folder_count(*w, dir.path), 1);
    // The folder is still watched for "b", but this name no longer belongs to an entry, so the
    // change must not be told.
    write_text(a, "a2");
    whole(*w, "b", [&] { write_text(b, "b2"); });
    ASSERT_TRUE(record->wait([&] { return !record->told.empty(); }));
    int looks = record->look_count();
    // One less than the present count makes the first wait succeed at once; what remains is
    // waiting for the looks to stop.
    record->wait_quiet(looks - 1);
    EXPECT_EQ(record->events(), (Told{{"b", Change::changed}}));
    unwatch_file(*w, "b");
    EXPECT_EQ(folder_count(*w, dir.path), 0);
    unwatch_file(*w, "b");  // not watched: nothing
}

TEST_F(WatcherFixture, NotifiedPathsNameTheirFilesByBytesAndFolder) {
    auto w = start(record);
    std::string f = dir / "Book.wbkq";
    write_text(f, "x");
    // The folder has to exist for "sub/.." to be resolved, because comparing components alone does
    // not remove "..".
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    ASSERT_TRUE(watch_file(*w, "doc", f));
    // The last two rows lack a folder or a name and are turned away before the entries are
    // searched. "book.wbkq" differs only in case, which counts as another file.
    struct Row {
        std::string path;
        bool names;
    } rows[] = {
        {f, true},
        {dir.path + "//Book.wbkq", true},
        {dir.path + "/./Book.wbkq", true},
        {dir.path + "/sub/../Book.wbkq", true},  // canonicalized once
        {dir / "book.wbkq", false},
        {dir / "sub/Book.wbkq", false},
        {"Book.wbkq", false},
        {dir.path + "/", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ids_for_path(*w, row.path), row.names ? std::vector<std::string>{"doc"}
                                                        : std::vector<std::string>{})
            << row.path;
}

TEST_F(WatcherFixture, AFolderThatCannotBeWatchedIsPolled) {
    Options o = quick();
    // Refusing each folder forces the poll even where the system's notifications work.
    o.refuse_folder = [](const std::string&) { return true; };
    auto w = start(record, o);
    std::string f = dir / "f";
    write_text(f, "seen");
    ASSERT_TRUE(watch_file(*w, "doc", f));
    EXPECT_TRUE(is_polled(*w, "doc"));
    // A folder that could not be watched leaves no count behind, so a later file in it would try
    // the watch again.
    EXPECT_EQ(folder_count(*w, dir.path), 0);
    whole(*w, "doc", [&] { write_text(f, "other"); });
    ASSERT_TRUE(record->wait([&] { return record->told.size() == 1; }));
    // Needs no gate: a removal has no half-done state that a look could catch.
    ASSERT_EQ(shell("rm \"$F\"", f, dir.path), 0);
    ASSERT_TRUE(record->wait([&] { return record->told.size() == 2; }));
    EXPECT_EQ(record->events(), (Told{{"doc", Change::changed}, {"doc", Change::removed}}));
    unwatch_file(*w, "doc");
    EXPECT_FALSE(is_polled(*w, "doc"));
}

TEST_F(WatcherFixture, ARemovedFolderMovesItsFilesToThePoll) {
    auto w = start(record);
    std::string sub = dir / "sub";
    std::string f = sub + "/f";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    write_text(f, "seen");
    ASSERT_TRUE(watch_file(*w, "doc", f));
    ASSERT_EQ(shell("rm -r \"$D/sub\"", f, dir.path), 0);
    ASSERT_TRUE(record->wait([&] { return record->told.size() == 1; }));
    // The removal may be told before the folder's loss has been handled, so this has to wait and
    // cannot simply check.
    EXPECT_TRUE(record->wait([&] { return is_polled(*w, "doc"); }));
    // No wait is needed here: the count is erased before the ids are put on the poll list.
    EXPECT_EQ(folder_count(*w, sub), 0);
    // Both commands run under the gate, so that a poll cannot report the file while it is still
    // empty. The last report is a removal, which makes "back" a new change.
    ASSERT_EQ(whole(*w, "doc", [&] { return shell("mkdir \"$D/sub\"; printf back > \"$F\"", f, dir.path); }), 0);
    ASSERT_TRUE(record->wait([&] { return record->told.size() == 2; }));
    EXPECT_EQ(record->events(), (Told{{"doc", Change::removed}, {"doc", Change::changed}}));
}

TEST_F(WatcherFixture, AskedForLookRunsOnTheWatcherThreadAtOnce) {
    Options o = quick();
    o.refuse_folder = [](const std::string&) { return true; };
    o.poll = 3600s;  // only the asked-for look can find the change
    auto w = start(record, o);
    std::string f = dir / "f";
    write_text(f, "seen");
    ASSERT_TRUE(watch_file(*w, "doc", f));
    // Written without the gate, as neither a folder watch nor the poll will look before the
    // request.
    write_text(f, "other");
    request_check(*w, "doc");
    ASSERT_TRUE(record->wait([&] { return record->told.size() == 1; }));
    EXPECT_EQ(record->events(), (Told{{"doc", Change::changed}}));
    // On the caller's thread, a repeated look of told contents tells nothing.
    EXPECT_EQ(check_file(*w, "doc"), Change::changed);
    // An id without an entry gives `same` and makes no look.
    EXPECT_EQ(check_file(*w, "unwatched"), Change::same);
    // `check_file` calls `emit` before it returns, so a surplus report would already be here
    // without waiting.
    EXPECT_EQ(record->events().size(), 1u);
}

TEST_F(WatcherFixture, WatchFailuresKeepTheOlderWatch) {
    auto w = start(record);
    std::string f = dir / "f";
    write_text(f, "seen");
    ASSERT_TRUE(watch_file(*w, "doc", f));
    // The new path is fingerprinted before the old entry is dropped, so the failure leaves "doc"
    // on its first file.
    auto missing = watch_file(*w, "doc", dir / "none");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().not_found);
    EXPECT_FALSE(missing.error().message.empty());
    std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(watch_file(*w, "doc", fifo));
    EXPECT_EQ(folder_count(*w, dir.path), 1);
    // Shows that the older watch still works and was not just left in the counts.
    write_text(f, "other");
    ASSERT_TRUE(record->wait([&] { return record->told.size() == 1; }));
}

// A writer in another process that keeps the file open and appends one byte
// each time the test tells it to, answering once the byte is written; the
// test's clock and sleeps set the writer's pace against the settle.
struct PacedWriter {
    // Stays -1 if a pipe or the fork fails, which the test checks before it goes on.
    pid_t pid = -1;
    int tell = -1, done = -1;
    explicit PacedWriter(const std::string& f) {
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
        pid = ::fork();
        // The child closes the parent's ends first. If it kept its copy of the write end, its own
        // read would not see the end of input when the parent closes. It leaves through `_exit`,
        // so the test program's exit handlers do not run a second time.
        if (pid == 0) {
            ::close(to_child[1]);
            ::close(from_child[0]);
            FILE* out = std::fopen(f.c_str(), "ab");
            char c;
            while (out && ::read(to_child[0], &c, 1) == 1) {
                std::fputc('x', out);
                // The byte must be in the file before the answer goes out, or the next Stamp could
                // miss it.
                std::fflush(out);
                if (::write(from_child[1], &c, 1) != 1) break;
            }
            ::_exit(0);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        tell = to_child[1];
        done = from_child[0];
    }
    // Returns once the child has answered, so the file has grown by the time the settle reads it
    // again.
    bool append() {
        char c = 'w';
        return ::write(tell, &c, 1) == 1 && ::read(done, &c, 1) == 1;
    }
    ~PacedWriter() {
        // Closing this end makes the child's read return 0 and ends its loop. It must come before
        // `waitpid`, or both processes would wait for each other.
        if (tell >= 0) ::close(tell);
        if (done >= 0) ::close(done);
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
    }
};

TEST(Settle, WaitsForAWriterUpToTheLimit) {
    // A pause without a write is needed to see two equal Stamps. Eight writes therefore take nine
    // pauses, and one write takes two. With 150 ms against a limit of 300 ms, the elapsed times
    // are 150, 300 and 450, and the third is the first one past the limit.
    struct Row {
        const char* what;
        int writes;  // bytes the writer appends, one during each pause
        std::chrono::milliseconds settle, busy_limit;
        int pauses;       // pauses the look makes
        Change change;
    } rows[] = {
        {"a writer that stops is waited for", 8, 150ms, 10000ms, 9, Change::changed},
        {"a writer that writes once", 1, 150ms, 10000ms, 2, Change::changed},
        {"no writer: one pause", 0, 150ms, 10000ms, 1, Change::same},
        // 100 pauses of 100 ms reach the limit exactly and still wait.
        {"a writer that goes on ends the wait just past the limit", 1000, 100ms, 10000ms, 101,
         Change::changed},
        {"a short limit", 1000, 150ms, 300ms, 3, Change::changed},
    };
    for (const auto& row : rows) {
        TempFolder dir;
        std::string f = dir / "f";
        write_text(f, "seen");
        auto seen = fingerprint_file(f);
        ASSERT_TRUE(seen);
        PacedWriter writer(f);
        ASSERT_GT(writer.pid, 0);
        // The clock moves only in `settle_sleep`, so elapsed time is exactly pauses times settle,
        // however slow the machine is.
        auto clock = std::chrono::steady_clock::time_point{} + 1h;
        int pauses = 0, written = 0;
        Options o = quick();
        o.settle = row.settle;
        o.busy_limit = row.busy_limit;
        o.settle_clock = [&] { return clock; };
        o.settle_sleep = [&](std::chrono::milliseconds ms) {
            EXPECT_EQ(ms, row.settle) << row.what;
            clock += ms;
            ++pauses;
            // The byte is appended during the pause, between the two Stamp reads, so the look is
            // sure to see the file move.
            if (written < row.writes) {
                ASSERT_TRUE(writer.append()) << row.what;
                ++written;
            }
        };
        Look look = settle_and_compare(f, *seen, o);
        EXPECT_EQ(pauses, row.pauses) << row.what;
        EXPECT_EQ(look.change, row.change) << row.what;
        if (row.change == Change::changed) {
            // The look reads the bytes as they were when it stopped waiting.
            ASSERT_TRUE(look.seen) << row.what;
            EXPECT_EQ(look.seen->digest, content_digest(f).value()) << row.what;
            // "seen" has 4 bytes and each write adds one: the row with eight writes ends at 12.
            EXPECT_EQ(look.seen->stamp.length, 4u + written) << row.what;
        }
    }
}

TEST(Settle, ReadsNothingForTheSeenStamp) {
    TempFolder dir;
    std::string f = dir / "f";
    write_text(f, "seen");
    auto seen = fingerprint_file(f);
    Options o = quick();
    int digests = 0;
    o.before_digest = [&] { ++digests; };
    // An equal Stamp ends the look before anything is hashed, which the zero count below confirms.
    EXPECT_EQ(settle_and_compare(f, *seen, o).change, Change::same);
    EXPECT_EQ(digests, 0);
    ASSERT_EQ(shell("touch -d 2001-01-01 \"$F\"", f, dir.path), 0);
    Look touched = settle_and_compare(f, *seen, o);
    EXPECT_EQ(touched.change, Change::same);
    ASSERT_TRUE(touched.seen);  // the new Stamp becomes the seen one
    EXPECT_EQ(touched.seen->stamp, file_stamp(f).stamp);
    // The touched file had to be hashed once, because a new time alone does not show whether the
    // contents are the same.
    EXPECT_EQ(digests, 1);
    ::unlink(f.c_str());
    EXPECT_EQ(settle_and_compare(f, *seen, o).change, Change::removed);
}

}  // namespace
}  // namespace qiro::watch
