#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "child_run.h"
#include "desktop/browser.h"
#include "temp_dir.h"

using namespace host;
using host::testing::read_file;
using host::testing::run_child_test;
using host::testing::TempDir;
namespace fs = std::filesystem;

TEST(OpenWebAddress, OnlySecureAddressesReachTheLaunch) {
    std::vector<std::string> launched;
    set_browser_launch([&](const std::string& a) -> std::optional<std::string> {
        launched.push_back(a);
        return std::nullopt;
    });
    struct Case {
        std::string url;
        std::optional<std::string> launched;  // none: refused
    } cases[] = {
        {"https://qirooffice.org/download/", "https://qirooffice.org/download/"},
        {"  \t https://qirooffice.org/  \n", "https://qirooffice.org/"},
        {"\u3000https://qirooffice.org/\u00A0", "https://qirooffice.org/"},
        {"http://127.0.0.1:53127/callback?code=x", "http://127.0.0.1:53127/callback?code=x"},
        // Blanks and controls inside stay: the address is one argument.
        {"https://example.org/a b\x01" "c", "https://example.org/a b\x01" "c"},
        {"https://example.org/'; rm -rf ~", "https://example.org/'; rm -rf ~"},
        {"http://qirooffice.org/", std::nullopt},
        {"http://127.0.0.2:80/", std::nullopt},
        {"http://localhost:8080/", std::nullopt},
        {"http://127.0.0.1/", std::nullopt},
        {"http://127.0.0.1", std::nullopt},
        {"HTTPS://qirooffice.org/", std::nullopt},
        {"Https://qirooffice.org/", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"x https://qirooffice.org/", std::nullopt},
        {"", std::nullopt},
        // Taken apart before anything is opened: the host the browser reaches
        // is what counts.
        {"http://127.0.0.1:@other.host/", std::nullopt},
        {"http://127.0.0.1:80@other.host/", std::nullopt},
        {"https://qirooffice.org@other.host/", std::nullopt},
        {"https://user:pw@qirooffice.org/", std::nullopt},
        {"https://qirooffice.org\\@other.host/", std::nullopt},
        {"http://127.0.0.1:8080\\@other.host/", std::nullopt},
        {"http://127.0.0.1:0/", std::nullopt},
        {"http://127.0.0.1:65536/", std::nullopt},
        {"http://127.0.0.1:80x/", std::nullopt},
        {"http://127.0.0.1:/", std::nullopt},
        {"http://127.0.0.1:80.other.host/", std::nullopt},
        {"https://qiro office.org/", std::nullopt},
        {"https://qirooffice.org%2f@other.host/", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://", std::nullopt},
        {"http://127.0.0.1:65535/x@y", "http://127.0.0.1:65535/x@y"},
        {"https://qirooffice.org:8443/a?b=@c#@d", "https://qirooffice.org:8443/a?b=@c#@d"},
        {"https://[2001:db8::1]:443/", "https://[2001:db8::1]:443/"},
    };
    for (const auto& c : cases) {
        launched.clear();
        auto err = open_web_address(c.url);
        if (c.launched) {
            EXPECT_EQ(err, std::nullopt) << c.url;
            EXPECT_EQ(launched, std::vector<std::string>{*c.launched}) << c.url;
        } else {
            EXPECT_EQ(err, std::optional<std::string>(kInsecureAddress)) << c.url;
            EXPECT_TRUE(launched.empty()) << c.url;
        }
    }
    set_browser_launch([](const std::string&) { return std::optional<std::string>("No handler"); });
    EXPECT_EQ(open_web_address("https://qirooffice.org/"),
              std::optional<std::string>("Could not open the browser: No handler"));
    set_browser_launch({});
}

// In a fresh process whose default applications are the test's own.
TEST(OpenWebAddressChild, ThroughTheDefaultHandler) {
    if (!host::testing::in_child()) GTEST_SKIP() << "runs in OpenWebAddress.ThroughTheDefaultHandler";
    auto err = open_web_address(std::getenv("ADDRESS"));
    const char* want = std::getenv("WANT_FAILURE_START");
    if (!want) {
        EXPECT_EQ(err, std::nullopt);
    } else {
        ASSERT_TRUE(err);
        EXPECT_EQ(err->rfind(want, 0), 0u) << *err;
        EXPECT_GT(err->size(), std::string(want).size()) << "the failure names its reason";
    }
}

TEST(OpenWebAddress, ThroughTheDefaultHandler) {
    TempDir dir;
    // A stand-in browser that records its arguments, one per line.
    std::string record = dir.at("record.txt");
    std::string script = dir.file("browser.sh",
                                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                      record + ".part\"\nmv \"" + record + ".part\" \"" + record + "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(dir.path / "data/applications");
    fs::create_directories(dir.path / "config");
    fs::create_directories(dir.path / "empty");
    dir.file("data/applications/stand-in-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + script +
                 " %u\nMimeType=x-scheme-handler/https;\n");
    std::map<std::string, std::optional<std::string>> env = {
        {"XDG_DATA_HOME", dir.at("data")},   {"XDG_CONFIG_HOME", dir.at("config")},
        {"XDG_DATA_DIRS", dir.at("empty")},  {"XDG_CONFIG_DIRS", dir.at("empty")},
        {"GIO_USE_VFS", "local"},            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"ADDRESS", "  https://example.org/a b?q='x'&r=1  "}};

    // No default for the scheme: GIO's refusal in the sentence.
    auto none = env;
    none["XDG_DATA_HOME"] = dir.at("empty");
    none["WANT_FAILURE_START"] = "Could not open the browser: ";
    EXPECT_EQ(run_child_test("OpenWebAddressChild.ThroughTheDefaultHandler", none), 0);

    dir.file("config/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/https=stand-in-browser.desktop\n");
    ASSERT_EQ(run_child_test("OpenWebAddressChild.ThroughTheDefaultHandler", env), 0);
    // The launch is not waited for: the stand-in writes when it runs.
    for (int i = 0; i < 1200 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(record), "https://example.org/a b?q='x'&r=1\n");
}
