/*
 * Sends commands through the dispatcher against a fake shell and checks the text the page would
 * get back. A call goes in by one of two roads: call() passes arguments already parsed, while
 * call_text() builds the whole message and has it scanned, and the argument failures go down both
 * to show that they agree. Asynchronous commands answer only once the runtime's queue is drained,
 * so both helpers drain before they return. Where the moment of the answer matters, the tests use
 * invoke_handler directly and drain by hand.
 */
#include <gtest/gtest.h>

#include <set>

#include "fakes.h"
#include "temp_dir.h"
#include "import/import_stage.h"
#include "lib/call_text.h"
#include "lib/dispatch.h"

using namespace host;
using namespace host::testing;

namespace {

// Calls one command and drains the main loop; answers what the page got.
Seen call(FakeShell& fs, const std::string& name, const Json& args, const Shell* shell = nullptr) {
    Seen seen = dispatch_call(fs, name, args, shell);
    EXPECT_NE(seen.text, "<answered twice>") << name;
    return seen;
}

Json parse(const char* text) { return Json::parse(text); }

// The same call as the window sends it: one message text, read by the text
// road for a row that reads a record from the text.
Seen call_text(FakeShell& fs, const std::string& name, const std::string& args) {
    Seen seen;
    // args is pasted in as it stands, so a case can hold text that is not JSON; only the name is
    // quoted by the writer. now_iso with {} becomes {"cmd":"now_iso","args":{}}.
    std::string message = R"({"cmd":)" + Json(name).dump() + R"(,"args":)" + args + "}";
    auto scanned = scan_call(message);
    if (!scanned) {
        seen.text = "<not a call>";
        return seen;
    }
    // The result has three states: empty when the arguments could not be read from the text, false
    // when no command took the call, true when one did. The callback writes into seen, perhaps
    // only during the drain, so the drain must come before the return.
    auto handled = invoke_text(scanned->name, scanned->args, fs.shell(), [&](Answer a) {
        EXPECT_FALSE(seen.answered) << name << " answered twice";
        seen.answered = true;
        seen.ok = a.ok();
        seen.text = a.ok() ? *a.text() : a.failure();
    });
    fs.runtime.drain();
    // These markers replace the text, so a test can tell from it how far the call got.
    if (!handled) seen.text = "<not read>";
    else if (!*handled) seen.text = "<not handled>";
    return seen;
}

}  // namespace

TEST(CommandTable, FiftyUniqueNamesEachWithItsBody) {
    auto table = command_table();
    EXPECT_EQ(table.size(), 50u);
    std::set<std::string> names;
    int async_count = 0;
    for (const auto& row : table) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // A row must fill the body pointer that its runs value selects; a row marked async with
        // only a sync body fails here.
        if (row.runs == Runs::async) {
            ++async_count;
            EXPECT_NE(row.async, nullptr) << row.name;
        } else {
            EXPECT_NE(row.sync, nullptr) << row.name;
        }
    }
    EXPECT_EQ(async_count, 12);
    // The count alone would still hold if one command became asynchronous and another stopped
    // being so, hence the twelve names.
    for (const char* name : {"pick_file", "pick_save", "open_document", "import_xlsx", "account_exchange",
                             "account_whoami", "account_destinations", "account_sign_out", "export_pdf",
                             "reveal_in_folder", "set_setting", "account_signed_in"})
        EXPECT_EQ(find_command(name)->runs, Runs::async) << name;
}

// Wrong case, a space at either end, an empty name and names outside the table all go unhandled:
// nothing is trimmed or folded, and no answer is given.
TEST(Dispatch, NamesMatchExactly) {
    FakeShell fs;
    for (const char* name : {"Now_iso", "now_iso ", " now_iso", "NOW_ISO", "", "sign_in", "clipboard_read"}) {
        Seen s = call(fs, name, Json::object());
        EXPECT_EQ(s.text, "<not handled>") << '"' << name << '"';
        EXPECT_FALSE(s.answered);
    }
    EXPECT_TRUE(call(fs, "now_iso", Json::object()).ok);
}

