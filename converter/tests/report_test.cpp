/*
 * Checks the way from an application's outcome to a printed report line. outcome_status turns an
 * Outcome into a FileReport, report_line joins that with the paths, formats and time into a JSON
 * object, report_text makes the object one line of text, and print_report_line writes it to a
 * stream under a mutex. The expected lines are compared byte for byte, so a change in member order
 * or escaping shows up here. The last test also uses threads, pipes and the SIGPIPE setting of the
 * whole process, which it puts back at its end.
 */
#include "report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

using namespace converter;
using job_protocol::Outcome;

namespace {
// The two notes are the same for every outcome, so each case can also check that notes come
// through whatever the status.
Outcome outcome(bool ok, std::optional<std::string> code, std::optional<std::string> error,
                std::optional<std::uint32_t> pages, std::vector<std::string> outputs) {
    Outcome o;
    o.ok = ok;
    o.code = std::move(code);
    o.error = std::move(error);
    o.pages = pages;
    o.outputs = std::move(outputs);
    o.notes = {{"lost", "charts"}, {"kept", "names"}};
    return o;
}
}  // namespace

TEST(OutcomeStatus, OkAndFailedTakeTheirOwnMembers) {
    // An ok outcome drops a code and error it carries, as the row with "exists" shows. A failed
    // one drops its pages and outputs, as the row with 4 pages shows, and gets the code "failed"
    // when it brings none.
    struct Case {
        Outcome in;
        FileStatus status;
        std::optional<std::string> code, error;
        std::optional<std::uint32_t> pages;
        std::vector<std::string> outputs;
    } cases[] = {
        {outcome(true, {}, {}, 2, {"a-1.csv", "a-2.csv"}),
         FileStatus::ok,
         {},
         {},
         2,
         {"a-1.csv", "a-2.csv"}},
        {outcome(true, "exists", "ignored", 3, {}), FileStatus::ok, {}, {}, 3, {}},
        {outcome(true, {}, {}, {}, {}), FileStatus::ok, {}, {}, {}, {}},
        {outcome(false, {}, "it broke", {}, {}), FileStatus::failed, "failed", "it broke", {}, {}},
        {outcome(false, "unreadable", {}, {}, {}), FileStatus::failed, "unreadable", {}, {}, {}},
        {outcome(false, "export", "no room", 4, {"x.csv"}),
         FileStatus::failed,
         "export",
         "no room",
         {},
         {}},
    };
    for (const auto& c : cases) {
        FileReport r = outcome_status(c.in);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.pages, c.pages);
        EXPECT_EQ(r.outputs, c.outputs);
        ASSERT_EQ(r.notes.size(), 2u);
        EXPECT_EQ(r.notes[0].what, "charts");
        EXPECT_EQ(r.notes[1].kind, "kept");
    }
}

