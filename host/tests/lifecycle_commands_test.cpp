#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include <container/package.h>
#include <exchange/book.h>

#include "fakes.h"
#include "lib/dispatch.h"
#include "lifecycle/dialog_rules.h"
#include "lifecycle/lifecycle_commands.h"
#include "recent/recent_store.h"
#include "temp_dir.h"

using namespace host;
using namespace host::testing;

namespace {

// A shell whose dialogs answer what the test sets, recording what they were
// asked to show.
struct DialogApp : FakeApp {
    std::vector<FileDialog> shown;
    DialogOutcome next;
    void show_file_dialog(const FileDialog& d, std::function<void(DialogOutcome)> done) override {
        shown.push_back(d);
        done(next);
    }
};

struct Host {
    FakeShell fs;
    DialogApp app;
    TempDir state;  // the suite's state folder, for the recent list
    Host() {
        ::setenv("LOCALAPPDATA", state.path.c_str(), 1);
        clear_in_conversion();
        std::lock_guard lock(last_folder().mu);
        last_folder().folder.reset();
    }
    ~Host() { clear_in_conversion(); }
    Shell shell() {
        Shell s = fs.shell();
        s.app = &app;
        return s;
    }
    Seen call(const std::string& name, const Json& args) {
        Seen seen;
        Shell s = shell();
        invoke_handler(name, args, s, [&](Answer a) {
            seen.answered = true;
            seen.ok = a.ok();
            seen.text = a.ok() ? *a.text() : a.failure();
        });
        fs.runtime.drain();
        return seen;
    }
    // The call as the window's message carries it: arguments as text.
    Seen call_text(const std::string& name, const std::string& args) {
        Seen seen;
        Shell s = shell();
        invoke_text(name, args, s, [&](Answer a) {
            seen.answered = true;
            seen.ok = a.ok();
            seen.text = a.ok() ? *a.text() : a.failure();
        });
        fs.runtime.drain();
        return seen;
    }
    void allow(const std::string& p) { allow_path(fs.allowed, p); }
};

std::string refusal(const std::string& p) {
    return p + " was not chosen in a file dialog, so it cannot be read or written";
}

Json j(std::initializer_list<std::pair<const char*, Json>> members) {
    Json o = Json::object();
    for (const auto& [k, v] : members) o[k] = v;
    return o;
}

std::string text_of(const Seen& s) { return Json::parse(s.text).get<std::string>(); }

}  // namespace

TEST(FileCommands, EveryFileCommandRefusesAPathNotChosen) {
    Host h;
    TempDir dir;
    std::string p = dir.file("a.wbkq", "x");
    std::string other = dir.file("b.csv", "y");
    h.allow(other);
    struct Case {
        const char* command;
        Json args;
        std::string refused;
    } cases[] = {
        {"read_text", j({{"path", p}}), p},
        {"write_text", j({{"path", p}, {"text", "z"}}), p},
        {"copy_web_mark", j({{"from", p}, {"to", p}}), p},
        {"copy_web_mark", j({{"from", other}, {"to", p}}), p},
        {"open_document", j({{"path", p}}), p},
        {"save_document",
         j({{"path", p}, {"mime", "m"}, {"manifest", Json::object()}, {"parts", Json::object()},
            {"assets", Json::object()}}),
         p},
        {"export_xlsx", j({{"path", p}, {"book", j({{"sheets", Json::array()}})}}), p},
        {"choose_recent", j({{"path", p}}), p},
    };
    for (const auto& c : cases) {
        Seen s = h.call(c.command, c.args);
        ASSERT_TRUE(s.answered) << c.command;
        EXPECT_FALSE(s.ok) << c.command;
        EXPECT_EQ(s.text, refusal(c.refused)) << c.command;
    }
    EXPECT_EQ(read_file(p), "x");  // nothing written
}