// The failure names the first argument that does not fit, in the command's order: write_text with
// only a numeric text complains of the missing path. An array or a string in place of the
// arguments counts as having no keys. A null for a required argument is a wrong type, not a
// missing key.
TEST(Dispatch, ArgumentFailures) {
    struct Case {
        const char* command;
        const char* args;
        const char* failure;
    } cases[] = {
        {"read_text", "{}",
         "invalid args `path` for command `read_text`: command read_text missing required key path"},
        {"read_text", R"({"path":5})",
         "invalid args `path` for command `read_text`: invalid type: integer `5`, expected a string"},
        {"read_text", R"({"path":null})",
         "invalid args `path` for command `read_text`: invalid type: null, expected a string"},
        {"read_text", R"(["a"])",
         "invalid args `path` for command `read_text`: command read_text missing required key path"},
        {"read_text", R"("raw bytes")",
         "invalid args `path` for command `read_text`: command read_text missing required key path"},
        {"reveal_in_folder", R"({"id":"/a"})",
         "invalid args `path` for command `reveal_in_folder`: command reveal_in_folder missing required key path"},
        {"write_text", R"({"path":"/a"})",
         "invalid args `text` for command `write_text`: command write_text missing required key text"},
        {"write_text", R"({"text":1})",
         "invalid args `path` for command `write_text`: command write_text missing required key path"},
        {"pick_file", R"({"extensions":"xlsx"})",
         R"(invalid args `extensions` for command `pick_file`: invalid type: string "xlsx", expected a sequence)"},
        {"pick_file", R"({"extensions":["xlsx",3]})",
         "invalid args `extensions` for command `pick_file`: invalid type: integer `3`, expected a string"},
        {"pick_file", R"({"extensions":[],"label":7})",
         "invalid args `label` for command `pick_file`: invalid type: integer `7`, expected a string"},
        {"save_document", R"({"path":"p","mime":"m","manifest":{},"parts":{"a":1},"assets":{}})",
         "invalid args `parts` for command `save_document`: invalid type: integer `1`, expected a string"},
        {"save_document", R"({"path":"p","mime":"m","manifest":{},"parts":[],"assets":{}})",
         "invalid args `parts` for command `save_document`: invalid type: sequence, expected a map"},
        {"name_in_documents_set", R"({"on":"yes"})",
         R"(invalid args `on` for command `name_in_documents_set`: invalid type: string "yes", expected a boolean)"},
        {"titlebar_set_max_button", R"({"x":1,"y":2,"width":"3","height":4})",
         R"(invalid args `width` for command `titlebar_set_max_button`: invalid type: string "3", expected f64)"},
        {"export_xlsx", R"({"path":"p","book":5})",
         "invalid args `book` for command `export_xlsx`: invalid type: integer `5`, expected struct XlsxOut"},
        {"export_xlsx", R"({"path":"p","book":{"sheets":[]},"remember":"no"})",
         R"(invalid args `remember` for command `export_xlsx`: invalid type: string "no", expected a boolean)"},
        {"export_xlsx", R"({"path":"p"})",
         "invalid args `book` for command `export_xlsx`: command export_xlsx missing required key book"},
        {"export_xlsx", R"({"path":"p","book":null})",
         "invalid args `book` for command `export_xlsx`: invalid type: null, expected struct XlsxOut"},
        {"export_xlsx", R"({"book":{"sheets":[]}})",
         "invalid args `path` for command `export_xlsx`: command export_xlsx missing required key path"},
        {"export_xlsx", R"({"path":7,"book":{"sheets":[]}})",
         "invalid args `path` for command `export_xlsx`: invalid type: integer `7`, expected a string"},
        {"export_xlsx", R"({"path":"p","book":{"sheets":[{"name":"S","cells":[{"c":-1,"r":0}]}]}})",
         "invalid args `book` for command `export_xlsx`: invalid value: integer `-1`, expected u32"},
        {"convert_done", R"({"outcome":{"pages":1}})",
         "invalid args `outcome` for command `convert_done`: missing field `ok`"},
        {"convert_done", "{}",
         "invalid args `outcome` for command `convert_done`: command convert_done missing required key outcome"},
        // Asynchronous commands fail the same way, answered later.
        {"open_document", R"({"path":"a","large":1})",
         "invalid args `large` for command `open_document`: invalid type: integer `1`, expected a boolean"},
    };
    FakeShell fs;
    for (const auto& c : cases) {
        Seen s = call(fs, c.command, parse(c.args));
        EXPECT_TRUE(s.answered) << c.command << " " << c.args;
        EXPECT_FALSE(s.ok) << c.command << " " << c.args;
        EXPECT_EQ(s.text, c.failure) << c.command << " " << c.args;
        // The message text's road answers alike.
        Seen t = call_text(fs, c.command, c.args);
        EXPECT_TRUE(t.answered) << c.command << " " << c.args << " " << t.text;
        EXPECT_EQ(t.text, c.failure) << c.command << " " << c.args;
    }
}

