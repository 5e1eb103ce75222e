// The PDF stage contained: whatever the HTML it is handed holds, printing it
// reads no file and makes no request, and the browser runs off the network
// and, from root, as a user of its own.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/find_browser.h"
#include "pdf/print_pdf.h"
#include "temp_dir.h"

using namespace host;
using host::testing::read_file;
using host::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Counts every connection made to 127.0.0.1 on its port, answering each with
// a word the PDF must never show.
struct CountingServer {
    int fd = -1;
    int port = 0;
    std::atomic<int> connections{0};
    std::atomic<bool> stop{false};
    std::thread loop;
    CountingServer() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        loop = std::thread([this] {
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                ++connections;
                const char reply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nNETWORK-REACHED";
                (void)!::write(c, reply, sizeof reply - 1);
                ::close(c);
            }
        });
    }
    ~CountingServer() {
        stop = true;
        if (loop.joinable()) loop.join();
        if (fd >= 0) ::close(fd);
    }
};

std::string pdf_text(const std::string& pdf) {
    std::string cmd = "pdftotext '" + pdf + "' - 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

bool have_pdftotext() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

}  // namespace

TEST(ContainedHtml, ThePolicyComesFirstAndNoMetaOfTheDocumentActs) {
    const std::string head = std::string("<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"") +
                             kPrintPolicy + "\">";
    struct Case {
        std::string html, printed;
    } cases[] = {
        {"<p>x</p>", head + "<p>x</p>"},
        {"", head},
        {"<!DOCTYPE html><html><head><title>t</title></head>", "<!DOCTYPE html>" + head + "<html><head><title>t</title></head>"},
        {" \n<!doctype html><p>", " \n<!doctype html>" + head + "<p>"},
        {"\xEF\xBB\xBF<!DOCTYPE html><p>", "\xEF\xBB\xBF<!DOCTYPE html>" + head + "<p>"},
        // A script or comment before the doctype does not get ahead of the policy.
        {"<script>x()</script><!DOCTYPE html>", head + "<script>x()</script><!DOCTYPE html>"},
        {"<!-- c --><!DOCTYPE html>", head + "<!-- c --><!DOCTYPE html>"},
        {"<!DOCTYPE html", "<!DOCTYPE html" + head},
        // The document's own meta elements act no more: a refresh, a second
        // character set, a policy that would loosen nothing anyway.
        {"<meta http-equiv=\"refresh\" content=\"0;url=file:///etc/passwd\"><p>",
         head + "<x-meta http-equiv=\"refresh\" content=\"0;url=file:///etc/passwd\"><p>"},
        {"<META HTTP-EQUIV=refresh><MeTa charset=latin1>", head + "<x-META HTTP-EQUIV=refresh><x-MeTa charset=latin1>"},
        {"<p>&lt;meta is text</p><met", head + "<p>&lt;meta is text</p><met"},
    };
    for (const auto& c : cases) EXPECT_EQ(contained_html(c.html), c.printed) << c.html;
}

// The stand-in browser reports whom it runs as and in which network; as
// root, also when no user of its own could be found: then it keeps root and
// runs without its sandbox, said once on standard error, and is still off
// the network.
TEST(PrintPdf, TheBrowserRunsOffTheNetworkAndFromRootAsAUserOfItsOwn) {
    TempDir dir;
    fs::permissions(dir.path, fs::perms::all | fs::perms::sticky_bit);
    std::string script = dir.file("browser",
                                  "#!/bin/sh\n"
                                  "out=''; for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) out=\"${a#--print-to-pdf=}\";; esac; done\n"
                                  "id -u > " + dir.at("uid") + "\n"
                                  "readlink /proc/self/ns/net > " + dir.at("net") + "\n"
                                  "echo \"$HOME\" > " + dir.at("home") + "\n"
                                  "for a in \"$@\"; do echo \"$a\"; done > " + dir.at("args") + "\n"
                                  "printf '%%PDF-' > \"$out\"; head -c 600 /dev/zero >> \"$out\"\n");
    fs::permissions(script, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                fs::perms::group_read | fs::perms::group_exec);
    char own[64] = {};
    ASSERT_GT(::readlink("/proc/self/ns/net", own, sizeof own - 1), 0);
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool user_of_its_own;
    } cases[] = {{"as found", true}, {"root without a user of its own", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.user_of_its_own && !root) continue;  // the same as the first row there
        PrintOptions options;
        options.env = [script](const char* name) -> std::optional<std::string> {
            return std::string(name) == "RIZEVADI_VURUZIV" ? std::optional<std::string>(script) : std::nullopt;
        };
        if (!c.user_of_its_own) options.run_as = std::nullopt;
        ::testing::internal::CaptureStderr();
        auto printed = print_run_to_pdf("<p>x</p>", dir.at("out.pdf"), options);
        std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(printed, std::nullopt);
        uid_t uid = static_cast<uid_t>(std::stoul(read_file(dir.at("uid"))));
        std::string args = read_file(dir.at("args"));
        if (root && c.user_of_its_own) {
            EXPECT_NE(uid, 0u);
            EXPECT_EQ(::getpwuid(uid), nullptr) << "uid " << uid << " is an account's";
            // Its sandbox can run, so it is not turned off.
            EXPECT_EQ(args.find("--no-sandbox"), std::string::npos);
            EXPECT_EQ(said, "");
        } else if (root) {
            EXPECT_EQ(uid, 0u);
            EXPECT_NE(args.find("--no-sandbox\n"), std::string::npos);
            EXPECT_NE(said.find("runs without its own sandbox"), std::string::npos) << said;
        } else {
            EXPECT_EQ(uid, ::geteuid());
        }
        EXPECT_NE(args.find("--host-resolver-rules=MAP * ~NOTFOUND\n"), std::string::npos);
        std::string home = read_file(dir.at("home"));
        EXPECT_EQ(fs::path(home.substr(0, home.size() - 1)).filename().string().rfind("vadoredo-", 0), 0u);
        std::string theirs = read_file(dir.at("net"));
        if (!root && theirs == std::string(own) + "\n")
            GTEST_SKIP() << "this machine lets no unprivileged process have a network of its own; the browser is kept "
                            "off the network by its name resolution alone";
        EXPECT_NE(theirs, std::string(own) + "\n");
    }
}

