// The desktop program built beside these tests, started as the converter
// starts it. Skipped where it is not built.
#include <gtest/gtest.h>

#include <cstdlib>

#include "find_app.h"
#include "run_job.h"
#include "test_folder.h"

using namespace converter;
using converter::testing::TestFolder;

namespace {
// Looks only beside the tests: `env` answers every lookup with nothing, so neither PATH nor
// QIROOFFICE_APP_DIR can lead to an installed copy. None means it is not built, and the tests then
// skip.
std::optional<std::string> built_sheet() {
    AppSearch beside;
    beside.env = [](const char*) { return std::optional<std::string>(); };
    beside.own_folder = system_app_search().own_folder;
    return find_app(Family::qirosheet, beside);
}

// Sets a variable for one scope, or unsets it.
class EnvFor {
  public:
    EnvFor(const char* name, const char* value) : name_(name) {
        // The old value is copied at once, because setenv may invalidate the pointer getenv gave.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvFor() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    // Only the pointer is kept, so the name has to outlive the object; the string literals used
    // below do.
    const char* name_;
    std::optional<std::string> old_;
};
}  // namespace

TEST(RealApp, WithoutADisplayTheProgramsOwnLineEndsTheMessage) {
    auto app = built_sheet();
    if (!app) GTEST_SKIP() << "qirosheet is not built beside the tests";
    TestFolder t;
    Job job;
    job.input = t.file("in.csv", "a,b\n1,2\n");
    job.output = t.at("out.xlsx");
    job.from = job_protocol::Format::csv;
    job.to = job_protocol::Format::xlsx;
    // These last to the end of the test, so the started program inherits them. They are declared
    // after the test folder and so are undone before it is destroyed.
    EnvFor display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
        tmp("TMPDIR", t.path().c_str());
    Outcome o = run_in_work_folder(*app, job, true, 60);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.code, "no-result");
    // The converter's own words come first, then the last line the program wrote to standard
    // error.
    const std::string head =
        "qirosheet ended with status 101 and gave no result: error while running QiroSheet: ";
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->rfind(head, 0), 0u) << *o.error;
    EXPECT_NE(o.error->find("cannot open the display"), std::string::npos) << *o.error;
    EXPECT_FALSE(std::filesystem::exists(job.output));
}

TEST(RealApp, ARefusedJobIsTheProgramsOwnOutcome) {
    auto app = built_sheet();
    if (!app) GTEST_SKIP() << "qirosheet is not built beside the tests";
    TestFolder t;
    Job job;
    job.input = t.file("in.docx");
    job.output = t.at("out.pdf");
    job.from = job_protocol::Format::docx;
    job.to = job_protocol::Format::pdf;
    EnvFor display("DISPLAY", nullptr), tmp("TMPDIR", t.path().c_str());
    Outcome o = run_in_work_folder(*app, job, true, 60);
    EXPECT_FALSE(o.ok);
    // With DISPLAY unset the result is still "job" and not "no-result", so the program turns down
    // a docx before a missing display can stop it.
    EXPECT_EQ(o.code, "job");
    EXPECT_FALSE(o.pages);
}
