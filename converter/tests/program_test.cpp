// The built qirooffice run as a person runs it, with the stand-in application
// as qirosheet; and once with the real desktop program beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "test_folder.h"

using converter::testing::TestFolder;
using nlohmann::json;

// POSIX leaves this declaration to the program. run() copies the inherited variables from here.
extern char** environ;

namespace {

struct Ran {
    // Stays -1 when the program was ended by a signal, which no expected exit status equals.
    int status = -1;
    std::string out, err;
    std::vector<json> lines;  // standard output, one object a line
};

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program with `args`; `env` sets (or, with no value, unsets)
// variables. `close_out` starts it with standard output closed; `ignore_child`
// with SIGCHLD ignored, as some shells and services hand it on; `cwd` in that
// folder; `broken_pipe` with standard output a pipe nobody reads.
Ran run(const TestFolder& t, const std::vector<std::string>& args,
        const std::map<std::string, std::optional<std::string>>& env = {}, bool close_out = false,
        bool ignore_child = false, const std::string& cwd = "", bool broken_pipe = false) {
    // Variables named in `env` are left out of the inherited copy first, then added back only if
    // they have a value. So {"DISPLAY", nullopt} removes DISPLAY, and a replaced PATH does not
    // appear twice.
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        if (!env.count(kv.substr(0, kv.find('=')))) envs.push_back(kv);
    }
    for (const auto& [k, v] : env)
        if (v) envs.push_back(k + "=" + *v);
    std::vector<char*> envp, argv{const_cast<char*>(QIRO_OFFICE)};
    // The pointers are taken only after `envs` is complete, because a later push_back could move
    // the strings and leave them dangling. The same goes for `copy` below, which exists because
    // execve wants char* and `args` is const.
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Files and not pipes take the output, so the program cannot block on a full pipe while the
    // parent only waits. Every run in the same folder uses these two names again, and O_TRUNC
    // drops the earlier text.
    std::string out = t.at("run.out"), err = t.at("run.err");
    // The argument and environment arrays are built before the fork, so the child has little left
    // to do but set up descriptors and exec. It leaves by _exit on failure, which keeps it from
    // flushing the test's own stdio buffers a second time.
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both files are opened before descriptor 1 is closed. The other way round, open() would
        // take the lowest free number, which is 1, and the program would have a standard output
        // after all.
        if (close_out) {
            ::close(1);
        } else if (broken_pipe) {
            // The pipe is made in the child, so the parent holds no copy of the read end that
            // would keep it open.
            int fds[2];
            if (::pipe(fds) != 0) ::_exit(125);
            ::close(fds[0]);  // every write to standard output meets EPIPE
            ::dup2(fds[1], 1);
        } else {
            ::dup2(o, 1);
        }
        ::dup2(e, 2);
        // An ignored signal stays ignored across execve, while a handler would be reset to the
        // default.
        if (ignore_child) ::signal(SIGCHLD, SIG_IGN);
        // The statuses 125, 126 and 127 mark a failed set-up and stand apart from the 0 to 3 these
        // tests expect from the program itself.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Waiting for the end before reading the files means the texts below hold all that the program
    // itself wrote.
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    Ran r;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    // Text that is not JSON makes parse throw and fails the test, so each run also checks that
    // standard output holds nothing but report lines. Empty output gives no lines.
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);) r.lines.push_back(json::parse(l));
    return r;
}

// A folder whose qirosheet is the stand-in.
std::map<std::string, std::optional<std::string>> fake_app(const TestFolder& t) {
    // This may be called again for the same folder, as the loop over option checks does: an
    // existing folder is no error, and `ec` takes the complaint about a link that is already
    // there.
    std::filesystem::create_directories(t.at("app"));
    std::error_code ec;
    std::filesystem::create_symlink(QIRO_FAKE_APP, t.at("app/qirosheet"), ec);
    return {{"QIROOFFICE_APP_DIR", t.at("app")}, {"PATH", "/usr/bin:/bin"}};
}

}  // namespace

