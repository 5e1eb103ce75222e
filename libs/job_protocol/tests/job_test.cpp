#include <gtest/gtest.h>

#include "job_protocol/job.h"

using namespace job_protocol;

TEST(ReadJob, FullRecordAndDefaults) {
    auto job = parse_job(R"({"version":1,"input":"/in/a.xlsx","output":"/out/a.pdf","from":"xlsx",
        "to":"pdf","overwrite":true,"hidden_window":true,
        "options":{"pages":"1-2","paper":"a4","backgrounds":true,"notes":false,"sheet":null},
        "extra":"ignored"})");
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->input, "/in/a.xlsx");
    EXPECT_EQ(job->to, "pdf");
    EXPECT_TRUE(job->overwrite);
    EXPECT_TRUE(job->hidden_window);
    EXPECT_EQ(job->options.pages, "1-2");
    EXPECT_FALSE(job->options.sheet);

    auto bare = parse_job(R"({"input":"a.csv","output":"b.xlsx","from":"csv","to":"xlsx"})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->version, 1u);
    EXPECT_FALSE(bare->overwrite);
    EXPECT_FALSE(bare->hidden_window);
    EXPECT_FALSE(bare->options.pages);
}

TEST(ReadJob, ArrayOfMembersInDeclaredOrder) {
    auto job = parse_job(R"([2,"a.xlsx","a.csv","xlsx","csv",false,true])");
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->version, 2u);
    EXPECT_EQ(job->output, "a.csv");
    EXPECT_TRUE(job->hidden_window);
}

TEST(ReadJob, RepeatedKeyKeepsLastValue) {
    auto job = parse_job(R"({"input":"a","input":"b","output":"c","from":"csv","to":"csv"})");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->input, "b");
}

TEST(ReadJob, Refusals) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"not json", "the job file is not JSON"},
        {"5", "invalid type: integer `5`, expected struct Job"},
        {R"({"output":"o","from":"csv","to":"csv"})", "missing field `input`"},
        {R"({"input":5,"output":"o","from":"csv","to":"csv"})",
         "invalid type: integer `5`, expected a string"},
        {R"({"input":"i","output":"o","from":"csv","to":"csv","overwrite":"yes"})",
         R"(invalid type: string "yes", expected a boolean)"},
        {R"({"version":-1,"input":"i","output":"o","from":"csv","to":"csv"})",
         "invalid type: integer `-1`, expected u32"},
        {R"({"input":"i","output":"o","from":"csv","to":"csv","options":{"pages":3}})",
         "invalid type: integer `3`, expected a string"},
    };
    for (const auto& c : cases) {
        auto job = parse_job(c.text);
        ASSERT_FALSE(job) << c.text;
        EXPECT_EQ(job.error(), c.error) << c.text;
    }
}

TEST(JobToJson, MembersInDeclaredOrderAndRoundTrip) {
    Job job;
    job.input = "in.xlsx";
    job.output = "out.csv";
    job.from = "xlsx";
    job.to = "csv";
    job.options.sheet = "Q1";
    auto j = job_to_json(job);
    EXPECT_EQ(j.dump(),
              R"({"version":1,"input":"in.xlsx","output":"out.csv","from":"xlsx","to":"csv",)"
              R"("overwrite":false,"hidden_window":false,"options":{"pages":null,"paper":null,)"
              R"("backgrounds":false,"notes":false,"sheet":"Q1"}})");
    auto back = read_job(j);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->options.sheet, "Q1");
}

TEST(FormatIds, KnownAndUnknown) {
    EXPECT_TRUE(is_format_id("wbkq"));
    EXPECT_TRUE(is_format_id("pdf"));
    EXPECT_FALSE(is_format_id("PDF"));
    EXPECT_FALSE(is_format_id("xls"));
}
