#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "convert/convert_check.h"
#include "convert/sheet_file.h"
#include "fakes.h"
#include "lib/dispatch.h"
#include "pdf/pdf_pages.h"
#include "temp_dir.h"

using namespace host;
using namespace host::testing;

namespace {

Seen call(FakeShell& fs, const std::string& name, const Json& args = Json::object()) {
    Seen seen = dispatch_call(fs, name, args);
    EXPECT_NE(seen.text, "<not handled>");
    return seen;
}

void start_conversion(FakeShell& fs, job_protocol::Job job, std::string result = "/nonexistent/result.json") {
    std::lock_guard lock(fs.convert.mu);
    fs.convert.conversion = Conversion{std::move(job), std::move(result)};
}

job_protocol::Job csv_job(std::string output) {
    job_protocol::Job job;
    job.input = "/in/book.xlsx";
    job.output = std::move(output);
    job.from = job_protocol::Format::xlsx;
    job.to = job_protocol::Format::csv;
    return job;
}

// A PDF of `pages` empty pages, written out with its cross-reference table.
std::string make_pdf(int pages) {
    std::vector<std::string> objects;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

TEST(SheetFile, NamesForOneSheet) {
    struct Case {
        const char* output;
        const char* sheet;
        const char* path;
    } cases[] = {
        {"/out/book.csv", "Q1 / Sales", "/out/book-Q1 _ Sales.csv"},
        {"/out/book.csv", "...", "/out/book-Sheet.csv"},
        {"/out/book.csv", "   ", "/out/book-Sheet.csv"},
        {"/out/book.csv", "", "/out/book-Sheet.csv"},
        {"/out/book.csv", "Été 2024", "/out/book-Été 2024.csv"},
        {"/out/book.csv", "Лист ١٢", "/out/book-Лист ١٢.csv"},
        {"/out/book.csv", "表1", "/out/book-表1.csv"},
        {"/out/book", "Sheet1", "/out/book-Sheet1.csv"},
        {"/out/.csv", "Sheet1", "/out/.csv-Sheet1.csv"},
        {"/out/book.tsv", "Sheet1", "/out/book-Sheet1.tsv"},
        {"/out/my.book.csv", "A", "/out/my.book-A.csv"},
        {"/out/book.", "A", "/out/book-A.csv"},
        {"book.csv", "A", "book-A.csv"},
        {"/out/book.csv", " .x. ", "/out/book-x.csv"},
        {"/out/book.csv", "a:b*c?d\"e<f>g|h", "/out/book-a_b_c_d_e_f_g_h.csv"},
        {"/out/book.csv", "(draft)-v1_final", "/out/book-(draft)-v1_final.csv"},
        {"/out/book.csv", "tab\there", "/out/book-tab_here.csv"},
        {"/out/book.csv", "bad \xff byte", "/out/book-bad _ byte.csv"},
        {"/out/book.csv", "../../etc", "/out/book-_.._etc.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(sheet_file_path(c.output, c.sheet), c.path) << c.sheet;
}

TEST(ConvertCommands, NormalStart) {
    FakeShell fs;
    EXPECT_EQ(call(fs, "convert_job").text, "null");
    for (const char* name : {"convert_finish_pdf"})
        EXPECT_EQ(call(fs, name).text, "this is not a conversion");
    EXPECT_EQ(call(fs, "convert_sheet_file", Json{{"sheet", "A"}}).text, "this is not a conversion");
    EXPECT_EQ(call(fs, "convert_done", Json{{"outcome", {{"ok", true}}}}).text, "this is not a conversion");
    EXPECT_FALSE(fs.app.exit_status);
    EXPECT_TRUE(fs.allowed.paths.empty());
}

TEST(ConvertCommands, JobAnswersTheRecordAndAllowsItsTwoPaths) {
    FakeShell fs;
    auto job = csv_job("/out/book.csv");
    job.hidden_window = true;
    start_conversion(fs, job);
    Seen s = call(fs, "convert_job");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.text,
              R"({"version":1,"input":"/in/book.xlsx","output":"/out/book.csv","from":"xlsx","to":"csv",)"
              R"("overwrite":false,"hidden_window":true,"options":{"pages":null,"paper":null,)"
              R"("backgrounds":null,"notes":false,"sheet":null}})");
    EXPECT_TRUE(is_allowed(fs.allowed, "/in/book.xlsx"));
    EXPECT_TRUE(is_allowed(fs.allowed, "/out/book.csv"));
}

TEST(ConvertCommands, SheetFile) {
    TempDir dir;
    FakeShell fs;
    start_conversion(fs, csv_job(dir.at("book.csv")));
    Seen s = call(fs, "convert_sheet_file", Json{{"sheet", "Q1 / Sales"}});
    ASSERT_TRUE(s.ok) << s.text;
    EXPECT_EQ(Json::parse(s.text), dir.at("book-Q1 _ Sales.csv"));
    EXPECT_TRUE(is_allowed(fs.allowed, dir.at("book-Q1 _ Sales.csv")));

    // An existing file is refused unless the job may overwrite.
    dir.file("book-Sheet1.csv", "old");
    EXPECT_EQ(call(fs, "convert_sheet_file", Json{{"sheet", "Sheet1"}}).text, dir.at("book-Sheet1.csv") + " exists");
    // A file this run answered and wrote is not one that was there before: a
    // second sheet cleaning to the same name gets the path again, and the
    // page asks once more with " (2)", whose file is checked as any other.
    dir.file("book-Q1 _ Sales.csv", "written by this job");
    Seen again = call(fs, "convert_sheet_file", Json{{"sheet", "Q1 ? Sales"}});
    ASSERT_TRUE(again.ok) << again.text;
    EXPECT_EQ(Json::parse(again.text), dir.at("book-Q1 _ Sales.csv"));
    dir.file("book-Q1 _ Sales (2).csv", "old");
    EXPECT_EQ(call(fs, "convert_sheet_file", Json{{"sheet", "Q1 ? Sales (2)"}}).text, dir.at("book-Q1 _ Sales (2).csv") + " exists");
    FakeShell over;
    auto job = csv_job(dir.at("book.csv"));
    job.overwrite = true;
    start_conversion(over, job);
    EXPECT_EQ(Json::parse(call(over, "convert_sheet_file", Json{{"sheet", "Sheet1"}}).text), dir.at("book-Sheet1.csv"));
    EXPECT_EQ(read_file(dir.at("book-Sheet1.csv")), "old");  // nothing deleted or replaced

    for (auto to : {job_protocol::Format::pdf, job_protocol::Format::xlsx}) {
        FakeShell other;
        auto j = csv_job(dir.at("book.csv"));
        j.to = to;
        start_conversion(other, j);
        EXPECT_EQ(call(other, "convert_sheet_file", Json{{"sheet", "A"}}).text, "the job does not write tables");
    }
}

TEST(ConvertCommands, DoneWritesTheResultAndEndsWithTheOutcomeStatus) {
    TempDir dir;
    for (bool ok : {true, false}) {
        FakeShell fs;
        start_conversion(fs, csv_job(dir.at("book.csv")), dir.at("result.json"));
        call(fs, "convert_done", Json{{"outcome", {{"ok", ok}, {"pages", 2}, {"code", ok ? Json() : Json("failed")}}}});
        ASSERT_TRUE(fs.app.exit_status);
        EXPECT_EQ(*fs.app.exit_status, ok ? 0 : 1);
        auto written = job_protocol::parse_outcome(read_file(dir.at("result.json")));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->ok, ok);
        EXPECT_EQ(written->pages, 2u);
    }
    // A result file that cannot be written ends the run at once with status 1,
    // its reason on standard error, instead of waiting for the time limit.
    FakeShell fs;
    start_conversion(fs, csv_job(dir.at("book.csv")), dir.at("missing/result.json"));
    ::testing::internal::CaptureStderr();
    Seen s = call(fs, "convert_done", Json{{"outcome", {{"ok", true}}}});
    std::string said = ::testing::internal::GetCapturedStderr();
    const std::string why = "cannot write the result " + dir.at("missing/result.json") + ": No such file or directory";
    EXPECT_EQ(s.text, why);
    EXPECT_EQ(said, why + "\n");
    ASSERT_TRUE(fs.app.exit_status);
    EXPECT_EQ(*fs.app.exit_status, 1);
}

TEST(ConvertCommands, FinishPdfCountsOrCutsPages) {
    TempDir dir;
    std::string pdf = dir.file("out.pdf", make_pdf(5));
    auto job = csv_job(pdf);
    job.to = job_protocol::Format::pdf;
    {
        FakeShell fs;
        start_conversion(fs, job);
        EXPECT_EQ(call(fs, "convert_finish_pdf").text, "5");
    }
    struct Case {
        const char* pages;
        const char* answer;
    } cases[] = {
        {"9-12", "none of the pages asked for is in the document, which has 5 pages"},
        {"1-x", "\"1-x\" is not a page range; write it like 1-3,5"},
        {"2-3", "2"},
    };
    for (const auto& c : cases) {
        FakeShell fs;
        auto j = job;
        j.options.pages = c.pages;
        start_conversion(fs, j);
        EXPECT_EQ(call(fs, "convert_finish_pdf").text, c.answer) << c.pages;
    }
    auto left = count_pdf_pages(pdf);
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(left));
    EXPECT_EQ(std::get<std::uint32_t>(left), 2u);  // the two-page file stays

    FakeShell fs;
    job.output = dir.file("broken.pdf", "not a pdf");
    start_conversion(fs, job);
    EXPECT_EQ(call(fs, "convert_finish_pdf").text.rfind("cannot read the PDF to count its pages: ", 0), 0u);
}

TEST(ConvertCheck, FindsTheTwoArgumentsAnywhere) {
    using V = std::vector<std::string>;
    auto found = find_job_args(V{"--result", "r.json", "x.xlsx", "--convert", "j.json"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, "j.json");
    EXPECT_EQ(found->second, "r.json");
    EXPECT_FALSE(find_job_args(V{"--convert", "j.json"}));
    EXPECT_FALSE(find_job_args(V{"--result", "r.json", "--convert"}));
    EXPECT_FALSE(find_job_args(V{"book.xlsx"}));
}

TEST(ConvertCheck, RefusalsWriteTheOutcomeAndEndWithStatusOne) {
    TempDir dir;
    dir.file("exists.xlsx", "x");
    struct Case {
        std::string job;  // file text; empty: no job file
        bool browser;
        const char* code;  // null: passes
        std::string error;
    } cases[] = {
        {"", true, "job", "cannot read the job " + dir.at("job.json") + ": No such file or directory"},
        {"{", true, "job", "the job " + dir.at("job.json") + " is not valid: the job file is not JSON"},
        {R"({"version":1,"input":"a","output":"b"})", true, "job", "the job " + dir.at("job.json") + " is not valid: missing field `from`"},
        {R"({"version":2,"input":"a.csv","output":"b.xlsx","from":"csv","to":"xlsx"})", true, "job", "the job is version 2; this app reads up to 1"},
        {R"({"version":1,"input":"a.docx","output":"b.pdf","from":"docx","to":"pdf"})", true, "job", "QiroSheet does not convert docx to pdf"},
        {R"({"version":1,"input":"a.xlsx","output":"b.pptx","from":"xlsx","to":"pptx"})", true, "job", "QiroSheet does not convert xlsx to pptx"},
        {R"({"version":1,"input":"a.csv","output":"b.csv","from":"csv","to":"csv"})", true, "job", "QiroSheet does not convert csv to csv"},
        {R"({"version":1,"input":"a.xlsx","output":"b.xlsx","from":"xlsx","to":"xlsx"})", true, "job", "QiroSheet does not convert xlsx to xlsx"},
        {R"({"version":0,"input":"a.wbkq","output":"b.wbkq","from":"wbkq","to":"wbkq"})", true, "job", "QiroSheet does not convert wbkq to wbkq"},
        {R"({"version":0,"input":"a.xlsx","output":")" + dir.at("new.wbkq") + R"(","from":"xlsx","to":"wbkq"})", true, nullptr, ""},
        {R"({"version":1,"input":"a.csv","output":")" + dir.at("exists.xlsx") + R"(","from":"csv","to":"xlsx"})", true, "exists",
         dir.at("exists.xlsx") + " exists"},
        {R"({"version":1,"input":"a.csv","output":")" + dir.at("exists.xlsx") + R"(","from":"csv","to":"xlsx","overwrite":true})", true,
         nullptr, ""},
        {R"({"version":1,"input":"a.xlsx","output":")" + dir.at("new.pdf") + R"(","from":"xlsx","to":"pdf"})", false, "no-browser",
         "QiroSheet makes a PDF with Chromium, Google Chrome or Microsoft Edge, and none is installed. Install one of them (on Linux, "
         "the chromium package) and try again"},
        {R"({"version":1,"input":"a.xlsx","output":")" + dir.at("new.pdf") + R"(","from":"xlsx","to":"pdf"})", true, nullptr, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir.at("job.json"));
        std::filesystem::remove(dir.at("result.json"));
        if (!c.job.empty()) dir.file("job.json", c.job);
        std::optional<int> status;
        JobEnvironment env{[](const std::string& p) { return std::filesystem::exists(p); },
                           [&] { return c.browser; }, {}};
        auto conv = convert_job_check({"--convert", dir.at("job.json"), "--result", dir.at("result.json")}, env,
                                      [&](int s) { status = s; });
        if (!c.code) {
            EXPECT_TRUE(conv) << c.job;
            EXPECT_FALSE(status) << c.job;
            EXPECT_FALSE(std::filesystem::exists(dir.at("result.json"))) << c.job;
            EXPECT_TRUE(in_conversion());
            continue;
        }
        EXPECT_FALSE(conv) << c.job;
        EXPECT_EQ(status, 1) << c.job;
        auto outcome = job_protocol::parse_outcome(read_file(dir.at("result.json")));
        ASSERT_TRUE(outcome) << c.job;
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(outcome->code, c.code) << c.job;
        EXPECT_EQ(outcome->error, c.error) << c.job;
    }
}

// A job file is small and plain: /dev/zero, a FIFO nobody writes, a folder
// or a file past 1 MiB is refused at once with the job's code, never read
// without end or waited on.
TEST(ConvertCheck, AJobFileThatIsNoPlainSmallFileIsRefused) {
    TempDir dir;
    const std::string job = R"({"version":1,"input":"a.csv","output":")" + dir.at("new.xlsx") +
                            R"(","from":"csv","to":"xlsx"})";
    dir.file("fits.json", job + std::string(kJobFileLimit - job.size(), ' '));
    dir.file("over.json", job + std::string(kJobFileLimit - job.size() + 1, ' '));
    ASSERT_EQ(::mkfifo(dir.at("fifo.json").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.at("folder.json"));
    struct Case {
        std::string path;
        std::string error;  // empty: accepted
    } cases[] = {
        {dir.at("fits.json"), ""},
        {dir.at("over.json"), "it is larger than 1 MiB, more than any job"},
        {"/dev/zero", "it is not a regular file"},
        {dir.at("fifo.json"), "it is not a regular file"},
        {dir.at("folder.json"), "it is not a regular file"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir.at("result.json"));
        std::optional<int> status;
        JobEnvironment env{[](const std::string& p) { return std::filesystem::exists(p); }, [] { return true; }, {}};
        auto conv = convert_job_check({"--convert", c.path, "--result", dir.at("result.json")}, env,
                                      [&](int s) { status = s; });
        if (c.error.empty()) {
            EXPECT_TRUE(conv) << c.path;
            continue;
        }
        EXPECT_FALSE(conv) << c.path;
        EXPECT_EQ(status, 1) << c.path;
        auto outcome = job_protocol::parse_outcome(read_file(dir.at("result.json")));
        ASSERT_TRUE(outcome) << c.path;
        EXPECT_EQ(outcome->code, "job");
        EXPECT_EQ(outcome->error, "cannot read the job " + c.path + ": " + c.error);
    }
}