TEST(FileCommands, ReadTextLimitsEncodingAndErrors) {
    Host h;
    TempDir dir;
    std::string at_limit = dir.file("at.csv", std::string(kReadTextLimit, 'a'));
    std::string over = dir.file("over.csv");
    std::filesystem::resize_file(over, kReadTextLimit + 1);
    std::string bom = dir.file("bom.csv", "\xef\xbb\xbf" "a,b\r\n");
    std::string bad = dir.file("bad.csv", "abc\xff" "def");
    std::string missing = dir.at("missing.csv");
    for (const auto& p : {at_limit, over, bom, bad, missing, dir.path.string()}) h.allow(p);

    Seen s = h.call("read_text", j({{"path", at_limit}}));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.text.size(), kReadTextLimit + 2);  // the JSON text: the letters in quotes
    EXPECT_EQ(h.call("read_text", j({{"path", over}})).text,
              over + " is 64 MB, which is larger than the 64 MB this can import");
    EXPECT_EQ(text_of(h.call("read_text", j({{"path", bom}}))), "\xef\xbb\xbf" "a,b\r\n");
    EXPECT_EQ(h.call("read_text", j({{"path", bad}})).text,
              bad + " is not UTF-8 text: the first byte that is not is at 3");
    EXPECT_EQ(h.call("read_text", j({{"path", missing}})).text,
              missing + " could not be read: No such file or directory");
    EXPECT_EQ(h.call("read_text", j({{"path", dir.path.string()}})).text,
              dir.path.string() + " could not be read: Is a directory");
}

TEST(FileCommands, WriteTextReplacesTheFileKeepingModeAndLinks) {
    Host h;
    TempDir dir;
    std::string target = dir.file("sheet.csv", "old contents");
    ::chmod(target.c_str(), 0640);
    std::string link = dir.at("link.csv");
    std::filesystem::create_symlink(target, link);
    std::string fresh = dir.at("fresh.csv");
    std::string nowhere = dir.at("no/such/folder.csv");
    for (const auto& p : {link, fresh, nowhere}) h.allow(p);

    ASSERT_TRUE(h.call("write_text", j({{"path", link}, {"text", "a;b\n"}})).ok);
    EXPECT_TRUE(std::filesystem::is_symlink(link));  // written through, not replaced
    EXPECT_EQ(read_file(target), "a;b\n");
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_TRUE(h.call("write_text", j({{"path", fresh}, {"text", ""}})).ok);
    EXPECT_TRUE(std::filesystem::exists(fresh));

    Seen s = h.call("write_text", j({{"path", nowhere}, {"text", "x"}}));
    EXPECT_EQ(s.text, nowhere + " could not be written: No such file or directory");
    std::size_t left = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) left += e.path().extension() == ".tmp";
    EXPECT_EQ(left, 0u);  // no temporary file stays behind
}

TEST(FileCommands, CopyWebMarkCopiesTheOriginOrDoesNothing) {
    Host h;
    TempDir dir;
    std::string from = dir.file("download.xlsx", "a"), to = dir.file("copy.xlsx", "b");
    h.allow(from);
    EXPECT_EQ(h.call("copy_web_mark", j({{"from", from}, {"to", to}})).text, refusal(to));
    h.allow(to);
    const char url[] = "https://example.org/book.xlsx";
    bool marks = ::setxattr(from.c_str(), "user.xdg.origin.url", url, sizeof url - 1, 0) == 0;
    Seen s = h.call("copy_web_mark", j({{"from", from}, {"to", to}}));
    ASSERT_TRUE(s.ok) << s.text;  // a file system without marks is not a failure
    EXPECT_EQ(s.text, "null");
    if (marks) {
        char got[64] = {};
        EXPECT_EQ(::getxattr(to.c_str(), "user.xdg.origin.url", got, sizeof got), ssize_t(sizeof url - 1));
        EXPECT_STREQ(got, url);
    }
}

