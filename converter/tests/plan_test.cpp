// Planning the inputs and outputs on temporary folder trees.
#include "plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "test_folder.h"

using namespace converter;
using converter::testing::TestFolder;
using job_protocol::Format;

namespace {
// A stop is recorded as a test failure and answered with an empty plan, so the caller's own checks
// still run instead of reading the wrong alternative.
Plan batch(const std::vector<std::string>& paths, Format to,
           const std::optional<std::string>& out_dir = std::nullopt, bool recursive = false) {
    auto r = plan_inputs(paths, to, out_dir, recursive);
    if (auto* stop = std::get_if<PlanStop>(&r)) ADD_FAILURE() << stop->message;
    return std::get_if<Plan>(&r) ? std::get<Plan>(r) : Plan{};
}
// Keeps the order of the items, so comparing the list checks the order of planning as well.
std::vector<std::string> outputs(const Plan& p) {
    std::vector<std::string> out;
    for (const auto& i : p.items) out.push_back(i.output);
    return out;
}
}  // namespace

TEST(PlanSingle, OneItemOrAStop) {
    // Neither file nor "dir" is made by this test: a pair is planned by its names, and the
    // families and formats come from the endings.
    auto item = plan_single("a.xlsx", "dir/a.pdf");
    ASSERT_TRUE(std::holds_alternative<PlanItem>(item));
    const auto& i = std::get<PlanItem>(item);
    EXPECT_EQ(i.input, "a.xlsx");
    EXPECT_EQ(i.output, "dir/a.pdf");
    EXPECT_FALSE(i.may_make_folder);
    EXPECT_EQ(i.family, Family::qirosheet);
    EXPECT_EQ(i.from, Format::xlsx);
    EXPECT_EQ(i.to, Format::pdf);

    // In the last row 0xff is not valid UTF-8, so the message shows the replacement character
    // U+FFFD, the bytes EF BF BD, in its place.
    const std::pair<std::pair<std::string, std::string>, std::string> stops[] = {
        {{"a.txt", "a.pdf"},
         "a.txt is not a file type qirooffice reads (docx, docq, xlsx, wbkq, csv, pptx, dekq, "
         "lyoq)"},
        {{"a.xlsx", "a.txt"},
         "a.txt does not end in a type qirooffice writes (docx, docq, xlsx, wbkq, csv, pptx, dekq, "
         "lyoq, pdf)"},
        {{"a\xff.txt", "a.pdf"},
         "a\xef\xbf\xbd.txt is not a file type qirooffice reads (docx, docq, xlsx, wbkq, csv, "
         "pptx, "
         "dekq, lyoq)"},
    };
    for (const auto& [pair, message] : stops) {
        auto r = plan_single(pair.first, pair.second);
        // Must hold before std::get, which throws when the other alternative is there.
        ASSERT_TRUE(std::holds_alternative<PlanStop>(r)) << pair.first;
        EXPECT_EQ(std::get<PlanStop>(r).message, message);
    }
    auto same = plan_single("a.xlsx", "b.xlsx");
    ASSERT_TRUE(std::holds_alternative<PlanStop>(same));
    // The expected text is taken from check_route, so the test asks for the same refusal without
    // repeating its wording.
    auto route = job_protocol::check_route(Format::xlsx, Format::xlsx);
    EXPECT_EQ(std::get<PlanStop>(same).message,
              std::get<job_protocol::RouteRefusal>(route).message);
}

TEST(PlanInputs, NamedFilesAndTheirRefusals) {
    TestFolder t;
    std::string a = t.file("a.docx"), x = t.file("x.xlsx"), xd = t.file("x.docx"),
                r = t.file("r.pdf"), txt = t.file("n.txt");
    // Traced in order: a.docx takes a.pdf, and its repeat is refused. x.docx takes x.pdf, so
    // x.xlsx, which would write the same file, is refused. The missing file, the pdf and the txt
    // follow: two items and five refusals, and the run goes on after each of them.
    Plan p = batch({a, a, xd, x, t.at("none.docx"), r, txt}, Format::pdf);
    EXPECT_EQ(outputs(p), (std::vector<std::string>{t.at("a.pdf"), t.at("x.pdf")}));
    ASSERT_EQ(p.refusals.size(), 5u);
    const std::pair<std::string, std::string> expected[] = {
        {"same-output", t.at("a.pdf") + " is already the output of another file in this run"},
        {"same-output", t.at("x.pdf") + " is already the output of another file in this run"},
        {"missing", "there is no such file or folder"},
        {"pdf-import", ""},
        {"unknown-type", "not a file type qirooffice reads"},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p.refusals[i].code, expected[i].first);
        // An empty expected message means that only the code is compared, as for pdf-import.
        if (!expected[i].second.empty()) EXPECT_EQ(p.refusals[i].message, expected[i].second);
    }
    // The message for a missing file does not name it, so the refusal has to carry the input.
    EXPECT_EQ(p.refusals[2].input, t.at("none.docx"));
    // Both types are known and only the pair is impossible. Here that is a refusal of one input,
    // where plan_single answers a PlanStop.
    Plan no_route = batch({x}, Format::docx);
    ASSERT_EQ(no_route.refusals.size(), 1u);
    EXPECT_EQ(no_route.refusals[0].code, "no-route");
    // Outputs are compared as paths: a doubled separator is the same output.
    Plan twice = batch({t.at("a.docx"), t.path() + "//a.docx"}, Format::pdf);
    EXPECT_EQ(twice.items.size(), 1u);
    EXPECT_EQ(twice.refusals.size(), 1u);
}