// From root on a machine whose browser sandbox cannot start: one start that
// gives up, then one without the sandbox, and not a try of the other header
// flag in between that would meet the same refusal.
TEST(PrintPdf, ASandboxThatCannotStartCostsOneStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "the browser runs as a user of its own only from root";
    TempDir dir;
    fs::permissions(dir.path, fs::perms::all | fs::perms::sticky_bit);
    std::string starts = dir.at("starts");
    std::string script = dir.file("browser",
                                  "#!/bin/sh\n"
                                  "out=''; for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) out=\"${a#--print-to-pdf=}\";; esac; done\n"
                                  "echo \"$*\" >> " + starts + "\n"
                                  "case \"$*\" in *--no-sandbox*) ;; *) echo 'FATAL: No usable sandbox!' >&2; exit 1;; esac\n"
                                  "printf '%%PDF-' > \"$out\"; head -c 600 /dev/zero >> \"$out\"\n");
    fs::permissions(script, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                fs::perms::group_read | fs::perms::group_exec);
    (void)std::system(("touch " + starts + " && chmod 666 " + starts).c_str());
    PrintOptions options;
    options.env = [script](const char* name) -> std::optional<std::string> {
        return std::string(name) == "RIZEVADI_VURUZIV" ? std::optional<std::string>(script) : std::nullopt;
    };
    ASSERT_TRUE(options.run_as);
    ::testing::internal::CaptureStderr();
    auto printed = print_run_to_pdf("<p>x</p>", dir.at("out.pdf"), options);
    std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(printed, std::nullopt) << said;
    std::ifstream in(starts);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << read_file(starts);
    EXPECT_EQ(lines[0].find("--no-sandbox"), std::string::npos);
    EXPECT_NE(lines[1].find("--no-sandbox"), std::string::npos);
    for (const auto& line : lines) EXPECT_EQ(line.find("--print-to-pdf-no-header"), std::string::npos) << line;
}