TEST(Dispatch, TheBookIsReadFromTheMessageText) {
    FakeShell fs;
    // A member that is not JSON leaves the call unread, whatever else it holds.
    EXPECT_EQ(call_text(fs, "export_xlsx", R"({"path":tru,"book":{"sheets":[]}})").text, "<not read>");
    // The book's own faults are the book reader's, with its place.
    Seen s = call_text(fs, "export_xlsx", R"({"path":"p","book":{"sheets":[}})");
    // The brackets in [} do not match, which the scan already refuses. Those in [1 2] below do, so
    // that call passes the scan and the book's reader refuses it; only the start of its failure is
    // compared.
    EXPECT_EQ(s.text, "<not a call>");
    s = call_text(fs, "export_xlsx", R"({"path":"p","book":{"sheets":[1 2]}})");
    EXPECT_EQ(s.text.rfind("invalid args `book` for command `export_xlsx`: ", 0), 0u) << s.text;
    // A member of a record written twice refuses the book, as a job file's does.
    s = call_text(fs, "export_xlsx",
                  R"({"path":"p","book":{"sheets":[{"name":"S","cells":[{"c":0,"r":0,"c":1,"src":"x"}]}]}})");
    EXPECT_EQ(s.text, "invalid args `book` for command `export_xlsx`: duplicate field `c`");
    // Past the arguments, the body runs: here it refuses the path.
    allow_path(fs.allowed, "elsewhere");
    // remember as null counts as not given. p is not the path allowed just above, so the body's
    // refusal proves that the arguments were read.
    s = call_text(fs, "export_xlsx", R"({"path":"p","book":{"sheets":[]},"remember":null})");
    EXPECT_EQ(s.text, "p was not chosen in a file dialog, so it cannot be read or written");
}

TEST(Dispatch, OptionalArgumentsMissingOrNullAndExtraMembersAreFine) {
    // Past argument reading, these reach their bodies.
    struct Case {
        const char* command;
        const char* args;
    } cases[] = {
        {"pick_file", R"({"extensions":["xlsx"]})"},
        {"pick_file", R"({"extensions":["xlsx"],"label":null})"},
        {"pick_save", R"({"extensions":["xlsx"],"suggested":null,"label":"Workbooks"})"},
        {"reveal_in_folder", R"({"path":"/a","id":"/a"})"},
        {"set_setting", R"({"key":"k","value":null})"},
    };
    FakeShell fs;
    for (const auto& c : cases) {
        // Each call is bound to fail, but in its body's words and not with an invalid args
        // message, which proves that the arguments got through. rfind with position 0 asks whether
        // the name starts with pick_.
        Seen s = call(fs, c.command, parse(c.args));
        // The test shell has no window, so the dialogs answer that.
        // set_setting's body refuses the key before anything else, and
        // reveal_in_folder the path no dialog chose.
        std::string body = std::string(c.command).rfind("pick_", 0) == 0
                               ? "there is no file dialog without a window"
                           : std::string(c.command) == "set_setting"
                               ? "That setting is not available to the window."
                               : "QiroSheet did not open or choose that file in this window, so it will not show it.";
        EXPECT_EQ(s.text, body) << c.args;
    }
    // With its path on the allowed list, export_xlsx gets past the path refusal. Only one answer
    // is ruled out here; success is not asked for.
    TempDir dir;
    std::string p = dir.at("p.xlsx");
    allow_path(fs.allowed, p);
    Json args = parse(R"({"book":{"sheets":[]}})");
    args["path"] = p;
    EXPECT_NE(call(fs, "export_xlsx", args).text, "export_xlsx is not available in this build");
}

TEST(Dispatch, ConstantsAndStage) {
    FakeShell fs;
    // Answers are compared as JSON text, so a string keeps its quotes and a command with nothing
    // to return gives null.
    EXPECT_EQ(call(fs, "titlebar_default", Json::object()).text, "true");
    EXPECT_EQ(call(fs, "can_update_in_place", Json::object()).text, "true");
    EXPECT_EQ(call(fs, "can_update_in_place", parse(R"({"ignored":1})")).text, "true");

    // The stage and the cancel flag belong to no shell, so begin_import clears what an earlier
    // import may have left.
    begin_import();
    set_import_stage("Reading styles");
    EXPECT_EQ(call(fs, "import_stage", Json::object()).text, "\"Reading styles\"");
    EXPECT_FALSE(import_cancelled());
    EXPECT_EQ(call(fs, "cancel_import", Json::object()).text, "null");
    EXPECT_TRUE(import_cancelled());
    begin_import();  // the next import starts clear
    EXPECT_FALSE(import_cancelled());
    EXPECT_EQ(call(fs, "import_stage", Json::object()).text, "\"\"");
}