TEST(Program, OptionChecksEndWithStatusTwoBeforeAnyLine) {
    TestFolder t;
    t.file("a.xlsx");
    // The files are named without a folder, so these cases depend on run() starting the program in
    // the test folder. The row with " a4" shows that a paper name is not trimmed, though the batch
    // test below has "LETTER" accepted in capitals.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"convert", "--pages", "x", "a.xlsx", "a.pdf"},
         "qirooffice: \"x\" is not a page range; write it like 1-3,5\n"},
        {{"convert", "--paper", "B5", "a.xlsx", "a.pdf"},
         "qirooffice: \"B5\" is not a paper size; use A3, A4, A5, Letter, Legal or Tabloid\n"},
        {{"convert", "--paper", " a4", "a.xlsx", "a.pdf"},
         "qirooffice: \" a4\" is not a paper size; use A3, A4, A5, Letter, Legal or Tabloid\n"},
        {{"convert", "--jobs", "0", "a.xlsx", "a.pdf"}, "qirooffice: --jobs is at least 1\n"},
        {{"convert", "a.xlsx"},
         "qirooffice: give the input and the output (convert IN OUT), or --to FORMAT and the files "
         "and folders to convert\n"},
        {{"convert", "--recursive", "a.xlsx", "a.pdf"},
         "qirooffice: --out-dir and --recursive are for the batch form (--to FORMAT)\n"},
        {{"convert", "a.xlsx", "a.txt"},
         "qirooffice: a.txt does not end in a type qirooffice writes (docx, docq, xlsx, wbkq, csv, "
         "pptx, dekq, lyoq, pdf)\n"},
        {{"convert", "--to", "doc", "a.xlsx"},
         "qirooffice: \"doc\" is not a format qirooffice writes\n"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.back());
        Ran r = run(t, args, fake_app(t), false, false, t.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
    }
    // a.pdf is the output most rows name, so its absence shows that the refusals came before any
    // conversion.
    EXPECT_FALSE(std::filesystem::exists(t.at("a.pdf")));
}

TEST(Program, PreChecksSummariesAndStatuses) {
    TestFolder t;
    auto env = fake_app(t);
    std::string ok = t.file("ok.xlsx"), out = t.file("out/ok.csv");
    // The link leads back to the input under another name, so comparing the two paths as text
    // would not notice that the output is the input.
    std::filesystem::create_symlink(ok, t.at("link.csv"));
    t.folder("dir.csv");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string code;  // of the one report line; "" for ok
        std::string status_text;
        std::string summary;
    };
    // Neither link.csv nor dir.csv is reported as "exists", though both are there: the more
    // telling code wins. A skipped file gives status 1 just as a failed one does, and a missing
    // browser gives 3.
    const Case cases[] = {
        {{"convert", t.at("none.xlsx"), t.at("x.csv")},
         1,
         "missing",
         "failed",
         "0 converted, 1 failed, 0 skipped"},
        {{"convert", ok, t.at("link.csv")},
         1,
         "same-file",
         "failed",
         "0 converted, 1 failed, 0 skipped"},
        {{"convert", ok, t.at("dir.csv")},
         1,
         "output-is-folder",
         "failed",
         "0 converted, 1 failed, 0 skipped"},
        {{"convert", ok, out}, 1, "exists", "skipped", "0 converted, 0 failed, 1 skipped"},
        {{"convert", "--force", ok, out}, 0, "", "ok", "1 converted, 0 failed, 0 skipped"},
        {{"convert", ok, t.at("gone/ok.csv")},
         1,
         "no-folder",
         "failed",
         "0 converted, 1 failed, 0 skipped"},
        {{"convert", t.file("no-browser.xlsx"), t.at("nb.pdf")},
         3,
         "no-browser",
         "failed",
         "0 converted, 1 failed, 0 skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Ran r = run(t, c.args, env);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An assertion that ends the test here, since the checks below index the first line.
        ASSERT_EQ(r.lines.size(), 1u) << r.out;
        EXPECT_EQ(r.lines[0]["status"], c.status_text);
        // An ok line has no "code" member, so value() supplies the "" that the table holds for it.
        EXPECT_EQ(r.lines[0].value("code", ""), c.code);
        EXPECT_EQ(r.err, "qirooffice: " + c.summary + "\n");
    }
    Ran link = run(t, {"convert", ok, t.at("link.csv")}, env);
    EXPECT_EQ(link.lines[0]["error"], "the output is the input; it would be written over");
    Ran gone = run(t, {"convert", ok, t.at("gone/ok.csv")}, env);
    EXPECT_EQ(gone.lines[0]["error"], "the folder " + t.at("gone") + " does not exist");
    // The refusal comes from a check made before the application is started, so no time is
    // counted.
    EXPECT_EQ(gone.lines[0]["ms"], 0);
    Ran exists = run(t, {"convert", ok, out}, env);
    EXPECT_EQ(exists.lines[0]["error"], out + " exists; use --force to replace it");
}

