#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "job_protocol/outcome.h"

using namespace job_protocol;
namespace fs = std::filesystem;

TEST(ReadOutcome, AcceptsPageRecordAndWritesItBackInOrder) {
    auto o = parse_outcome(
        R"({"notes":[{"kind":"loss","what":"charts"}],"ok":true,"pages":3,"outputs":["a.csv"]})");
    ASSERT_TRUE(o) << o.error();
    EXPECT_TRUE(o->ok);
    EXPECT_EQ(o->pages, 3u);
    ASSERT_EQ(o->notes.size(), 1u);
    EXPECT_EQ(o->notes[0].what, "charts");
    EXPECT_EQ(outcome_to_json(o.value()).dump(),
              R"({"ok":true,"pages":3,"notes":[{"kind":"loss","what":"charts"}],)"
              R"("error":null,"code":null,"outputs":["a.csv"]})");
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
        {R"({"ok":false,"outputs":[1]})", "invalid type: integer `1`, expected a string"},
        {R"("ok")", R"(invalid type: string "ok", expected struct Outcome)"},
    };
    for (const auto& c : cases) {
        auto o = parse_outcome(c.text);
        ASSERT_FALSE(o) << c.text;
        EXPECT_EQ(o.error(), c.error) << c.text;
    }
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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(WriteOutcome, FailureNamesThePath) {
    auto w = write_outcome_json("/nonexistent-dir/result.json", Outcome{});
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "cannot write the result /nonexistent-dir/result.json: No such file or directory");
}