TEST(PlanInputs, FoldersWalkedInByteOrderPassingOverWhatIsNotConverted) {
    TestFolder t;
    std::string d = t.folder(".in");  // named, so walked despite its dot
    // The names cover each reason to be passed over: a leading dot on a file or a folder, the "~$"
    // prefix, a type that is not converted, and, without recursion, a subfolder.
    for (const char* name : {"a.docx", "B.docx", ".hidden.docx", "~$report.docx", "report.docx",
                             "r.pdf", "n.txt", "sub/c.docx", "sub/deep/e.xlsx", ".h/z.docx"})
        t.file(".in/" + std::string(name));
    Plan flat = batch({d}, Format::pdf);
    // Byte order puts "B" (0x42) before "a" (0x61), where an order that ignores case would not.
    EXPECT_EQ(outputs(flat),
              (std::vector<std::string>{d + "/B.pdf", d + "/a.pdf", d + "/report.pdf"}));
    // r.pdf and n.txt are refused when named, as the test above shows, but found in a folder they
    // are passed over without a word.
    EXPECT_TRUE(flat.refusals.empty());

    Plan deep = batch({d}, Format::pdf, t.at("out"), true);
    // The tree below the named folder is repeated under out, without the folder's own name.
    // .h/z.docx stays out even when subfolders are walked.
    EXPECT_EQ(outputs(deep), (std::vector<std::string>{
                                 t.at("out/B.pdf"), t.at("out/a.pdf"), t.at("out/report.pdf"),
                                 t.at("out/sub/c.pdf"), t.at("out/sub/deep/e.pdf")}));
    for (const auto& i : deep.items) EXPECT_TRUE(i.may_make_folder);

    // A folder and its subfolder both named: without --out-dir the second
    // reaches the same outputs; with it they differ.
    Plan both = batch({d, d + "/sub"}, Format::pdf, std::nullopt, true);
    // The first folder gives five outputs; the second reaches c.pdf and e.pdf again, which makes
    // the two refusals.
    EXPECT_EQ(both.items.size(), 5u);
    ASSERT_EQ(both.refusals.size(), 2u);
    EXPECT_EQ(both.refusals[0].code, "same-output");
    Plan both_out = batch({d, d + "/sub"}, Format::pdf, t.at("out"), true);
    // Outputs are placed relative to the folder that was named, so c.docx becomes out/sub/c.pdf
    // through the first and out/c.pdf through the second: 5 + 2 = 7 items, the second folder's at
    // 5 and 6.
    EXPECT_EQ(both_out.items.size(), 7u);
    EXPECT_EQ(both_out.items[5].output, t.at("out/c.pdf"));
    EXPECT_EQ(both_out.items[6].output, t.at("out/deep/e.pdf"));

    // csv: the workbooks, not the csv and tsv files.
    TestFolder w;
    for (const char* name : {"a.wbkq", "b.xlsx", "c.xlsm", "d.csv", "e.tsv"}) w.file(name);
    // c.xlsm is converted although the list of types in the messages above does not name it.
    EXPECT_EQ(outputs(batch({w.path()}, Format::csv)),
              (std::vector<std::string>{w.at("a.csv"), w.at("b.csv"), w.at("c.csv")}));
}

TEST(PlanInputs, ALinkBackUpIsWalkedOnce) {
    TestFolder t;
    t.file("top/a.docx");
    t.file("top/sub/b.docx");
    // "up" leads back to top, which the walk is already inside. Following it would go round
    // without end, so no output appears below out/sub/up or out/side/up.
    std::filesystem::create_directory_symlink(t.at("top"), t.at("top/sub/up"));
    std::filesystem::create_directory_symlink(t.at("top/sub"), t.at("top/side"));
    Plan p = batch({t.at("top")}, Format::pdf, t.at("out"), true);
    // side leads to sub, which is not on the walk's path there: walked, and
    // its files land below out/side.
    EXPECT_EQ(outputs(p), (std::vector<std::string>{t.at("out/a.pdf"), t.at("out/side/b.pdf"),
                                                    t.at("out/sub/b.pdf")}));
}

TEST(PlanInputs, AFolderThatCannotBeReadStopsTheRun) {
    // Permission bits do not hold root back, so the failure this test needs could not be brought
    // about.
    if (::geteuid() == 0) GTEST_SKIP() << "every folder is readable to root";
    TestFolder t;
    t.file("top/sub/b.docx");
    ::chmod(t.at("top/sub").c_str(), 0);
    // The answer is kept and checked later, once the permissions are back: a failing ASSERT
    // returns at once and would otherwise leave a folder that cannot be read.
    auto r = plan_inputs({t.at("top")}, Format::pdf, std::nullopt, true);
    ::chmod(t.at("top/sub").c_str(), 0755);
    ASSERT_TRUE(std::holds_alternative<PlanStop>(r));
    // Unlike a missing file, which is refused while the rest goes on, an unreadable folder ends
    // the planning, and the message names the subfolder and not the input.
    EXPECT_EQ(std::get<PlanStop>(r).message,
              "cannot read the folder " + t.at("top/sub") + ": Permission denied");
}