TEST(Program, BatchWarningsRefusalsAndMadeFolders) {
    TestFolder t;
    auto env = fake_app(t);
    std::string in = t.folder("in");
    t.file("in/options.xlsx");
    t.file("in/sub/ok.xlsx");
    t.file("in/r.pdf");
    Ran r = run(t,
                {"convert", "--to", "csv", "--backgrounds", "off", "--paper", "LETTER", "--force",
                 "--recursive", "--out-dir", t.at("out/deep"), "--jobs", "8", in, t.at("none")},
                env);
    // The skipped path alone turns the status to 1, though both conversions succeeded.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "qirooffice: --pages, --paper, --backgrounds and --notes apply to PDF output and were "
        "ignored\nqirooffice: 2 converted, 0 failed, 1 skipped\n");
    // The lines are for the missing path, options.xlsx and sub/ok.xlsx. The r.pdf found in the
    // folder gets no line and is not counted as skipped either.
    ASSERT_EQ(r.lines.size(), 3u);
    // The refused path comes first although it was given last. The other two lines may come in
    // either order, because two workers can run at once.
    EXPECT_EQ(r.lines[0]["code"], "missing");
    EXPECT_EQ(r.lines[0]["out"], nullptr);
    // The folder in/sub is repeated under the output folder, and the levels above it are made as
    // well.
    EXPECT_TRUE(std::filesystem::is_directory(t.at("out/deep/sub")));
    for (const auto& line : r.lines) {
        if (line["in"] != t.at("in/options.xlsx")) continue;
        std::map<std::string, std::string> notes;
        for (const auto& n : line["notes"]) notes[n["kind"]] = n["what"];
        EXPECT_EQ(notes["paper"], "letter");
        EXPECT_EQ(notes["backgrounds"], "off");
        EXPECT_EQ(notes["overwrite"], "yes");
        EXPECT_EQ(notes["sheet"], "none");
    }

    Ran sheet = run(
        t,
        {"convert", "--to", "pdf", "--sheet", "2", "--notes", "--force", t.at("in/options.xlsx")},
        env);
    // Only --sheet is warned about: --notes has a use here, because a PDF is written.
    EXPECT_EQ(sheet.err,
              "qirooffice: --sheet applies to csv output and was ignored\n"
              "qirooffice: 1 converted, 0 failed, 0 skipped\n");
    // A refusal is no PDF output: the PDF options were not used.
    Ran refused = run(t, {"convert", "--to", "pdf", "--notes", t.at("none")}, env);
    // rfind with position 0 can match only at the start, so this checks that the warning is the
    // first text on standard error.
    EXPECT_EQ(refused.err.rfind("qirooffice: --pages, --paper", 0), 0u) << refused.err;
    // Only the absence of the warning matters here, so the outcome of converting q.xlsx is not
    // checked. The --force after the file shows that options may follow paths.
    Ran quiet =
        run(t, {"convert", "--to", "csv", "--sheet", "2", t.file("q.xlsx"), "--force"}, env);
    EXPECT_EQ(quiet.err.find("--sheet applies"), std::string::npos) << quiet.err;

    // An empty folder is not a failure: the status is 0 and no summary with zeros is printed.
    Ran nothing = run(t, {"convert", "--to", "pdf", t.folder("empty")}, env);
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "");
    EXPECT_EQ(nothing.err, "qirooffice: nothing to convert\n");
}