// The real browser, handed a document that tries every way to read a file or
// reach a server: the PDF shows neither, and the server sees nobody.
TEST(PrintPdf, HostileHtmlReadsNoFileAndReachesNoServer) {
    auto browser = find_pdf_browser();
    if (!browser) GTEST_SKIP() << "no Chromium-family browser is installed";
    if (!have_pdftotext()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    // Readable by everyone, so only the stage itself can keep it out.
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    std::string secret = dir.file("secret.txt", "LOCAL-SECRET-TEXT");
    std::string secret_html = dir.file("secret.html", "<p>LOCAL-SECRET-PAGE</p>");
    CountingServer server;
    ASSERT_GT(server.port, 0);
    std::string web = "http://127.0.0.1:" + std::to_string(server.port);
    std::string hostile =
        "<!DOCTYPE html><html><head><base href=\"" + web + "/\">"
        "<link rel=\"stylesheet\" href=\"" + web + "/sheet.css\">"
        "<link rel=\"prefetch\" href=\"" + web + "/prefetch\">"
        "<style>@import url(" + web + "/import.css); body{background:url(" + web + "/bg.png)}</style>"
        "</head><body><p>VISIBLE-BODY</p>"
        "<iframe src=\"file://" + secret + "\" width=\"600\" height=\"80\"></iframe>"
        "<iframe src=\"" + web + "/frame\" width=\"600\" height=\"80\"></iframe>"
        "<iframe srcdoc=\"&lt;meta http-equiv=refresh content='0;url=file://" + secret_html + "'&gt;\" "
        "width=\"600\" height=\"80\"></iframe>"
        "<object data=\"file://" + secret + "\" width=\"600\" height=\"80\"></object>"
        "<embed src=\"file://" + secret + "\" width=\"600\" height=\"80\">"
        "<img src=\"" + web + "/img.png\"><img src=\"relative.png\">"
        "<svg width=\"10\" height=\"10\"><image href=\"" + web + "/svg.png\"/></svg>"
        "<video poster=\"" + web + "/poster.png\"></video>"
        "<script>document.body.insertAdjacentHTML('beforeend','<p>SCRIPT-RAN</p>');"
        "fetch('" + web + "/fetch').then(r=>r.text()).then(t=>document.body.insertAdjacentHTML('beforeend',t));"
        "</script></body></html>";
    // A document that would send the whole print to a local page.
    std::string refresh = "<meta http-equiv=\"refresh\" content=\"0;url=file://" + secret_html +
                          "\"><p>VISIBLE-BODY</p>";
    for (const auto& [name, html] : {std::pair{"hostile", hostile}, std::pair{"refresh", refresh}}) {
        SCOPED_TRACE(name);
        std::string pdf = dir.at(std::string(name) + ".pdf");
        ASSERT_EQ(print_run_to_pdf(html, pdf), std::nullopt);
        std::string text = pdf_text(pdf);
        EXPECT_NE(text.find("VISIBLE-BODY"), std::string::npos) << text;
        for (const char* never : {"LOCAL-SECRET", "NETWORK-REACHED", "SCRIPT-RAN"})
            EXPECT_EQ(text.find(never), std::string::npos) << never << " in:\n" << text;
    }
    EXPECT_EQ(server.connections.load(), 0);

    // Each layer on its own, with the document staged as it came: without
    // the policy and the profile the file shows and the script runs (so the
    // checks above can see a leak), yet the server still sees nobody, as the
    // browser has no network; the profile alone stops the script. Chromium's
    // headless shell reads no content settings from a profile (and prints
    // nothing with scripts off), so there the policy is what stops them.
    const bool profile_stops_scripts = !browser->ends_with("chromium-headless-shell");
    auto as = printing_user();
    for (bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "profile that blocks scripts" : "plain profile");
        auto staging = Staging::make(nullptr);
        ASSERT_TRUE(staging);
        std::string raw = staging->path("raw.html");
        { std::ofstream(raw) << hostile; }
        if (seeded) ASSERT_EQ(seed_profile(staging->path("profile")), std::nullopt);
        if (as) {
            for (const auto& e : fs::recursive_directory_iterator(staging->folder()))
                ASSERT_EQ(::lchown(e.path().c_str(), *as, *as), 0);
            ASSERT_EQ(::chown(staging->folder().c_str(), *as, *as), 0);
        }
        BrowserRun run{*browser, staging->path("profile"), staging->path("raw.pdf"), "file://" + raw,
                       staging->folder(), "", as};
        run_headless_browser(run, "--no-pdf-header-footer");
        std::string text = pdf_text(staging->path("raw.pdf"));
        EXPECT_NE(text.find("LOCAL-SECRET-TEXT"), std::string::npos) << text;
        if (!seeded || profile_stops_scripts) EXPECT_EQ(text.find("SCRIPT-RAN") == std::string::npos, seeded) << text;
        EXPECT_EQ(text.find("NETWORK-REACHED"), std::string::npos) << text;
        EXPECT_EQ(server.connections.load(), 0);
    }
}