TEST(Dispatch, NowIsoIsUtcSeconds) {
    FakeShell fs;
    Seen s = call(fs, "now_iso", Json::object());
    ASSERT_TRUE(s.ok);
    // The answer is a JSON string, so parsing drops its quotes before the length is counted.
    // YYYY-MM-DD takes 10 characters, T one, HH:MM:SS eight and Z one: 20 in all, with T at index
    // 10 and Z at 19. Fractions of a second would make it longer.
    auto v = Json::parse(s.text).get<std::string>();
    ASSERT_EQ(v.size(), 20u) << v;
    EXPECT_EQ(v[4], '-');
    EXPECT_EQ(v[10], 'T');
    EXPECT_EQ(v[19], 'Z');
}

TEST(Dispatch, AsynchronousCommandAnswersOnTheMainLoopAfterLaterSyncCalls) {
    FakeShell fs;
    std::vector<std::string> order;
    Shell shell = fs.shell();
    // true means that a command took the call, not that it succeeded. The callback ignores what
    // the answer holds, so the test does not depend on whether the path can be opened.
    ASSERT_TRUE(invoke_handler("open_document", parse(R"({"path":"/a.wbkq"})"), shell,
                               [&](Answer) { order.push_back("open_document"); }));
    EXPECT_TRUE(order.empty());  // handled, not answered yet
    ASSERT_TRUE(invoke_handler("now_iso", Json::object(), shell, [&](Answer) { order.push_back("now_iso"); }));
    fs.runtime.drain();
    EXPECT_EQ(order, (std::vector<std::string>{"now_iso", "open_document"}));
}

TEST(Dispatch, StateNotRegistered) {
    FakeShell fs;
    Shell shell = fs.shell();
    // The shell is a copy, so taking watch away leaves fs as it was. A command that needs the
    // missing state gets a failure naming it.
    shell.watch = nullptr;
    Seen s = call(fs, "file_keep", parse(R"({"id":"/a"})"), &shell);
    EXPECT_EQ(s.text,
              "state `watch` for command `file_keep` is not registered; it must be registered before the "
              "command is used");
    // A command that does not need it is unaffected.
    EXPECT_TRUE(call(fs, "now_iso", Json::object(), &shell).ok);
}

TEST(Answer, TextThatIsNotUtf8FailsWithTheWritersMessage) {
    // The byte 0xff cannot occur in UTF-8. A Json string holds it without complaint and the error
    // comes only when the value is written out as text, so value() has to turn the writer's error
    // into a failed answer.
    Answer a = Answer::value(Json(std::string("bad \xff byte")));
    ASSERT_FALSE(a.ok());
    EXPECT_NE(a.failure().find("invalid UTF-8 byte"), std::string::npos) << a.failure();
    EXPECT_EQ(*Answer::value(Json::array({1, "a", nullptr})).text(), R"([1,"a",null])");
}

// The settings commands that can reach the keyring hand their work to the
// blocking pool: the call itself does nothing on the main loop (a keyring
// that prompts would freeze the window there).
TEST(Dispatch, KeyringWorkIsHandedToTheBlockingPool) {
    // Keeps the blocking tasks without running them, so the test can count what was handed on; the
    // main loop's queue still works as in QueueRuntime.
    struct HeldBack : QueueRuntime {
        std::vector<std::function<void()>> held;
        void blocking(std::function<void()> task) override { held.push_back(std::move(task)); }
    };
    FakeShell fs;
    HeldBack rt;
    Shell shell{&fs.app, &rt, &fs.convert, &fs.allowed, &fs.watch, &fs.held, &fs.uploads};
    for (const auto& [name, args] : {std::pair{"set_setting", R"({"key":"titlebar","value":"system"})"},
                                     std::pair{"account_signed_in", "{}"}}) {
        SCOPED_TRACE(name);
        // Dropping the last round's task makes the count below this command's own. The task is
        // never run, so its callback does not touch an answered that has gone out of scope.
        rt.held.clear();
        bool answered = false;
        ASSERT_TRUE(invoke_handler(name, parse(args), shell, [&](Answer) { answered = true; }));
        // What is queued for the main loop runs here. No answer and one held task afterwards mean
        // that the answer waits on the blocking pool.
        rt.drain();
        EXPECT_FALSE(answered);
        EXPECT_EQ(rt.held.size(), 1u);
    }
    // A refused key is refused at once, with nothing handed on.
    rt.held.clear();
    std::string refused;
    invoke_handler("set_setting", parse(R"({"key":"accountToken","value":"x"})"), shell,
                   [&](Answer a) { refused = a.ok() ? "" : a.failure(); });
    rt.drain();
    EXPECT_EQ(refused, "That setting is not available to the window.");
    EXPECT_TRUE(rt.held.empty());
}