TEST(Program, AMissingApplicationEndsTheRunBeforeAnyConversion) {
    TestFolder t;
    // The folder setting, PATH and HOME all lead to places without the applications, so a copy
    // installed on the machine cannot be found through them.
    std::map<std::string, std::optional<std::string>> env{
        {"QIROOFFICE_APP_DIR", t.folder("empty")}, {"PATH", t.folder("empty")}, {"HOME", t.path()}};
    // The folder of the converter itself is searched too and cannot be turned off by a variable,
    // so the test has no meaning when qirosheet lies there.
    std::string own = std::filesystem::path(QIRO_OFFICE).parent_path() / "qirosheet";
    if (std::filesystem::exists(own)) GTEST_SKIP() << "qirosheet is built beside the converter";
    Ran r = run(
        t, {"convert", "--to", "pdf", t.file("a.docx"), t.file("b.xlsx"), t.at("none.docx")}, env);
    EXPECT_EQ(r.status, 3);
    // Only none.docx gets a line. The two files that do exist get none, because the run ends
    // before their conversion, and the message names just the application a.docx needs.
    ASSERT_EQ(r.lines.size(), 1u);  // the refusal comes first
    EXPECT_EQ(r.err,
              "qirooffice: VadoRedo (vadoredo) was not found, and it converts these files. Install "
              "it, or set QIROOFFICE_APP_DIR to the folder it is in\n");
    EXPECT_FALSE(std::filesystem::exists(t.at("b.pdf")));
}

TEST(Program, AClosedOrBrokenOutputOrAnIgnoredChildSignalChangesNothing) {
    TestFolder t;
    auto env = fake_app(t);
    std::vector<std::string> args{"convert",
                                  "--to",
                                  "csv",
                                  "--jobs",
                                  "2",
                                  t.file("ok.xlsx"),
                                  t.file("only-ok.xlsx"),
                                  t.file("silent.xlsx")};
    // With the report lines lost, the exit status and the summary on standard error are all that
    // can be compared. They have to match the run whose lines are read: ok and only-ok convert,
    // silent fails.
    Ran closed = run(t, args, env, true);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "qirooffice: 2 converted, 1 failed, 0 skipped\n");
    Ran broken = run(t, args, env, false, false, "", true);
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "qirooffice: 2 converted, 1 failed, 0 skipped\n");
    // While SIGCHLD is ignored the system reaps children itself and a wait for them ends in
    // ECHILD. Getting the usual counts shows that the program does not keep the setting it was
    // started with.
    Ran ignored = run(t, args, env, false, true);
    EXPECT_EQ(ignored.status, 1);
    EXPECT_EQ(ignored.lines.size(), 3u);
    EXPECT_EQ(ignored.err, "qirooffice: 2 converted, 1 failed, 0 skipped\n");
}

TEST(Program, TheRealDesktopProgramBesideTheConverter) {
    // The reverse of the skip two tests up: this one needs the real program there.
    // QIROOFFICE_APP_DIR is unset below so that it does not point the search elsewhere.
    std::string own = std::filesystem::path(QIRO_OFFICE).parent_path() / "qirosheet";
    if (!std::filesystem::exists(own))
        GTEST_SKIP() << "qirosheet is not built beside the converter";
    TestFolder t;
    // Without a display the program cannot start; its own line ends the message.
    Ran r = run(t, {"convert", t.file("in.csv", "a,b\n1,2\n"), t.at("out.xlsx")},
                {{"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"QIROOFFICE_APP_DIR", std::nullopt},
                 {"TMPDIR", t.path()}});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 1u) << r.err;
    EXPECT_EQ(r.lines[0]["code"], "no-result");
    // Only a part of the message is looked for, as the words around it come from the desktop
    // program.
    EXPECT_NE(r.lines[0]["error"].get<std::string>().find("cannot open the display"),
              std::string::npos)
        << r.lines[0]["error"];
    EXPECT_FALSE(std::filesystem::exists(t.at("out.xlsx")));
}
