#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <container/package.h>

#include "desktop/watch_commands.h"
#include "fakes.h"
#include "lib/dispatch.h"
#include "temp_dir.h"

using namespace host;
using namespace host::testing;
using namespace std::chrono_literals;

namespace {

// The page's side of the events, filled from the watcher's threads.
struct EventApp : FakeApp {
    std::mutex mu;
    std::condition_variable cv;
    int looks = 0;
    void emit(std::string_view event, const Json& payload) override {
        std::lock_guard lock(mu);
        events.emplace_back(std::string(event), payload);
        cv.notify_all();
    }
    void looked() {
        std::lock_guard lock(mu);
        ++looks;
        cv.notify_all();
    }
    template <class P>
    bool wait(P done) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, 60s, [&] { return done(); });
    }
    int look_count() {
        std::lock_guard lock(mu);
        return looks;
    }
    std::vector<std::pair<std::string, Json>> seen() {
        std::lock_guard lock(mu);
        return events;
    }
};

struct WatchHost {
    // Shared with the watcher's threads, which may outlive the test's watcher
    // by a look.
    std::shared_ptr<EventApp> app = std::make_shared<EventApp>();
    FakeShell fs;
    TempDir state;
    TempDir dir;

    // `notified`: false keeps the folder watch and the poll out, so only an
    // asked-for look finds a change.
    explicit WatchHost(bool notified = true) {
        ::setenv("LOCALAPPDATA", state.path.c_str(), 1);
        qiro::watch::Options o;
        o.quiet = 40ms;
        o.settle = 15ms;
        o.busy_limit = 300ms;
        if (!notified) {
            o.refuse_folder = [](const std::string&) { return true; };
            o.poll = 3600s;
        }
        auto app_ref = app;
        o.after_look = [app_ref](const std::string&, qiro::watch::Change) { app_ref->looked(); };
        auto emit = emit_file_changed(*app);
        auto started = qiro::watch::start_watcher([app_ref, emit](const std::string& id, qiro::watch::Change c) { emit(id, c); }, o);
        EXPECT_TRUE(started);
        fs.watch.watcher = std::move(started.value());
    }
    Seen call(const std::string& name, const Json& args) {
        Seen seen;
        Shell s = fs.shell();
        s.app = app.get();
        invoke_handler(name, args, s, [&](Answer a) {
            seen.answered = true;
            seen.ok = a.ok();
            seen.text = a.ok() ? *a.text() : a.failure();
        });
        fs.runtime.drain();
        return seen;
    }
    std::string watched(const std::string& name, const std::string& text) {
        std::string p = dir.file(name, text);
        allow_path(fs.allowed, p);
        Seen s = call("file_watch", Json{{"id", p}});
        EXPECT_TRUE(s.ok && s.text == "null") << s.text;
        return p;
    }
    // Waits for the looks that a write started to end.
    void wait_looks(int before) {
        app->wait([&] { return app->looks > before; });
        for (;;) {
            int now = app->look_count();
            std::unique_lock lock(app->mu);
            if (!app->cv.wait_for(lock, 150ms, [&] { return app->looks != now; })) return;
        }
    }
};

Json change(const std::string& id, const char* what) {
    return Json{{"id", id}, {"change", what}};
}