// A job of several tables that fails part way leaves none of the tables it
// wrote; a file it was answered but had not written yet stays as it was, and
// a job that succeeds keeps them all.
TEST(ConvertCommands, AFailedJobRemovesTheTablesItWrote) {
    TempDir dir;
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "succeeded" : "failed");
        for (const char* n : {"book-A.csv", "book-B.csv", "book-C.csv"}) std::filesystem::remove(dir.at(n));
        dir.file("book-C.csv", "the user's own table");
        FakeShell fs;
        auto job = csv_job(dir.at("book.csv"));
        job.overwrite = true;
        start_conversion(fs, job, dir.at("result.json"));
        std::vector<std::string> paths;
        for (const char* sheet : {"A", "B", "C"}) {
            Seen s = call(fs, "convert_sheet_file", Json{{"sheet", sheet}});
            ASSERT_TRUE(s.ok) << s.text;
            paths.push_back(Json::parse(s.text).get<std::string>());
        }
        // A and B written (each write replaces the file whole), C not yet.
        for (int i = 0; i < 2; ++i) {
            Seen w = call(fs, "write_text", Json{{"path", paths[i]}, {"text", "x,y\n"}});
            ASSERT_TRUE(w.ok) << w.text;
        }
        call(fs, "convert_done", Json{{"outcome", {{"ok", ok}, {"code", ok ? Json() : Json("export")}}}});
        EXPECT_EQ(std::filesystem::exists(paths[0]), ok);
        EXPECT_EQ(std::filesystem::exists(paths[1]), ok);
        EXPECT_EQ(read_file(paths[2]), "the user's own table");
    }
}