TEST(ReportLine, MembersInByteOrderAndCompact) {
    // Code, error and outputs are left out of the line when they are unset or empty, but notes are
    // written even as an empty list.
    FileReport pdf;
    pdf.status = FileStatus::ok;
    pdf.pages = 3;
    EXPECT_EQ(report_text(report_line("C:\\in\\a.docx", "C:\\out\\a.pdf", Format::docx, Format::pdf,
                                      pdf, 1834)),
              R"({"from":"docx","in":"C:\\in\\a.docx","ms":1834,"notes":[],"out":"C:\\out\\a.pdf",)"
              R"("pages":3,"status":"ok","to":"pdf"})");

    FileReport exists;
    exists.status = FileStatus::skipped;
    exists.code = "exists";
    exists.error = "out.pdf exists; use --force to replace it";
    EXPECT_EQ(
        report_text(report_line("in.xlsx", "out.pdf", Format::xlsx, Format::pdf, exists, 0)),
        R"({"code":"exists","error":"out.pdf exists; use --force to replace it","from":"xlsx",)"
        R"("in":"in.xlsx","ms":0,"notes":[],"out":"out.pdf","status":"skipped","to":"pdf"})");

    // Paths and formats behave differently from the optional members: without a value they are
    // written as null and not left out, so a reader finds these keys in refused lines too.
    FileReport refused;
    refused.status = FileStatus::skipped;
    refused.code = "unknown-type";
    EXPECT_EQ(
        report_text(report_line("a.txt", std::nullopt, std::nullopt, std::nullopt, refused, 0)),
        R"({"code":"unknown-type","from":null,"in":"a.txt","ms":0,"notes":[],"out":null,)"
        R"("status":"skipped","to":null})");

    FileReport csv;
    csv.status = FileStatus::ok;
    csv.pages = 2;
    csv.outputs = {"b-Q1.csv", "b-Q2.csv"};
    // The line break and the control character have to come out escaped, or the report would no
    // longer be one line; the accented letters stay as plain UTF-8.
    csv.notes = {{"lost", "a \"chart\"\nand\tmore\x01"}, {"kept", "Été"}};
    EXPECT_EQ(
        report_text(report_line("b.xlsx", "b.csv", Format::xlsx, Format::csv, csv, 12)),
        R"({"from":"xlsx","in":"b.xlsx","ms":12,"notes":[{"kind":"lost","what":"a \"chart\"\nand\tmore\u0001"},)"
        R"({"kind":"kept","what":"Été"}],"out":"b.csv","outputs":["b-Q1.csv","b-Q2.csv"],"pages":2,)"
        R"("status":"ok","to":"csv"})");
}

TEST(ReportLine, PathsThatAreNotUtf8) {
    FileReport r;
    r.status = FileStatus::failed;
    r.code = "no-result";
    // The byte 0xff cannot occur in UTF-8. Each one is replaced by U+FFFD, which is the three
    // bytes EF BF BD.
    auto line = report_line("bad\xff.xlsx", "bad\xff.csv", Format::xlsx, Format::csv, r, 5);
    std::string text = report_text(line);
    EXPECT_EQ(line["in"], "bad\xEF\xBF\xBD.xlsx");
    EXPECT_EQ(line["out"], "bad\xEF\xBF\xBD.csv");
    EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded());
    // By default dump() throws on text that is not UTF-8, so this would fail if only report_text
    // did the replacing.
    EXPECT_EQ(line.dump(), text);  // the object itself is clean text
}

TEST(PrintReportLine, OneLineAtATimeAndFailuresLoseOnlyTheLine) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::FILE* w = ::fdopen(fds[1], "w");
    ASSERT_TRUE(w);
    std::mutex lock;
    FileReport r;
    r.status = FileStatus::ok;
    // 50 notes of 200 characters make a line of over 10000 bytes. That is more than the 4096 Linux
    // writes to a pipe in one piece, so without the lock the lines of different threads could mix.
    r.notes.assign(50, {"lost", std::string(200, 'n')});
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&, i] {
            for (int k = 0; k < 10; ++k)
                print_report_line(
                    lock, report_line("in" + std::to_string(i), std::nullopt, {}, {}, r, k), w);
        });
    std::string got;
    // Reading has to go on while the workers write: 80 such lines are over 800 kB, far more than a
    // pipe holds by default, and the joins below would otherwise never return.
    std::thread reader([&] {
        char buf[65536];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
    });
    for (auto& t : workers) t.join();
    // Closing the write end is what gives the reader its end of file, so it comes before the
    // reader is joined.
    std::fclose(w);
    reader.join();
    std::size_t lines = 0;
    for (std::size_t start = 0, end; (end = got.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines)
        EXPECT_FALSE(
            nlohmann::json::parse(got.substr(start, end - start), nullptr, false).is_discarded());
    // 8 threads with 10 lines each.
    EXPECT_EQ(lines, 80u);
    EXPECT_EQ(got.back(), '\n');

    // A reader that went away: the write fails and nothing else happens.
    auto old = ::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    std::FILE* gone = ::fdopen(fds[1], "w");
    print_report_line(lock, report_line("x", std::nullopt, {}, {}, r, 0), gone);
    // The second call would hang if the failed first one had left the mutex locked.
    print_report_line(lock, report_line("y", std::nullopt, {}, {}, r, 0), gone);
    std::fclose(gone);
    ::signal(SIGPIPE, old);
}