void rewrite(const std::string& path, const std::string& text) {
    std::string command = "printf '" + text + "' > '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

Json workbook_args(const std::string& path) {
    return Json{{"path", path},
                {"mime", qiro::container::document_mime},
                {"manifest", Json{{"title", "Book"}, {"sheets", Json::array()}}},
                {"parts", Json{{"sheets/1.html", "<table></table>"}}},
                {"assets", Json::object()}};
}

Json book_args(const std::string& path) {
    Json cell = {{"c", 0}, {"r", 0}, {"src", "7"}};
    Json sheet = {{"name", "Data"}, {"cells", Json::array({cell})}};
    return Json{{"path", path}, {"book", Json{{"sheets", Json::array({sheet})}}}};
}

TEST(WatchCommands, AnswerNothingForAnyIdAndRefuseUnchosenPaths) {
    WatchHost h;
    std::string unchosen = h.dir.file("unchosen.wbkq", "x");
    std::string missing = h.dir.at("missing.wbkq");
    allow_path(h.fs.allowed, missing);
    struct Row {
        const char* command;
        std::string id;
        bool ok;
        std::string text;
    } rows[] = {
        {"file_watch", unchosen, false,
         unchosen + " was not chosen in a file dialog, so it cannot be read or written"},
        {"file_watch", missing, false, "No such file or directory"},
        {"file_unwatch", unchosen, true, "null"},
        {"file_check", unchosen, true, "null"},
        {"file_keep", unchosen, true, "null"},
        {"file_check", "", true, "null"},
    };
    for (const auto& row : rows) {
        Seen s = h.call(row.command, Json{{"id", row.id}});
        EXPECT_TRUE(s.answered) << row.command;
        EXPECT_EQ(s.ok, row.ok) << row.command << " " << row.id;
        EXPECT_EQ(s.text, row.text) << row.command << " " << row.id;
    }
    EXPECT_TRUE(qiro::watch::ids_for_path(*h.fs.watch.watcher, unchosen).empty());
    rewrite(unchosen, "y");
    // An unwatched id is never looked at: a watched file checked after it
    // (its id sorting after, so looked at after it) makes the only look.
    std::string later = h.watched("zz-later.wbkq", "z");
    int looks = h.app->look_count();
    (void)h.call("file_check", Json{{"id", unchosen}});
    (void)h.call("file_check", Json{{"id", later}});
    ASSERT_TRUE(h.app->wait([&] { return h.app->looks > looks; }));
    EXPECT_EQ(h.app->look_count(), looks + 1);
    EXPECT_TRUE(h.app->seen().empty());
}

TEST(WatchCommands, CheckTellsAChangeMadeInTheBackgroundOnce) {
    WatchHost h(false);
    std::string p = h.watched("Book.wbkq", "seen");
    rewrite(p, "other");
    Seen s = h.call("file_check", Json{{"id", p}});
    EXPECT_EQ(s.text, "null");
    ASSERT_TRUE(h.app->wait([&] { return h.app->events.size() == 1; }));
    int looks = h.app->look_count();
    (void)h.call("file_check", Json{{"id", p}});  // the same contents again
    h.wait_looks(looks);
    using Events = std::vector<std::pair<std::string, Json>>;
    EXPECT_EQ(h.app->seen(), (Events{{"file-changed", change(p, "changed")}}));

    // Kept: the next look finds nothing; unwatched: it is not looked at.
    (void)h.call("file_keep", Json{{"id", p}});
    looks = h.app->look_count();
    (void)h.call("file_check", Json{{"id", p}});
    h.wait_looks(looks);
    (void)h.call("file_unwatch", Json{{"id", p}});
    std::remove(p.c_str());
    (void)h.call("file_check", Json{{"id", p}});
    EXPECT_EQ(h.app->seen().size(), 1u);
}

TEST(WatchCommands, OwnSavesAndExportsOfTheWatchedFileTellNothing) {
    WatchHost h;
    struct Row {
        const char* command;
        const char* name;
        Json (*args)(const std::string&);
    } rows[] = {
        {"save_document", "Book.wbkq", workbook_args},
        {"export_xlsx", "Book.xlsx", book_args},
    };
    for (const auto& row : rows) {
        std::string p = h.watched(row.name, "seen");
        // Twice: the first write leaves the file's gate free.
        for (int i = 0; i < 2; ++i) {
            int looks = h.app->look_count();
            Seen s = h.call(row.command, row.args(p));
            ASSERT_TRUE(s.ok) << row.command << ": " << s.text;
            h.wait_looks(looks);
        }
        EXPECT_TRUE(h.app->seen().empty()) << row.command;
        // Another program's write after them is told.
        rewrite(p, "outside");
        ASSERT_TRUE(h.app->wait([&] { return h.app->events.size() == 1; })) << row.command;
        EXPECT_EQ(h.app->seen()[0].second, change(p, "changed"));
        (void)h.call("file_unwatch", Json{{"id", p}});
        std::lock_guard lock(h.app->mu);
        h.app->events.clear();
    }
}

TEST(WatchCommands, AnExportElsewhereChangesNoWatch) {
    WatchHost h;
    std::string p = h.watched("Book.xlsx", "seen");
    std::string other = h.dir.at("Other.xlsx");
    allow_path(h.fs.allowed, other);
    Seen s = h.call("export_xlsx", book_args(other));
    ASSERT_TRUE(s.ok) << s.text;
    auto& w = *h.fs.watch.watcher;
    EXPECT_TRUE(qiro::watch::ids_for_path(w, other).empty());
    EXPECT_EQ(qiro::watch::ids_for_path(w, p), std::vector<std::string>{p});
    rewrite(p, "outside");
    ASSERT_TRUE(h.app->wait([&] { return h.app->events.size() == 1; }));
    EXPECT_EQ(h.app->seen()[0].second, change(p, "changed"));
}

}  // namespace
