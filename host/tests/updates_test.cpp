// The package-managed gate over temporary markers, the About record, and the
// build's facts as the generator writes them for a tree with history, one
// with only a .release-commit, and one with neither.
#include "desktop/updates.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "env_scope.h"
#include "fakes.h"
#include "lib/dispatch.h"
#include "temp_dir.h"

using namespace host;
using namespace host::testing;
namespace fs = std::filesystem;

namespace {

TEST(PackageManaged, TheVariableThenEitherMarker) {
    TempDir dir;
    const std::string share = dir.at("share-marker");
    const std::string etc = dir.at("etc-marker");
    using V = std::optional<std::string>;
    struct Case {
        V variable;
        bool managed;
    } variables[] = {
        {std::nullopt, false}, {"1", true},       {" 1 ", true},   {"\t1\n", true}, {"\u30001\u00a0", true},
        {"true", false},       {"0", false},      {"", false},     {"11", false},   {"1 1", false},
        {"\xff" "1", false},   {"1\xff", false},
    };
    for (const auto& c : variables) EXPECT_EQ(package_managed_by(c.variable, share, etc), c.managed) << c.variable.value_or("<unset>");

    // Either marker, of any kind, turns it on whatever the variable says.
    for (const char* which : {"share", "etc"}) {
        std::string marker = std::string(which) == "share" ? share : etc;
        dir.file(fs::path(marker).filename().string());
        EXPECT_TRUE(package_managed_by(std::nullopt, share, etc)) << which;
        EXPECT_TRUE(package_managed_by("0", share, etc)) << which;
        fs::remove(marker);
        fs::create_directories(marker);
        EXPECT_TRUE(package_managed_by("true", share, etc)) << which << " as a folder";
        fs::remove(marker);
    }
    EXPECT_FALSE(package_managed_by(std::nullopt, share, etc));
    // A marker path that cannot be looked at is no marker.
    EXPECT_FALSE(package_managed_by(std::nullopt, dir.file("plain") + "/package-managed", std::string(5000, 'x')));
}

struct Got {
    bool ok = false;
    std::string text;
};

// One command without arguments, through the dispatcher, on `on` (the test shell's by default).
Got call(FakeShell& shell, const char* name, const Shell* on = nullptr) {
    Got seen;
    invoke_handler(name, Json::object(), on ? *on : shell.shell(), [&](Answer a) {
        seen.ok = a.ok();
        seen.text = a.ok() ? *a.text() : a.failure();
    });
    shell.runtime.drain();
    return seen;
}

TEST(PackageManaged, TheCommandReadsTheVariable) {
    if (fs::exists(kPackageMarkerShare) || fs::exists(kPackageMarkerEtc)) GTEST_SKIP() << "this machine is marked";
    FakeShell shell;
    EnvScope env;
    for (auto [value, answer] : {std::pair<const char*, const char*>{nullptr, "false"}, {" 1 ", "true"}, {"true", "false"}}) {
        env.set(kPackageManagedVariable, value ? std::optional<std::string>(value) : std::nullopt);
        EXPECT_EQ(call(shell, "package_managed").text, answer) << (value ? value : "<unset>");
    }
}

struct ShellApp : FakeApp {
    std::string shell_version() const override { return "2.44.2"; }
};

TEST(AboutInfo, TheRecordInItsOrder) {
    FakeShell shell;
    ShellApp app;
    Shell s = shell.shell();
    s.app = &app;
    Got seen = call(shell, "about_info", &s);
    ASSERT_TRUE(seen.ok) << seen.text;
    Json r = Json::parse(seen.text);
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "version", "suiteVersion", "release", "build", "commit", "commitDate",
                                              "modified", "gitState", "built", "target", "profile", "webkitgtk"}));
    EXPECT_EQ(r["app"], "QiroSheet");
    EXPECT_EQ(r["version"], "0.8.0");
    EXPECT_EQ(r["suiteVersion"], "0.8.0");
    EXPECT_EQ(r["webkitgtk"], "2.44.2");
    EXPECT_TRUE(r["modified"].is_boolean());
    const std::string state = r["gitState"];
    if (state == "from git") EXPECT_TRUE(std::regex_match(std::string(r["commit"]), std::regex("[0-9a-f]{10}"))) << r["commit"];
    else EXPECT_TRUE(state.rfind("git failed: ", 0) == 0 || state == "clean, from .release-commit") << state;
    const std::string profile = r["profile"];
    for (char c : profile) EXPECT_FALSE(c >= 'A' && c <= 'Z') << profile;
    EXPECT_NE(std::string(r["target"]).find('-'), std::string::npos) << r["target"];
}

