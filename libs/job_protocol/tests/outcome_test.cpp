/*
 * Checks how the outcome of a job is read, written and kept on disk. The first tests work on text
 * alone: what parse_outcome accepts, the exact sentences it refuses with, and the order in which
 * the members are written back. The later ones use real files in temporary directories, to show
 * which files read_result_file takes and that write_outcome_json either replaces the old result or
 * leaves it whole. The file tests rely on POSIX calls for pipes, modes and limits.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "job_protocol/outcome.h"

using namespace job_protocol;
namespace fs = std::filesystem;

TEST(ReadOutcome, AcceptsPageRecordAndWritesItBackInOrder) {
    // The members come in another order than they are written in, since reading goes by name and
    // writing has one fixed order.
    auto o = parse_outcome(
        R"({"notes":[{"kind":"loss","what":"charts"}],"ok":true,"pages":3,"outputs":["a.csv"]})");
    ASSERT_TRUE(o) << o.error();
    EXPECT_TRUE(o->ok);
    EXPECT_EQ(o->pages, 3u);
    // The size is asserted first, because notes[0] on an empty vector is undefined.
    ASSERT_EQ(o->notes.size(), 1u);
    EXPECT_EQ(o->notes[0].what, "charts");
    EXPECT_EQ(outcome_to_json(o.value()).dump(),
              R"({"ok":true,"pages":3,"notes":[{"kind":"loss","what":"charts"}],)"
              R"("error":null,"code":null,"outputs":["a.csv"]})");
}

TEST(ReadOutcome, OkAloneAndNullsMeanNone) {
    // Only ok is required. The two texts must give the same Outcome, so a writer may leave a
    // member out or write null.
    for (const char* text : {R"({"ok":true})",
                             R"({"ok":true,"pages":null,"notes":null,"error":null,"code":null,"outputs":null})"}) {
        auto o = parse_outcome(text);
        ASSERT_TRUE(o) << o.error();
        EXPECT_TRUE(o->ok);
        EXPECT_FALSE(o->pages.has_value());
        EXPECT_TRUE(o->notes.empty());
        EXPECT_FALSE(o->error);
        EXPECT_FALSE(o->code);
        EXPECT_TRUE(o->outputs.empty());
    }
}

TEST(ReadOutcome, Refusals) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({})", "missing field `ok`"},
        {R"({"ok":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"ok":false,"notes":{}})", "invalid type: map, expected a sequence"},
        {R"({"ok":false,"notes":[{"kind":"x"}]})", "missing field `what`"},
        {R"({"ok":false,"notes":[["lost","x"]]})", "invalid type: sequence, expected struct Note"},
        {R"({"ok":false,"outputs":[1]})", "invalid type: integer `1`, expected a string"},
        {R"({"ok":true,"pages":-1})", "invalid type: integer `-1`, expected u32"},
        {R"({"ok":true,"pages":4294967296})", "invalid type: integer `4294967296`, expected u32"},
        {R"("ok")", R"(invalid type: string "ok", expected struct Outcome)"},
        {R"([true])", "invalid type: sequence, expected struct Outcome"},
        {R"({"ok":true} trailing)", "the result file is not JSON"},
        {R"({"ok":true}{"ok":true})", "the result file is not JSON"},
        {"", "the result file is not JSON"},
        {R"({"ok":true,"ok":false})", "duplicate field `ok`"},
        {R"({"ok":true,"notes":[{"kind":"a","what":"b","what":"c"}]})", "duplicate field `what`"},
    };
    // An array is refused here both as the outcome and as a note, because parse_outcome asks for
    // objects all the way down. Anything but white space after the first value makes the text not
    // JSON, even a second complete record.
    for (const auto& c : cases) {
        auto o = parse_outcome(c.text);
        ASSERT_FALSE(o) << c.text;
        EXPECT_EQ(o.error(), c.error) << c.text;
    }
}

TEST(ReadOutcome, ThePageArgumentMayComeAsItsMembersInOrder) {
    // The bridge's record form, which result files do not take.
    auto o = read_outcome(Json::parse(R"([false,null,[],"it failed","export"])"));
    // The array stops after code, the fifth member, so the missing outputs at its end is no error.
    ASSERT_TRUE(o) << o.error();
    EXPECT_FALSE(o->ok);
    EXPECT_EQ(o->code, "export");
}

TEST(OutcomeText, WrittenInOrderWithNullsAndEscapes) {
    Outcome three;
    three.ok = true;
    three.pages = 3;
    three.notes = {{"lost", "a \"quoted\" chart\nbelow"}, {"kept", "Été"}};
    EXPECT_EQ(outcome_text(three),
              R"({"ok":true,"pages":3,"notes":[{"kind":"lost","what":"a \"quoted\" chart\nbelow"},)"
              R"({"kind":"kept","what":"Été"}],"error":null,"code":null,"outputs":[]})");
    // Reading the text back shows that the escaped quotes and the line break return to the same
    // characters.
    auto back = parse_outcome(outcome_text(three));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->notes[0].what, "a \"quoted\" chart\nbelow");

    // A refusal has no pages: null, not 0.
    EXPECT_EQ(outcome_text(failed_outcome("cannot read the job j\xff.json: No such file or directory", "job")),
              R"({"ok":false,"pages":null,"notes":[],"error":"cannot read the job j)" "\xef\xbf\xbd"
              R"(.json: No such file or directory","code":"job","outputs":[]})");
}

TEST(ReadResultFile, ReadsOneFileUpTo64MiB) {
    fs::path dir = fs::temp_directory_path() / ("result-read-test-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "result.json";

    auto missing = read_result_file(file.string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");

    // White space may fill the file up to the limit, and not a byte past it.
    std::string at_limit = R"({"ok":true,"pages":2})";
    // Padding with spaces keeps the text valid JSON while the file reaches the limit exactly. The
    // reader then asks for one more byte, gets the end of the file and accepts it.
    at_limit.resize(kResultFileLimit, ' ');
    // The temporary stream is closed at the end of the statement, so all bytes are in the file
    // before it is read.
    std::ofstream(file, std::ios::binary) << at_limit;
    auto whole = read_result_file(file.string());
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->pages, 2u);
    // With one byte more, that last read returns 1 and the text passes the limit, even though the
    // byte is only a space.
    std::ofstream(file, std::ios::binary | std::ios::app) << " ";
    auto over = read_result_file(file.string());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "the result file is longer than 64 MiB");

    // A pipe at the path has no writer once the application has ended.
    fs::remove(file);
    // Opening a pipe to read waits for a writer unless O_NONBLOCK is given. Without that flag the
    // next line would hang instead of failing.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(read_result_file(file.string()));
    fs::remove(file);
    fs::create_directory(file);
    // A directory can be opened read-only, so it is the check for a regular file that refuses it.
    EXPECT_FALSE(read_result_file(file.string()));
    fs::remove_all(dir);
}

TEST(WriteOutcome, ReplacesTheFileAndLeavesNoTemporary) {
    fs::path dir = fs::temp_directory_path() / ("outcome-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "result.json";
    std::ofstream(file) << "old";
    auto w = write_outcome_json(file.string(), failed_outcome("the job file is not JSON", "job"));
    ASSERT_TRUE(w) << w.error();
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    auto back = parse_outcome(text.str());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->ok);
    EXPECT_EQ(back->code, "job");
    // One entry is the result itself. A temporary file left behind would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(WriteOutcome, FailureNamesThePath) {
    auto w = write_outcome_json("/nonexistent-dir/result.json", Outcome{});
    ASSERT_FALSE(w);
    // The message joins the path asked for and the reason of the system, so both parts are pinned
    // here.
    EXPECT_EQ(w.error(), "cannot write the result /nonexistent-dir/result.json: No such file or directory");
}

TEST(WriteOutcome, KeepsTheModeFollowsALinkAndLeavesTheOldFileOnFailure) {
    fs::path dir = fs::temp_directory_path() / ("outcome-link-test-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto read = [](const fs::path& p) {
        std::stringstream text;
        text << std::ifstream(p).rdbuf();
        return text.str();
    };
    fs::path real = dir / "real.json";
    fs::path link = dir / "result.json";
    std::ofstream(real) << "old";
    ::chmod(real.c_str(), 0600);
    // The target is relative and is resolved from the directory of the link, not from the working
    // directory of the test.
    fs::create_symlink("real.json", link);

    auto w = write_outcome_json(link.string(), failed_outcome("the job file is not JSON", "job"));
    ASSERT_TRUE(w) << w.error();
    EXPECT_TRUE(fs::is_symlink(link));
    // Read through the real name, which shows that the new content went to the target while the
    // link stayed a link.
    EXPECT_TRUE(parse_outcome(read(real)));
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A write cut short (here by a file size limit, which holds even for
    // root) leaves the last result whole and nothing beside it.
    std::string before = read(real);
    struct rlimit old_limit;
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with "File too large",
    // which is the error this test needs.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered, so it can be raised again without privileges. Eight bytes
    // are fewer than any outcome text, which has the longer {"ok":false or {"ok":true at its
    // start.
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto cut = write_outcome_json(link.string(), failed_outcome("a much longer sentence", "job"));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // Limit and handler are restored before the first assertion, because ASSERT returns at once
    // and would leave them in force for the rest of the process.
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), "cannot write the result " + link.string() + ": File too large");
    EXPECT_EQ(read(real), before);
    // The two entries are the link and its target. A third would be a temporary file that the
    // failed write left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    fs::remove_all(dir);
}