TEST(Dialogs, ChosenPathIsRememberedThenAllowedThenAnswered) {
    Host h;
    TempDir dir;
    std::filesystem::create_directories(dir.at("books"));
    h.app.next.path = dir.at("books/Budget.csv");
    Seen s = h.call("pick_save", j({{"extensions", {"xlsm", "xlsx"}}, {"suggested", "Q1/Q2.xlsx"}}));
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(text_of(s), dir.at("books/Budget.csv.xlsm"));
    EXPECT_TRUE(is_allowed(h.fs.allowed, dir.at("books/Budget.csv.xlsm")));
    EXPECT_FALSE(is_allowed(h.fs.allowed, dir.at("books/Budget.csv")));
    EXPECT_EQ(remembered_folder(last_folder()), dir.at("books"));
    ASSERT_EQ(h.app.shown.size(), 1u);
    EXPECT_TRUE(h.app.shown[0].save);
    EXPECT_EQ(h.app.shown[0].label, "QiroSheet workbook");
    EXPECT_EQ(h.app.shown[0].suggested, "Q1_Q2.xlsx");
    EXPECT_EQ(h.app.shown[0].extensions, (std::vector<std::string>{"xlsm", "xlsx"}));

    // The next dialog starts in the remembered folder.
    h.app.next.path = dir.at("books/a.wbkq");
    s = h.call("pick_file", j({{"extensions", {"wbkq", "xlsx"}}, {"label", "Workbooks"}}));
    EXPECT_EQ(text_of(s), dir.at("books/a.wbkq"));
    EXPECT_FALSE(h.app.shown[1].save);
    EXPECT_EQ(h.app.shown[1].folder, dir.at("books"));
    EXPECT_EQ(h.app.shown[1].label, "Workbooks");
    EXPECT_TRUE(is_allowed(h.fs.allowed, dir.at("books/a.wbkq")));
}

TEST(Dialogs, SaveStartsInTheFolderGivenWhileItIsThere) {
    Host h;
    TempDir dir;
    std::filesystem::create_directories(dir.at("own"));
    std::filesystem::create_directories(dir.at("last"));
    remember_last_folder(dir.at("last/x.wbkq"));
    // [folder given, folder the dialog starts in]
    const std::pair<std::string, std::string> rows[] = {
        {dir.at("own"), dir.at("own")},
        {dir.at("gone"), dir.at("last")},
        {"", dir.at("last")},
    };
    for (const auto& [given, starts] : rows) {
        h.app.next.path = dir.at("own/Book.xlsx");
        Seen s = h.call("pick_save", j({{"extensions", {"xlsx"}}, {"suggested", "Book.xlsx"}, {"folder", given}}));
        ASSERT_TRUE(s.ok) << s.text;
        EXPECT_EQ(h.app.shown.back().folder, starts) << given;
        remember_last_folder(dir.at("last/x.wbkq"));
    }
}

TEST(Dialogs, CancelAndFailureChangeNothing) {
    Host h;
    h.app.next = DialogOutcome{};
    Seen s = h.call("pick_file", j({{"extensions", {"csv"}}}));
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.text, "null");
    h.app.next.failure = "the dialog could not be shown";
    s = h.call("pick_save", j({{"extensions", {"csv"}}}));
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.text, "the dialog could not be shown");
    EXPECT_TRUE(h.fs.allowed.paths.empty());
    EXPECT_FALSE(remembered_folder(last_folder()));
}

TEST(Documents, SaveThenOpenKeepsTheRecentListAndTheFolder) {
    Host h;
    TempDir dir;
    std::string asked = dir.path.string() + "/a.wbkq";
    h.allow(dir.path.string() + "//a.wbkq/");  // permitted in another spelling
    Json args = j({{"path", asked},
                   {"mime", qiro::container::document_mime},
                   {"manifest", j({{"title", "   "}, {"sheets", Json::array()}})},
                   {"parts", j({{"sheets/1.html", "<table></table>"}})},
                   {"assets", Json::object()}});
    Seen s = h.call("save_document", args);
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(text_of(s), asked);  // the path as the page named it
    EXPECT_EQ(remembered_folder(last_folder()), dir.path.string());
    auto rows = recent_for_window(list_recent());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "a.wbkq");  // a blank title gives the file name

    s = h.call("open_document", j({{"path", asked}}));
    ASSERT_TRUE(s.ok) << s.text;
    Json opened = Json::parse(s.text);
    EXPECT_EQ(opened["path"], asked);
    EXPECT_EQ(opened["parts"]["sheets/1.html"], "<table></table>");
    EXPECT_TRUE(opened["manifest"].contains("generator"));
}

TEST(Documents, ADamagedFileStillMovesTheNextDialog) {
    Host h;
    TempDir dir;
    std::filesystem::create_directories(dir.at("in"));
    std::string p = dir.file("in/broken.wbkq", "not a zip");
    h.allow(p);
    Seen s = h.call("open_document", j({{"path", p}}));
    ASSERT_TRUE(s.answered);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(remembered_folder(last_folder()), dir.at("in"));
    EXPECT_TRUE(list_recent().empty());
}