// The generator run on `tree`; the facts in the order it writes them.
struct Generated {
    std::vector<std::string> texts;  // suite, release, build, commit, date, state, built, target, profile
    std::string modified;
};

Generated generate(const fs::path& tree, const fs::path& out, const std::vector<std::string>& env_extra = {}) {
    std::vector<std::string> argv = {QIRO_CMAKE, "-DSRC_DIR=" + tree.string(), "-DOUT=" + out.string(), "-DSUITE=0.8.0",
                                     "-DTARGET=x86_64-linux-gnu", "-DPROFILE=debug", "-DRELEASE=", "-P",
                                     QIRO_BUILD_FACTS_SCRIPT};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    gchar** env = g_get_environ();
    env = g_environ_unsetenv(env, "SOURCE_DATE_EPOCH");
    for (const auto& kv : env_extra) {
        auto eq = kv.find('=');
        env = g_environ_setenv(env, kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), TRUE);
    }
    gint status = 0;
    gchar* err = nullptr;
    EXPECT_TRUE(g_spawn_sync(nullptr, args.data(), env, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &err,
                             &status, nullptr));
    EXPECT_EQ(status, 0) << (err ? err : "");
    g_free(err);
    g_strfreev(env);
    Generated g;
    std::string text = read_file(out.string());
    std::regex raw("R\"qiro\\(([\\s\\S]*?)\\)qiro\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), raw); it != std::sregex_iterator(); ++it)
        g.texts.push_back((*it)[1]);
    std::smatch m;
    if (std::regex_search(text, m, std::regex("\n\\s*(true|false),\n"))) g.modified = m[1];
    return g;
}

void run(const fs::path& where, std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    gint status = 1;
    ASSERT_TRUE(g_spawn_sync(where.c_str(), args.data(), nullptr,
                             GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                             nullptr, nullptr, nullptr, nullptr, &status, nullptr));
    ASSERT_EQ(status, 0) << argv[1];
}

TEST(BuildFacts, WhatTheGeneratorRecords) {
    TempDir dir;
    const fs::path out = dir.path / "facts.cpp";

    // A tree without history or a release file: git failed, never clean.
    fs::create_directories(dir.path / "bare");
    Generated bare = generate(dir.path / "bare", out);
    ASSERT_EQ(bare.texts.size(), 9u);
    EXPECT_EQ(bare.texts[3], "");
    EXPECT_EQ(bare.texts[5].rfind("git failed: ", 0), 0u) << bare.texts[5];
    EXPECT_EQ(bare.texts[6], "");
    EXPECT_EQ((std::vector<std::string>{bare.texts[0], bare.texts[7], bare.texts[8]}),
              (std::vector<std::string>{"0.8.0", "x86_64-linux-gnu", "debug"}));

    // A source copy with its release file.
    std::ofstream(dir.path / "bare" / ".release-commit") << "0123456789ABCDEFabcdef\nsecond line\n";
    Generated copy = generate(dir.path / "bare", out, {"SOURCE_DATE_EPOCH=86400"});
    EXPECT_EQ(copy.texts[2], "");
    EXPECT_EQ(copy.texts[3], "0123456789");
    EXPECT_EQ(copy.texts[5], "clean, from .release-commit");
    EXPECT_EQ(copy.texts[6], "1970-01-02T00:00:00Z");
    EXPECT_EQ(copy.modified, "false");

    // A repository with two commits, then a file it does not know.
    fs::path repo = dir.path / "repo";
    fs::create_directories(repo);
    run(repo, {"git", "init", "-q"});
    for (const char* n : {"a", "b"}) {
        std::ofstream(repo / n) << n;
        run(repo, {"git", "add", n});
        run(repo, {"git", "-c", "user.name=T", "-c", "user.email=t@example.org", "commit", "-q", "-m", n});
    }
    Generated clean = generate(repo, out);
    EXPECT_EQ(clean.texts[2], "2");
    EXPECT_TRUE(std::regex_match(clean.texts[3], std::regex("[0-9a-f]{10}"))) << clean.texts[3];
    EXPECT_TRUE(std::regex_match(clean.texts[4], std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d([+-]\\d\\d:\\d\\d|Z)")))
        << clean.texts[4];
    EXPECT_EQ(clean.texts[5], "from git");
    EXPECT_EQ(clean.modified, "false");
    std::ofstream(repo / "new") << "x";
    EXPECT_EQ(generate(repo, out).modified, "true");
    // Unchanged facts leave the file as it was, so nothing is compiled again.
    auto before = fs::last_write_time(out);
    generate(repo, out);
    EXPECT_EQ(fs::last_write_time(out), before);
}

}  // namespace
