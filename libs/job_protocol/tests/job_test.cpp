/*
 * Checks the job record in both directions: parse_job on good and bad text, job_text on what it
 * writes, and write_job_file on the file it leaves. The refusal cases pin the exact error
 * sentences, so a change of wording in the reader fails here. Several tests feed job_text back
 * into parse_job, which ties the writer and the reader together. The file test works in a
 * temporary directory of its own and, where Python can be run, has a second JSON parser read the
 * result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "job_protocol/job.h"

using namespace job_protocol;
namespace fs = std::filesystem;

namespace {
// Returns the bytes of the file unchanged. A file that cannot be opened gives an empty string,
// which then fails the comparison with the job text.
std::string read(const fs::path& p) {
    std::stringstream text;
    text << std::ifstream(p, std::ios::binary).rdbuf();
    return text.str();
}
}  // namespace

TEST(ReadJob, FullRecordAndDefaults) {
    // The white space after the closing brace is accepted, and so is the unknown member "extra".
    // The last literal is an ordinary one because a raw string would keep "\n" as two characters.
    auto job = parse_job(R"({"version":1,"input":"/in/a.xlsx","output":"/out/a.pdf","from":"xlsx",
        "to":"pdf","overwrite":true,"hidden_window":true,
        "options":{"pages":"1-2","paper":"a4","backgrounds":false,"notes":true,"sheet":null},
        "extra":"ignored"}  )" "\n\t ");
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->input, "/in/a.xlsx");
    EXPECT_EQ(job->from, Format::xlsx);
    EXPECT_EQ(job->to, Format::pdf);
    EXPECT_TRUE(job->overwrite);
    EXPECT_TRUE(job->hidden_window);
    EXPECT_EQ(job->options.pages, "1-2");
    // Compared with false and not just tested, because an empty optional means the job leaves the
    // choice open, while false is an explicit answer.
    EXPECT_EQ(job->options.backgrounds, false);
    EXPECT_TRUE(job->options.notes);
    EXPECT_FALSE(job->options.sheet);

    // Options absent: no pages, no paper, backgrounds left to the document.
    auto bare = parse_job(R"({"version":0,"input":"a.csv","output":"b.xlsx","from":"csv","to":"xlsx"})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->version, 0u);
    EXPECT_FALSE(bare->overwrite);
    EXPECT_FALSE(bare->hidden_window);
    EXPECT_FALSE(bare->options.pages);
    EXPECT_FALSE(bare->options.paper);
    EXPECT_FALSE(bare->options.backgrounds.has_value());
    EXPECT_FALSE(bare->options.notes);
    EXPECT_FALSE(bare->options.sheet);

    // A null option counts as an absent one. This holds for optional fields only: a null version
    // is refused in the next test.
    auto nulls = parse_job(R"({"version":1,"input":"a","output":"b","from":"csv","to":"pdf",
        "options":{"pages":null,"backgrounds":null}})");
    ASSERT_TRUE(nulls) << nulls.error();
    EXPECT_FALSE(nulls->options.backgrounds.has_value());
}

TEST(ReadJob, Refusals) {
    // The four required fields other than version, without braces, so that a case can leave out or
    // spoil one thing and stay valid otherwise.
    const std::string tail = R"("input":"i","output":"o","from":"csv","to":"xlsx")";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"not json", "the job file is not JSON"},
        {"", "the job file is not JSON"},
        {"{" + tail, "the job file is not JSON"},
        {R"({"version":1,)" + tail + "} x", "the job file is not JSON"},
        {R"({"version":1,)" + tail + "}{}", "the job file is not JSON"},
        {R"({"version":1,)" + tail + ",\"input\":\"j\"}", "duplicate field `input`"},
        {R"({"version":1,)" + tail + R"(,"options":{"notes":true,"notes":true}})", "duplicate field `notes`"},
        {R"({"version":1,)" + tail + R"(,"extra":{"a":1,"a":2}})", "duplicate field `a`"},
        {"5", "invalid type: integer `5`, expected struct Job"},
        {R"([1,"i","o","csv","xlsx"])", "invalid type: sequence, expected struct Job"},
        {"{" + tail + "}", "missing field `version`"},
        {R"({"version":1,"output":"o","from":"csv","to":"xlsx"})", "missing field `input`"},
        {R"({"version":1,"input":"i","output":"o","from":"csv"})", "missing field `to`"},
        {R"({"version":-1,)" + tail + "}", "invalid type: integer `-1`, expected u32"},
        {R"({"version":4294967296,)" + tail + "}", "invalid type: integer `4294967296`, expected u32"},
        {R"({"version":1.0,)" + tail + "}", "invalid type: floating point `1.0`, expected u32"},
        {R"({"version":null,)" + tail + "}", "invalid type: null, expected u32"},
        {R"({"version":1,"input":5,"output":"o","from":"csv","to":"csv"})",
         "invalid type: integer `5`, expected a string"},
        {R"({"version":1,)" + tail + R"(,"overwrite":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
        {R"({"version":1,"input":"i","output":"o","from":"CSV","to":"xlsx"})",
         "unknown variant `CSV`, expected one of `docq`, `docx`, `wbkq`, `xlsx`, `csv`, `dekq`, `lyoq`, "
         "`pptx`, `pdf`"},
        {R"({"version":1,"input":"i","output":"o","from":"csv","to":"xlsm"})",
         "unknown variant `xlsm`, expected one of `docq`, `docx`, `wbkq`, `xlsx`, `csv`, `dekq`, `lyoq`, "
         "`pptx`, `pdf`"},
        {R"({"version":1,)" + tail + R"(,"options":{"pages":3}})", "invalid type: integer `3`, expected a string"},
        {R"({"version":1,)" + tail + R"(,"options":{"backgrounds":"on"}})",
         R"(invalid type: string "on", expected a boolean)"},
        {R"({"version":1,)" + tail + R"(,"options":["1-2"]})", "invalid type: sequence, expected struct Options"},
    };
    // The cases also fix some less obvious rules. A duplicate key is refused even inside the
    // ignored "extra" object. 1.0 is not taken as a whole number, and 4294967296 is one more than
    // 32 bits hold. Formats are named by id, so "CSV" and "xlsm" are both unknown.
    for (const auto& c : cases) {
        auto job = parse_job(c.text);
        // error() may be asked for only once the result is known to be a failure, hence ASSERT.
        ASSERT_FALSE(job) << c.text;
        EXPECT_EQ(job.error(), c.error) << c.text;
    }
}

TEST(ReadJob, VersionRefusal) {
    // An empty result means the version is accepted, so these two lines say that 0 and 1 can be
    // read.
    EXPECT_FALSE(job_version_refusal(0));
    EXPECT_FALSE(job_version_refusal(1));
    EXPECT_EQ(job_version_refusal(2), "the job is version 2; this app reads up to 1");
    EXPECT_EQ(job_version_refusal(4294967295u), "the job is version 4294967295; this app reads up to 1");
    // A newer version still reads, so the start check can name it.
    auto job = parse_job(R"({"version":2,"input":"i","output":"o","from":"csv","to":"xlsx"})");
    // parse_job takes version 2 without complaint. The refusal is a separate step that the caller
    // has to make with job_version_refusal.
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->version, 2u);
}

TEST(JobText, CompactInOrderWithNullsAndRoundTrip) {
    // version is not set here, so the 1 in the expected text is the default of Job.
    Job job;
    job.input = "in.xlsx";
    job.output = "out.csv";
    job.from = Format::xlsx;
    job.to = Format::csv;
    job.hidden_window = true;
    job.options.sheet = "Q1";
    // The whole text is compared, which fixes the order of the members, the lack of spaces, and
    // that unset options are written as null and not left out.
    EXPECT_EQ(job_text(job),
              R"({"version":1,"input":"in.xlsx","output":"out.csv","from":"xlsx","to":"csv",)"
              R"("overwrite":false,"hidden_window":true,"options":{"pages":null,"paper":null,)"
              R"("backgrounds":null,"notes":false,"sheet":"Q1"}})");
    // The options that were null above are now set, so the way back covers their values too.
    job.options.backgrounds = true;
    job.options.pages = "1-3,5";
    job.options.paper = "letter";
    auto back = parse_job(job_text(job));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->options.backgrounds, true);
    EXPECT_EQ(back->options.pages, "1-3,5");
    EXPECT_EQ(back->options.paper, "letter");
    EXPECT_EQ(back->options.sheet, "Q1");
    EXPECT_TRUE(back->hidden_window);
}

TEST(JobText, EscapesAndBytesThatAreNotUtf8) {
    struct Case {
        std::string path;
        std::string written;  // inside the quotes
        std::string read;     // what reads back
    } cases[] = {
        {R"(C:\Users\a "b"\x.xlsx)", R"(C:\\Users\\a \"b\"\\x.xlsx)", R"(C:\Users\a "b"\x.xlsx)"},
        {"two\nlines\r\tand\b\f", R"(two\nlines\r\tand\b\f)", "two\nlines\r\tand\b\f"},
        {std::string("nul\0\x01\x1f\x7f", 7), R"(nul\u0000\u0001\u001f)" "\x7f", std::string("nul\0\x01\x1f\x7f", 7)},
        {"Été/表1.csv", "Été/表1.csv", "Été/表1.csv"},
        {"bad\xff.csv", "bad\xef\xbf\xbd.csv", "bad\xef\xbf\xbd.csv"},
    };
    for (const auto& c : cases) {
        Job job;
        job.input = c.path;
        job.from = Format::csv;
        job.to = Format::xlsx;
        std::string text = job_text(job);
        // The search includes both quotes, so a value with anything extra before or after it does
        // not match.
        EXPECT_NE(text.find("\"input\":\"" + c.written + "\""), std::string::npos) << text;
        auto back = parse_job(text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->input, c.read);
    }
}

TEST(JobFile, WritesOnceAndReadsInPython) {
    // The process id keeps test runs at the same time apart. Removing the directory first clears
    // what an earlier run with the same id may have left.
    fs::path dir = fs::temp_directory_path() / ("job-file-test-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Job job;
    job.input = "a \"quoted\" \\ back\nslash.csv";
    job.output = "out.xlsx";
    job.from = Format::csv;
    job.to = Format::xlsx;
    fs::path file = dir / "job.json";
    ASSERT_TRUE(write_job_file(file.string(), job));
    // A new job file is readable and writable by its owner alone. The mask leaves only the nine
    // permission bits to compare.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(file) << "an older and much longer job file than this one will be, by far";
    auto w = write_job_file(file.string(), job);
    ASSERT_TRUE(w) << w.error();
    // The second write must replace what is there: the file equals the job text exactly, with
    // nothing of the old content.
    EXPECT_EQ(read(file), job_text(job));

    // Without a python3 that runs, this part is skipped and the test can still pass.
    if (std::system("python3 -c '' 2>/dev/null") == 0) {
        std::string cmd = "python3 -c 'import json,sys; j=json.load(open(sys.argv[1])); "
                          "sys.stdout.write(j[\"input\"] + \"|\" + str(j[\"options\"][\"backgrounds\"]))' " +
                          file.string();
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        std::string out;
        char buf[256];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        // pclose waits for the child and returns its exit status, so a Python error such as JSON
        // it cannot parse fails here.
        EXPECT_EQ(::pclose(p), 0);
        // The input holds quotes, a backslash and a line break, so the match shows that the
        // escapes mean the same to another parser. None is what Python makes of the null for
        // backgrounds.
        EXPECT_EQ(out, job.input + "|None");
    }

    // The directory "no" was not created. The error is the bare system message, without the path
    // that write_outcome_json puts before it.
    auto missing = write_job_file((dir / "no" / "job.json").string(), job);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    fs::remove_all(dir);
}
