// qpdf's old PointerHolder stays out of this code, as in the host.
#define POINTERHOLDER_TRANSITION 4
#include <glib.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "fakes.h"
#include "lib/dispatch.h"
#include "lib/state.h"
#include "pdf/find_browser.h"
#include "pdf/print_pdf.h"
#include "temp_dir.h"

using namespace host;
using namespace host::testing;
namespace fs = std::filesystem;

namespace {

// The end of the refusal for a setting that names no browser. The tests put the variable's name
// and its value in front.
const std::string kSetting =
    ", which is not a browser that exists. Unset it to use the one installed, or give a browser's path.";

EnvLookup env_of(std::optional<std::string> over, std::optional<std::string> path) {
    return [over, path](const char* name) -> std::optional<std::string> {
        return std::string(name) == "RIZEVADI_VURUZIV" ? over : path;
    };
}

// Writes a shell script that plays the browser and returns its path. An empty body still gives a
// file that counts as a program, which is enough for the lookup tests.
std::string program(const TempDir& dir, const std::string& name, const std::string& body) {
    std::string p = dir.file(name, "#!/bin/sh\n" + body);
    // Run by the printing user too, when the tests run as root, and writing
    // its records into the test's folder.
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
    // Every user may create files in the folder, while the sticky bit keeps them from removing one
    // another's.
    fs::permissions(dir.path, fs::perms::all | fs::perms::sticky_bit);
    return p;
}

// The staged folders this process has in the temporary folder now: the
// token of each name carries the process id in its high half, so other
// tests running beside this one are not counted.
std::set<std::string> stagings() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(g_get_tmp_dir())) {
        std::string name = e.path().filename().string();
        if (name.rfind("vadoredo-", 0) != 0) continue;
        // The search starts at 9, the length of the prefix, so a is the dash after the next part
        // of the name and b the dash after the token between them.
        auto a = name.find('-', 9), b = name.find('-', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        // The token is hexadecimal. For example, 303900000001 shifted right by 32 bits leaves
        // 3039, which is process 12345.
        if ((std::stoull(name.substr(a + 1, b - a - 1), nullptr, 16) >> 32) == uint64_t(::getpid()))
            out.insert(e.path().string());
    }
    return out;
}

// The value of the stand-in's --print-to-pdf= argument, for its scripts.
const std::string kOutput =
    "out=''; for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) out=\"${a#--print-to-pdf=}\";; esac; done\n";

// A PDF of `bytes` bytes: the header, then padding.
std::string pdf_of(int bytes) {
    // The header %PDF- is 5 bytes, so a size of 512 gets 507 bytes of padding. The doubled percent
    // sign is for the shell's printf, and bytes must be at least 5.
    return "printf '%%PDF-' > \"$out\"; head -c " + std::to_string(bytes - 5) + " /dev/zero >> \"$out\"\n";
}

// Writes a PDF with one page for each box. A title sets both the document information and a
// language derived from it, so a test can tell which run each of them came from. With tagged set,
// the pages and the root carry the entries of a structure tree.
void write_pdf(const std::string& path, const std::vector<std::string>& boxes, const std::string& title,
               bool tagged) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (const auto& box : boxes) {
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [" + box + "] >>"));
        if (tagged) page.replaceKey("/StructParents", QPDFObjectHandle::newInteger(0));
        helper.addPage(page, false);
    }
    // An empty title leaves out both entries, so the file has neither information nor a language
    // to offer.
    if (!title.empty()) {
        auto info = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (" + title + ") >>"));
        pdf.getTrailer().replaceKey("/Info", info);
        pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString("en-" + title));
    }
    if (tagged)
        pdf.getRoot().replaceKey("/StructTreeRoot",
                                 pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>")));
    QPDFWriter w(pdf, path.c_str());
    w.write();
}

}  // namespace