// Every part of a package but the one holding the time of writing, which
// differs between two writes a second apart.
static std::map<std::string, std::string> parts_but_times(const std::string& path) {
    std::map<std::string, std::string> parts;
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, i, 0, &st) != 0 || std::string(st.name) == "docProps/core.xml") continue;
        std::string bytes(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, i, 0);
        if (!f) continue;
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        parts[st.name] = bytes;
    }
    zip_close(z);
    return parts;
}

TEST(Documents, ExportWritesTheBookAndRemembersOnlyWhenAsked) {
    Host h;
    TempDir dir;
    std::string p = dir.at("out/Budget.xlsx");
    std::filesystem::create_directories(dir.at("out"));
    h.allow(p);
    Seen s = h.call("export_xlsx", j({{"path", p}, {"book", j({{"sheets", 5}})}}));
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.text.rfind("invalid args `book` for command `export_xlsx`: ", 0), 0u) << s.text;
    EXPECT_FALSE(std::filesystem::exists(p));

    Json book = j({{"sheets", Json::array({j({{"name", "Data"}, {"cells", Json::array({j({{"c", 0}, {"r", 0}, {"src", "7"}})})}})})}});
    s = h.call("export_xlsx", j({{"path", p}, {"book", book}}));
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(s.text, "null");
    EXPECT_GT(std::filesystem::file_size(p), 0u);
    EXPECT_TRUE(list_recent().empty());
    // The same book read from the message text writes the same file.
    auto tree_parts = parts_but_times(p);
    EXPECT_FALSE(tree_parts.empty());
    std::filesystem::remove(p);
    s = h.call_text("export_xlsx", Json({{"path", p}, {"book", book}}).dump());
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(parts_but_times(p), tree_parts);

    s = h.call("export_xlsx", j({{"path", p}, {"book", book}, {"remember", true}}));
    ASSERT_TRUE(s.ok) << s.text;
    auto rows = list_recent();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, p);
    EXPECT_EQ(rows[0].title, "Budget");
    // An export never moves the remembered folder.
    EXPECT_FALSE(remembered_folder(last_folder()));

    // What the book reader and the restore of kept parts left out comes
    // back as sentences, the reader's first.
    Json kept = book;
    kept["calc"] = j({{"opaque", j({{"macro_enabled", true},
                                    {"parts", Json::array({j({{"path", "xl/vbaProject.bin"},
                                                              {"ct", "application/vnd.ms-office.vbaProject"},
                                                              {"data", "AAEC"}}),
                                                           j({{"path", "../evil.bin"}, {"ct", ""}, {"data", ""}})})},
                                    {"items", Json::array({j({{"kind", "macro"}, {"part", "xl/vbaProject.bin"}})})}})}});
    s = h.call("export_xlsx", j({{"path", p}, {"book", kept}}));
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(Json::parse(s.text),
              Json::array({"the kept part \"../evil.bin\" was left out: its name is not a relative name inside the package.",
                           "the macro project (it is written only to a macro-enabled .xlsm file)"}));

    // A folder that is not there: the writer's text, nothing written, no entry.
    std::string gone = dir.at("gone/Other.xlsx");
    h.allow(gone);
    s = h.call("export_xlsx", j({{"path", gone}, {"book", book}, {"remember", true}}));
    EXPECT_FALSE(s.ok);
    EXPECT_FALSE(s.text.empty());
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_EQ(list_recent().size(), 1u);
}