TEST(ConvertCheck, ABrowserSettingNamingNothingIsSaidBeforeTheSearch) {
    job_protocol::Job job;
    job.input = "a.xlsx";
    job.output = "/nonexistent/b.pdf";
    job.from = job_protocol::Format::xlsx;
    job.to = job_protocol::Format::pdf;
    bool searched = false;
    JobEnvironment env{[](const std::string&) { return false; }, [&] { searched = true; return true; },
                       [] { return std::optional<std::string>("RIZEVADI_VURUZIV names nothing"); }};
    auto refused = refuse_job(job, env);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, "no-browser");
    EXPECT_EQ(refused->error, "RIZEVADI_VURUZIV names nothing");
    EXPECT_FALSE(searched);
    job.to = job_protocol::Format::csv;
    EXPECT_FALSE(refuse_job(job, env)) << "only a PDF needs the browser";
}

TEST(ConvertCheck, ReadsTheJobFileTheConverterWrites) {
    TempDir dir;
    job_protocol::Job job;
    job.input = "in \"quoted\" \\ back\\slash\nnext line.csv";
    job.output = dir.at("out \"q\" \\ b\nc.xlsx");
    job.from = job_protocol::Format::csv;
    job.to = job_protocol::Format::xlsx;
    job.hidden_window = true;
    job.options.backgrounds = false;
    ASSERT_TRUE(job_protocol::write_job_file(dir.at("job.json"), job));
    JobEnvironment env{[](const std::string& p) { return std::filesystem::exists(p); }, [] { return true; }, {}};
    std::optional<int> status;
    auto conv = convert_job_check({"--convert", dir.at("job.json"), "--result", dir.at("result.json")}, env,
                                  [&](int s) { status = s; });
    ASSERT_TRUE(conv);
    EXPECT_FALSE(status);
    EXPECT_EQ(conv->job.input, job.input);
    EXPECT_EQ(conv->job.output, job.output);
    EXPECT_TRUE(conv->job.hidden_window);
    EXPECT_EQ(conv->job.options.backgrounds, false);
}

TEST(ConvertCheck, AJobPathThatIsNotUtf8StillGetsItsRefusal) {
    // The refusal names the path; its bad byte must not stop the result.
    TempDir dir;
    std::optional<int> status;
    JobEnvironment env{[](const std::string&) { return false; }, [] { return true; }, {}};
    auto conv = convert_job_check({"--convert", dir.at("job\xff.json"), "--result", dir.at("result.json")}, env,
                                  [&](int s) { status = s; });
    EXPECT_FALSE(conv);
    EXPECT_EQ(status, 1);
    auto outcome = job_protocol::parse_outcome(read_file(dir.at("result.json")));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, "job");
    EXPECT_EQ(outcome->error, "cannot read the job " + dir.at("job\xef\xbf\xbd.json") + ": No such file or directory");
}