// Goes through set, empty and unset values of the setting against several search paths. A setting
// that finds nothing ends the search, and only a missing setting lets the known browser names be
// tried.
TEST(FindBrowser, TheSettingAloneWhenSet) {
    TempDir dir;
    std::string custom = program(dir, "my-browser", "");
    fs::create_directories(dir.at("bin"));
    std::string chrome = program(dir, "bin/google-chrome", "");
    std::string plain = dir.file("bin/plain", "not executable");
    dir.file("bin/chromium", "not executable");
    // The folder holds one real program, google-chrome, beside two files that are not executable.
    // The one called chromium must be passed over when browsers are searched for by name.
    std::string bin = dir.at("bin");
    struct Case {
        std::optional<std::string> over, path, found;
        bool refused;
    } cases[] = {
        {custom, bin, custom, false},
        {dir.at("missing"), bin, std::nullopt, true},  // never falls through to PATH
        {"", bin, std::nullopt, true},                 // set to nothing is set
        {"google-chrome", "/nonexistent:" + bin, chrome, false},
        {"plain", bin, plain, false},  // a bare name: any regular file on PATH
        {"missing", bin, std::nullopt, true},
        {std::nullopt, "/nonexistent:" + bin, chrome, false},  // chromium there is no program
        {std::nullopt, std::nullopt, std::nullopt, false},
        {std::nullopt, dir.at("nowhere"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto env = env_of(c.over, c.path);
        EXPECT_EQ(find_pdf_browser(env), c.found) << c.over.value_or("<unset>");
        auto refusal = check_browser_setting(env);
        // Finding no browser is a refusal only if the setting was given. With nothing set and
        // nothing installed the check stays silent, and the printing call reports it instead.
        EXPECT_EQ(refusal.has_value(), c.refused) << c.over.value_or("<unset>");
        if (refusal) {
            // The value is quoted as it was given, so an empty one leaves nothing between the
            // words and the comma.
            EXPECT_EQ(*refusal, "RIZEVADI_VURUZIV is set to " + *c.over + kSetting);
        }
    }
}

// The headless shell is preferred wherever it lies on PATH; the other names
// keep their order, and a name that is no program is passed over.
TEST(FindBrowser, HeadlessShellBeforeTheFullBrowsers) {
    TempDir dir;
    fs::create_directories(dir.at("a"));
    fs::create_directories(dir.at("b"));
    std::string chromium = program(dir, "a/chromium", "");
    std::string chrome = program(dir, "a/google-chrome", "");
    std::string shell = program(dir, "b/chromium-headless-shell", "");
    // Folder a has a file with the shell's name that cannot run. With a alone on the path,
    // chromium must win; with b added in either order, the shell in b does.
    dir.file("a/chromium-headless-shell", "not executable");
    const std::string a = dir.at("a"), b = dir.at("b");
    struct Case {
        std::string path;
        std::optional<std::string> found;
    } cases[] = {
        {a + ":" + b, shell},  // a later folder's shell beats an earlier folder's chromium
        {b + ":" + a, shell},
        {a, chromium},  // the shell there is no program
    };
    for (const auto& c : cases) EXPECT_EQ(find_pdf_browser(env_of(std::nullopt, c.path)), c.found) << c.path;
}

// Each script plays one way a browser can behave. A PDF counts only if it begins like one and is
// larger than 512 bytes, hence the pair of 512 and 513. The reason given is the last line on
// standard error that is not empty, without its carriage return, and a byte that is not UTF-8
// becomes the replacement character. The script second-flag writes only when it sees the other
// header flag, so it passes only if a second start is made.
TEST(PrintPdf, StandInBrowsers) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string script;
        std::optional<std::string> failure;  // nothing: the target is written
    } cases[] = {
        {"writes", kOutput + pdf_of(600), std::nullopt},
        {"second-flag", kOutput + "case \"$*\" in *--print-to-pdf-no-header*) " + pdf_of(600) + ";; esac\n",
         std::nullopt},
        {"512-bytes", kOutput + pdf_of(512), "the browser produced no PDF"},
        {"513-bytes", kOutput + pdf_of(513), std::nullopt},
        {"not-pdf", kOutput + "head -c 2000 /dev/zero > \"$out\"\n", "the browser produced no PDF"},
        {"nothing", "exit 0\n", "the browser produced no PDF"},
        {"says-why", "echo 'warning: slow' >&2; printf 'ERROR: no display\\r\\n\\n' >&2; exit 1\n",
         "the browser produced no PDF: ERROR: no display"},
        {"bad-bytes", "printf 'first\\nbad \\377 byte\\n' >&2\n", "the browser produced no PDF: bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        std::string browser = program(dir, c.name, c.script);
        std::string target = dir.at(std::string(c.name) + ".pdf");
        // Taken anew for each case, so that a staging folder left behind is blamed on the script
        // that caused it.
        auto before = stagings();
        PrintOptions options;
        options.env = env_of(browser, std::nullopt);
        auto failed = print_run_to_pdf("<p>x</p>", target, options);
        EXPECT_EQ(failed, c.failure) << c.name;
        // The target exists exactly when printing succeeded: a failed run must not leave a partial
        // or invalid file under the final name.
        EXPECT_EQ(fs::exists(target), !c.failure.has_value()) << c.name;
        EXPECT_FALSE(fs::exists(target + ".tmp")) << c.name;
        EXPECT_EQ(stagings(), before) << c.name;
    }
}

TEST(PrintPdf, TheBrowserSeesAPrivateStaging) {
    TempDir dir;
    // Records its arguments, the document and the staging folder's mode.
    std::string browser = program(dir, "looks",
                                  kOutput + "for a in \"$@\"; do echo \"$a\"; done > " + dir.at("args") +
                                      "\nstat -c %a \"$(dirname \"$out\")\" > " + dir.at("mode") + "\n" +
                                      "for a in \"$@\"; do case \"$a\" in file://*) f=\"$a\";; esac; done\n" +
                                      "cat \"$(dirname \"$out\")/print.html\" > " + dir.at("html") + "\n" +
                                      pdf_of(600));
    PrintOptions options;
    options.env = env_of(browser, std::nullopt);
    ASSERT_EQ(print_run_to_pdf("<p>caf\xC3\xA9</p>", dir.at("out.pdf"), options), std::nullopt);
    // The browser gets the document with the print policy put in, not the text as passed, and the
    // two bytes of the accented letter arrive unchanged.
    EXPECT_EQ(read_file(dir.at("html")), contained_html("<p>caf\xC3\xA9</p>"));
    // Only the folder's owner may enter, so other users on the machine cannot read the document
    // while it is printed.
    EXPECT_EQ(read_file(dir.at("mode")), "700\n");
    std::string args = read_file(dir.at("args"));
    std::vector<std::string> lines;
    // Splits at each newline. Every argument was written with echo and so ends in one, which means
    // no last piece is lost.
    for (std::size_t at = 0, nl; (nl = args.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(args.substr(at, nl - at));
    // Keeps the indexes below within range and the first four arguments apart from the last three.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "--headless");
    EXPECT_EQ(lines[1], "--disable-gpu");
    EXPECT_EQ(lines[2].rfind("--user-data-dir=", 0), 0u);
    EXPECT_EQ(lines[3], "--no-first-run");
    // The end of the command line has a fixed order: the header flag, the output file, then the
    // address of the document.
    EXPECT_EQ(lines[lines.size() - 3], "--no-pdf-header-footer");
    EXPECT_EQ(lines[lines.size() - 2].rfind("--print-to-pdf=", 0), 0u);
    // The address names the staged file however the temporary folder is spelt.
    gchar* file = g_filename_from_uri(lines.back().c_str(), nullptr, nullptr);
    // GLib returns null for anything that is not a valid file address. Otherwise the string
    // belongs to the caller and is freed below.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fs::path(file).filename(), "print.html");
    g_free(file);
}

// Stopping just the process that was started would leave its children running, so the script
// starts one that would sleep for 1000 seconds.
TEST(PrintPdf, ABrowserThatNeverEndsIsStoppedWithItsGroup) {
    TempDir dir;
    std::string pids = dir.at("pids");
    // Writes two process ids, its own and that of the sleeper, then waits, so neither of them ends
    // by itself within the deadline.
    std::string browser = program(dir, "hangs", "sleep 1000 &\necho $$ $! > " + pids + "\nwait\n");
    PrintOptions options;
    options.env = env_of(browser, std::nullopt);
    // One second keeps the test short and also brings out the singular in the message.
    options.deadline = std::chrono::seconds(1);
    auto before = stagings();
    EXPECT_EQ(print_run_to_pdf("<p>x</p>", dir.at("out.pdf"), options),
              std::optional<std::string>("the browser did not finish in 1 second"));
    EXPECT_EQ(stagings(), before);
    std::istringstream in(read_file(pids));
    pid_t shell = 0, child = 0;
    in >> shell >> child;
    // A child of 0 would mean the ids were never written, and kill with process 0 would address
    // the test's own group.
    ASSERT_GT(child, 0);
    // The sleeper is gone too (a zombie of init's at most, so wait a moment).
    bool gone = false;
    // At most 1500 rounds of 20 milliseconds, about 30 seconds, and it stops as soon as the
    // sleeper is gone.
    for (int i = 0; i < 1500 && !gone; ++i) {
        // Signal 0 delivers nothing and only asks whether the process exists. A zombie still does,
        // so the state letter after the command's name in its stat file is looked at too.
        gone = ::kill(child, 0) != 0 ||
               read_file("/proc/" + std::to_string(child) + "/stat").find(") Z") != std::string::npos;
        if (!gone) ::usleep(20000);
    }
    EXPECT_TRUE(gone);
}

TEST(PrintPdf, RefusalsBeforeAnyBrowser) {
    TempDir dir;
    std::string marker = dir.at("ran");
    std::string browser = program(dir, "marks", "touch " + marker + "\n");
    PrintOptions options;
    options.env = env_of(browser, std::nullopt);
    // The browser setting is valid here, so the refusal comes from the empty list alone.
    EXPECT_EQ(print_runs_to_pdf({}, dir.at("out.pdf"), options),
              std::optional<std::string>("there were no pages to print"));
    options.env = env_of(dir.at("missing"), std::nullopt);
    EXPECT_EQ(print_runs_to_pdf({"<p>x</p>"}, dir.at("out.pdf"), options),
              "RIZEVADI_VURUZIV is set to " + dir.at("missing") + kSetting);
    // No setting and a search path that leads nowhere: the message must say that no browser was
    // found and must not mention the setting.
    options.env = env_of(std::nullopt, dir.at("nowhere"));
    auto none = print_runs_to_pdf({"<p>x</p>"}, dir.at("out.pdf"), options);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->rfind("No Chromium, Chrome or Edge was found", 0), 0u);
    EXPECT_FALSE(fs::exists(marker));

    // The command refuses a path no dialog gave, and runs nothing.
    ::setenv("RIZEVADI_VURUZIV", browser.c_str(), 1);
    FakeShell shell;
    Shell s = shell.shell();
    Seen seen;
    // Keeps the answer for the checks below, with the result or the failure in the same text. It
    // refers to seen, which therefore has to outlive the drain.
    auto take = [&](Answer a) {
        seen.answered = true;
        seen.ok = a.ok();
        seen.text = a.ok() ? *a.text() : a.failure();
    };
    std::string target = dir.at("report.pdf");
    invoke_handler("export_pdf", Json{{"runs", {"<p>x</p>"}}, {"path", target}}, s, take);
    // Runs the work the command may have queued, so that an answer is there before it is looked
    // at.
    shell.runtime.drain();
    EXPECT_EQ(seen.text, target + " was not chosen in a file dialog, so it cannot be read or written");
    EXPECT_FALSE(fs::exists(marker));
    // Chosen, the run reaches the browser; this one prints nothing.
    allow_path(shell.allowed, target);
    // The same call as before; only the allowed path differs, which shows that the first refusal
    // was about the path.
    invoke_handler("export_pdf", Json{{"runs", {"<p>x</p>"}}, {"path", target}}, s, take);
    shell.runtime.drain();
    EXPECT_FALSE(seen.ok);
    // The script creates its marker but no output, so the run fails at the browser stage, later
    // than the refusals above.
    EXPECT_EQ(seen.text, "the browser produced no PDF");
    EXPECT_TRUE(fs::exists(marker));
    ::unsetenv("RIZEVADI_VURUZIV");
}

// Joins three runs that differ in page height, title and tagging, so order, information and
// structure can each be traced to the file they came from.
TEST(JoinPdfRuns, PagesInOrderFirstInformationNoStructure) {
    TempDir dir;
    std::string a = dir.at("a.pdf"), b = dir.at("b.pdf"), c = dir.at("c.pdf");
    write_pdf(a, {"0 0 595 842", "0 0 595 843"}, "", true);  // no Info: the next run's counts
    write_pdf(b, {"0 0 612 792"}, "Second", true);
    write_pdf(c, {"0 0 595 844"}, "Third", false);
    std::string out = dir.at("joined.pdf");
    // Run a has no title and therefore no language either, so both must come from b, the first run
    // that has them. The title of c must not replace them.
    ASSERT_EQ(join_pdf_runs({a, b, c}, out), std::nullopt);

    QPDF joined;
    joined.processFile(out.c_str());
    EXPECT_FALSE(joined.anyWarnings());
    EXPECT_EQ(joined.getPDFVersion(), "1.4");
    auto pages = QPDFPageDocumentHelper(joined).getAllPages();
    // Two pages from a and one each from b and c. The distinct boxes compared below show that none
    // is lost, doubled or moved.
    ASSERT_EQ(pages.size(), 4u);
    std::vector<std::string> boxes;
    for (auto& p : pages) {
        boxes.push_back(p.getObjectHandle().getKey("/MediaBox").unparse());
        // This entry is a key into the structure tree, which the joined file does not have, so a
        // page that kept it would point at nothing.
        EXPECT_FALSE(p.getObjectHandle().hasKey("/StructParents"));
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"[ 0 0 595 842 ]", "[ 0 0 595 843 ]", "[ 0 0 612 792 ]",
                                               "[ 0 0 595 844 ]"}));
    EXPECT_EQ(joined.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Second");
    EXPECT_EQ(joined.getRoot().getKey("/Lang").getUTF8Value(), "en-Second");
    EXPECT_FALSE(joined.getRoot().hasKey("/StructTreeRoot"));
    // A classic cross-reference table, no object streams.
    std::string bytes = read_file(out);
    EXPECT_NE(bytes.find("\nxref\n"), std::string::npos);
    EXPECT_EQ(bytes.find("/ObjStm"), std::string::npos);

    std::string junk = dir.file("junk.pdf", "not a pdf");
    // One unreadable run fails the whole join. Although a is good, no output may appear, since a
    // file short of some pages could pass for a complete one.
    auto failed = join_pdf_runs({a, junk}, dir.at("never.pdf"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->rfind("cannot read a printed run of pages: ", 0), 0u);
    EXPECT_FALSE(fs::exists(dir.at("never.pdf")));
}