// The page sends a large book ahead as the parts of an arguments' object
// holding it; the file is the one the same book in the call writes.
TEST(Documents, ABookSentAheadWritesTheFileTheBookInTheCallWrites) {
    Host h;
    TempDir dir;
    std::string p = dir.at("Ahead.xlsx");
    h.allow(p);
    Json cells = Json::array();
    for (int r = 0; r < 400; ++r)
        cells.push_back(j({{"c", r % 3}, {"r", r}, {"src", r % 5 == 0 ? "=A1+1" : "caf\xC3\xA9 " + std::to_string(r)}}));
    Json book = j({{"sheets", Json::array({j({{"name", "Data"}, {"cells", cells}})})}});
    ASSERT_TRUE(h.call("export_xlsx", j({{"path", p}, {"book", book}})).ok);
    auto in_call = parts_but_times(p);
    ASSERT_FALSE(in_call.empty());
    std::filesystem::remove(p);

    std::string text = j({{"book", book}}).dump();
    size_t cut = text.find("\xC3") + 1;  // the parts join wherever the page cut them
    auto a = h.fs.uploads.add(text.substr(0, cut));
    auto b = h.fs.uploads.add(text.substr(cut));
    Seen s = h.call("export_xlsx", j({{"path", p}, {"uploads", j({{"book", Json::array({a.token, b.token})}})}}));
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(parts_but_times(p), in_call);
    EXPECT_EQ(h.fs.uploads.pending(), 0u);

    // Calls that cannot be carried out fail with a sentence, write nothing
    // and take every upload they name along.
    std::filesystem::remove(p);
    auto book_ahead = [&](const std::string& t) { return Json::array({h.fs.uploads.add(t).token}); };
    struct Case {
        const char* what;
        std::function<Json()> args;  // made when the case runs, so only its uploads wait
        std::string says;
    };
    std::string other = dir.at("Other.xlsx");
    std::vector<Case> cases = {
        {"a token unknown", [&] { return j({{"path", p}, {"uploads", j({{"book", Json::array({"0123456789abcdef0123456789abcdef"})}})}}); },
         std::string(kUploadUnknown)},
        {"a book that is not one", [&] { return j({{"path", p}, {"uploads", j({{"book", book_ahead("{\"book\":{\"sheets\":5}}")}})}}); },
         "invalid args `book` for command `export_xlsx`: "},
        {"a text cut short", [&] { return j({{"path", p}, {"uploads", j({{"book", book_ahead(text.substr(0, text.size() / 2))}})}}); },
         "invalid args `book` for command `export_xlsx`: "},
        {"the book twice", [&] { return j({{"path", p}, {"book", book}, {"uploads", j({{"book", book_ahead(text)}})}}); }, "not both"},
        {"another member", [&] { return j({{"path", p}, {"uploads", j({{"cells", book_ahead(text)}})}}); }, "expected an object of token lists"},
        {"no book at all", [&] { return j({{"path", p}}); }, invalid_args("book", "export_xlsx", missing_key("export_xlsx", "book"))},
        {"a path not chosen", [&] { return j({{"path", other}, {"uploads", j({{"book", book_ahead(text)}})}}); }, refusal(other)},
    };
    for (const Case& c : cases) {
        Seen f = h.call("export_xlsx", c.args());
        EXPECT_FALSE(f.ok) << c.what;
        EXPECT_NE(f.text.find(c.says), std::string::npos) << c.what << ": " << f.text;
        EXPECT_FALSE(std::filesystem::exists(p)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(other)) << c.what;
        EXPECT_EQ(h.fs.uploads.pending(), 0u) << c.what;
    }
}

// A long cell list sent ahead in pieces between cells, each read as it is
// kept, writes the file the book in the call writes; a fault in a late
// piece refuses the whole book with the call's sentence and leaves the old
// file as it was.
TEST(Documents, CellsReadAheadWriteTheSameFileAndAFaultLateRefusesItAll) {
    Host h;
    TempDir dir;
    std::string p = dir.at("Ahead.xlsx");
    h.allow(p);
    // [the cell at fault near the end, or none]
    auto book_text = [](const std::string& odd) {
        std::string cells;
        for (int i = 0; i < 30000; ++i) {
            if (i) cells += ',';
            int c = i % 10, r = i / 10;
            if (i == 29000 && !odd.empty()) cells += odd;
            else if (c == 3) cells += R"({"c":3,"r":)" + std::to_string(r) + R"(,"src":"19000","style":{"fmt":"date"}})";
            else if (c == 4) cells += "[4," + std::to_string(r) + R"(,"=A)" + std::to_string(r + 1) + R"(*2",)" + std::to_string(r) + "]";
            else cells += "[" + std::to_string(c) + "," + std::to_string(r) + R"(,"t )" + std::to_string(i) + R"("])";
        }
        return R"({"book":{"sheets":[{"name":"Data","cells":[)" + cells + R"(],"frozen":{"rows":1,"cols":0}}]}})";
    };
    // The text's parts as the page sends them: its opening, pieces of cells
    // ending after a comma, then the rest; the pieces read ahead. Or the
    // text whole, as before.
    auto send = [&](const std::string& text, bool pieces = true) {
        Json tokens = Json::array();
        if (!pieces) {
            tokens.push_back(h.fs.uploads.add(text).token);
            return h.call("export_xlsx", j({{"path", p}, {"uploads", j({{"book", tokens}})}}));
        }
        size_t at = text.find("\"cells\":[") + 9;
        tokens.push_back(h.fs.uploads.add(text.substr(0, at)).token);
        for (;;) {
            size_t cut = text.find("],[", at + 40000);
            size_t brace = text.find("},", at + 40000);
            if (brace != std::string::npos && (cut == std::string::npos || brace < cut)) cut = brace;
            if (cut == std::string::npos || cut + 2 > text.size() - 40000) break;
            std::string piece = text.substr(at, cut + 2 - at);
            auto run = exchange::read_cell_run(piece);
            tokens.push_back(h.fs.uploads.add(std::move(piece), Uploads::Clock::now(), std::move(run)).token);
            at = cut + 2;
        }
        tokens.push_back(h.fs.uploads.add(text.substr(at)).token);
        return h.call("export_xlsx", j({{"path", p}, {"uploads", j({{"book", tokens}})}}));
    };
    const std::string text = book_text("");
    Json book = Json::parse(text)["book"];
    ASSERT_TRUE(h.call("export_xlsx", j({{"path", p}, {"book", book}})).ok);
    auto in_call = parts_but_times(p);
    ASSERT_FALSE(in_call.empty());
    std::filesystem::remove(p);
    Seen s = send(text);
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(parts_but_times(p), in_call);
    EXPECT_EQ(h.fs.uploads.pending(), 0u);

    const std::string before = read_file(p);
    for (const char* odd : {R"([16384,0,"x"])", R"({"c":1,"src":"x"})", R"([0,0,"x",01])"}) {
        const std::string bad = book_text(odd);
        Seen whole = send(bad, false);
        Seen ahead = send(bad);
        EXPECT_FALSE(whole.ok) << odd;
        EXPECT_FALSE(ahead.ok) << odd;
        EXPECT_EQ(ahead.text, whole.text) << odd;
        EXPECT_EQ(read_file(p), before) << odd;
        EXPECT_EQ(h.fs.uploads.pending(), 0u) << odd;
    }
}

TEST(Documents, ConversionModeLeavesTheListAndTheFolderAlone) {
    Host h;
    TempDir dir;
    std::string p = dir.at("c.wbkq");
    h.allow(p);
    set_in_conversion();
    Seen s = h.call("save_document", j({{"path", p}, {"mime", "m"}, {"manifest", Json::object()},
                                        {"parts", Json::object()}, {"assets", Json::object()}}));
    ASSERT_TRUE(s.ok) << s.text;
    ASSERT_TRUE(h.call("open_document", j({{"path", p}})).ok);
    EXPECT_TRUE(list_recent().empty());
    EXPECT_FALSE(remembered_folder(last_folder()));
}

TEST(RecentCommands, ChooseRecentPermitsOnlyAListedRow) {
    Host h;
    TempDir dir;
    std::string folder = h.state.at("QiroOffice/recent");
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back(dir.file("b" + std::to_string(i) + ".wbkq", "x"));
        char opened[32];
        std::snprintf(opened, sizeof opened, "2026-01-01T00:00:%02dZ", i);
        ASSERT_FALSE(add_recent_at(folder, "qirosheet", paths.back(), "B" + std::to_string(i), opened));
    }
    Seen rows = h.call("recent_workbooks", Json::object());
    Json list = Json::parse(rows.text);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0]["path"], paths[11]);  // newest first
    EXPECT_EQ(list[0]["name"], "B11");
    EXPECT_EQ(h.call("choose_recent", j({{"path", paths[1]}})).text, refusal(paths[1]));  // the eleventh
    EXPECT_EQ(h.call("choose_recent", j({{"path", paths[5] + "/"}})).text, refusal(paths[5] + "/"));
    EXPECT_TRUE(h.fs.allowed.paths.empty());
    EXPECT_EQ(h.call("choose_recent", j({{"path", paths[5]}})).text, "null");
    EXPECT_TRUE(is_allowed(h.fs.allowed, paths[5]));
    std::filesystem::remove(paths[6]);
    EXPECT_EQ(h.call("choose_recent", j({{"path", paths[6]}})).text, refusal(paths[6]));
}
