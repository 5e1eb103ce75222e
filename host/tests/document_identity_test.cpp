#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "child_run.h"
#include "desktop/settings_store.h"
#include "env_scope.h"
#include "lifecycle/document_identity.h"
#include "temp_dir.h"

using namespace host;
using host::testing::read_file;
using host::testing::run_child_test;
using host::testing::EnvScope;
using host::testing::TempDir;
namespace fs = std::filesystem;

namespace {

using Name = std::optional<std::string>;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(CleanName, SplitsAtEveryWhiteSpaceAndControl) {
    const std::string a300(300, 'a');
    struct Case {
        std::string in;
        Name want;
    } cases[] = {
        {"Ada\tLovelace\n", "Ada Lovelace"},
        {"  Ada \t\n\r Lovelace  ", "Ada Lovelace"},
        {"Ada\u00A0Lovelace", "Ada Lovelace"},           // no-break space
        {"Ada\u2003Lovelace", "Ada Lovelace"},           // em space
        {"\u3000Ada\u3000Lovelace\u3000", "Ada Lovelace"},  // ideographic space
        {"Ada\u0085Lovelace", "Ada Lovelace"},           // next line
        {"Ada\u2028Lovelace\u205F", "Ada Lovelace"},     // line separator, maths space
        {"Ada\x7FLovelace", "Ada Lovelace"},             // DEL
        {"Ada\u009FLovelace\u0080", "Ada Lovelace"},     // C1 controls
        {std::string("Ada\0Lovelace", 12), "Ada Lovelace"},
        {"Ada\u200BLovelace", "Ada\u200BLovelace"},      // zero width space is not white space
        {"Jürgen Groß", "Jürgen Groß"},
        {"A\xFF" "B", "A\uFFFD" "B"},                    // a byte that is not UTF-8
        {"", std::nullopt},
        {" \t\n\u2003\x01", std::nullopt},
        {a300, std::string(255, 'a')},
        {std::string(254, 'a') + "  bcd", std::string(254, 'a')},  // the cut leaves no blank at the end
    };
    for (const auto& c : cases) EXPECT_EQ(clean_name(c.in), c.want) << c.in;
    // 255 characters, not bytes.
    std::string e300;
    for (int i = 0; i < 300; ++i) e300 += "é";
    auto cut = clean_name(e300);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 510u);
}

TEST(AccountDisplayName, TakesTheSettingsInTheirOrder) {
    struct Case {
        const char* settings;
        Name want;
    } cases[] = {
        {R"({})", std::nullopt},
        {R"({"accountName":"  Ada Lovelace  "})", "Ada Lovelace"},
        {"{\"accountName\":\"\u3000Ada\u3000\"}", "Ada"},
        {R"({"accountName":"Ada","accountState":{"name":"Other"}})", "Ada"},
        {R"({"accountName":"  ","accountState":{"name":"","username":" ada.l @example.org "}})", "ada.l"},
        {R"({"accountName":5,"accountState":{"name":" Ada L ","username":"x@y"}})", "Ada L"},
        {R"({"accountState":{"name":7,"username":"ada"}})", "ada"},
        {R"({"accountState":{"username":" @example.org"}})", std::nullopt},
        {R"({"accountState":"Ada"})", std::nullopt},
        {R"({"accountState":{"username":["ada"]}})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(account_display_name(nlohmann::json::parse(c.settings)), c.want) << c.settings;
    EXPECT_EQ(account_display_name(nlohmann::json::array()), std::nullopt);
}

TEST(AuthorName, AccountThenFullNameThenLogin) {
    struct Case {
        bool on;
        Name account, display, login, want;
    } cases[] = {
        {false, "Ada", "Full", "login", std::nullopt},
        {true, "Ada\tLovelace\n", "Full", "login", "Ada Lovelace"},
        {true, "\t\n", "Full  Name", "login", "Full Name"},  // a blank account name counts as none
        {true, std::nullopt, "Full", "login", "Full"},
        {true, std::nullopt, std::nullopt, "lo\tgin", "lo gin"},
        {true, std::nullopt, "\x01", "login", std::nullopt},  // the full name found, and nothing left of it
        {true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(author_name(c.on, c.account, c.display, c.login), c.want)
            << c.on << " " << c.account.value_or("-") << " " << c.display.value_or("-");
}

TEST(LoginName, FirstVariableThatIsSet) {
    struct Case {
        Name user, logname, username, want;
    } cases[] = {
        {" ada ", "lo", "un", "ada"},
        {"   ", "lo", "un", std::nullopt},  // blank USER: the later ones are not asked
        {std::nullopt, "lo", "un", "lo"},
        {std::nullopt, std::nullopt, "\u3000un", "un"},
        {"\xFF\xFE", "lo", "un", "lo"},  // not text: the next one
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EnvScope env;
        env.set("USER", c.user);
        env.set("LOGNAME", c.logname);
        env.set("USERNAME", c.username);
        EXPECT_EQ(login_name(), c.want) << c.user.value_or("-") << " " << c.logname.value_or("-");
    }
}

TEST(NameInDocumentsFile, ReadsOnlyAStoredFalseAsOff) {
    TempDir dir;
    std::string prefs = dir.at("prefs.json");
    EXPECT_TRUE(read_name_in_documents_at(prefs));  // no file
    struct Case {
        const char* text;
        bool want;
    } cases[] = {
        {R"({"nameInDocuments":false})", false},
        {R"({"nameInDocuments":true})", true},
        {R"({"nameInDocuments":"false"})", true},
        {R"({"nameInDocuments":0})", true},
        {R"({"other":false})", true},
        {R"([false])", true},
        {R"({"nameInDocuments":false)", true},
        {"", true},
    };
    for (const auto& c : cases) {
        dir.file("prefs.json", c.text);
        EXPECT_EQ(read_name_in_documents_at(prefs), c.want) << c.text;
    }
}

TEST(NameInDocumentsFile, WritesTheSettingsFormKeepingOtherMembers) {
    TempDir dir;
    // No file: the folder is made and the file holds the one member.
    std::string prefs = dir.at("state/QiroOffice/prefs.json");
    ASSERT_EQ(write_name_in_documents_at(prefs, false), std::nullopt);
    EXPECT_EQ(read_file(prefs), "{\n  \"nameInDocuments\": false\n}");
    EXPECT_FALSE(read_name_in_documents_at(prefs));

    // Other applications' members stay, every level in key order.
    std::ofstream(prefs, std::ios::binary) << R"({"zeta":[1,{"b":2,"a":"x"}],"alpha":{"y":null,"x":true},"nameInDocuments":false})";
    ASSERT_EQ(write_name_in_documents_at(prefs, true), std::nullopt);
    EXPECT_EQ(read_file(prefs),
              "{\n  \"alpha\": {\n    \"x\": true,\n    \"y\": null\n  },\n  \"nameInDocuments\": true,\n"
              "  \"zeta\": [\n    1,\n    {\n      \"a\": \"x\",\n      \"b\": 2\n    }\n  ]\n}");
    EXPECT_EQ(names_in(fs::path(prefs).parent_path()), std::vector<std::string>{"prefs.json"});
}

// The suite's state folder and its preferences are the user's alone, also
// where an earlier version left them open to everyone.
TEST(NameInDocumentsFile, TheFileAndItsFolderArePrivate) {
    TempDir dir;
    std::string prefs = dir.at("state/QiroOffice/prefs.json");
    auto mode = [](const std::string& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    };
    const std::string folder = fs::path(prefs).parent_path().string();
    ASSERT_EQ(write_name_in_documents_at(prefs, false), std::nullopt);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(prefs), 0600u);
    ::chmod(folder.c_str(), 0755);
    ::chmod(prefs.c_str(), 0644);
    ASSERT_EQ(write_name_in_documents_at(prefs, true), std::nullopt);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(prefs), 0600u);
}

TEST(NameInDocumentsFile, KeepsADamagedFileAndLeavesAnUnreadableOne) {
    TempDir dir;
    std::string prefs = dir.file("prefs.json", R"({"otherApp": "kept", )");
    ASSERT_EQ(write_name_in_documents_at(prefs, false), std::nullopt);
    EXPECT_EQ(read_file(prefs), "{\n  \"nameInDocuments\": false\n}");
    EXPECT_EQ(read_file(prefs + ".damaged"), R"({"otherApp": "kept", )");

    // A file that cannot be read is no reason to replace it.
    TempDir other;
    std::string blocked = other.at("prefs.json");
    fs::create_directory(blocked);
    auto err = write_name_in_documents_at(blocked, false);
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_directory(blocked));

    // A folder that cannot be made: the system's text, nothing written.
    std::string under_file = dir.file("plain", "x") + "/QiroOffice/prefs.json";
    auto made = write_name_in_documents_at(under_file, false);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->empty());
}

TEST(NameInDocumentsFile, AStaleTemporaryOfThisProcessIdIsNoObstacle) {
    TempDir dir;
    std::string prefs = dir.file("prefs.json", R"({"a":1})");
    dir.file("prefs.json." + std::to_string(::getpid()) + ".tmp", "left by a crash");
    ASSERT_EQ(write_name_in_documents_at(prefs, false), std::nullopt);
    EXPECT_EQ(read_file(prefs), "{\n  \"a\": 1,\n  \"nameInDocuments\": false\n}");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"prefs.json"});
}

// What a save records, through the files a fresh process finds: the
// settings under XDG_CONFIG_HOME, the switch under LOCALAPPDATA.
TEST(DocumentIdentityChild, FromTheFiles) {
    if (!host::testing::in_child()) GTEST_SKIP() << "runs in DocumentIdentity.FromTheFiles";
    auto id = document_identity("QiroSheet");
    EXPECT_EQ(id.application.rfind("QiroOffice Sheet ", 0), 0u);
    const char* want = std::getenv("WANT_AUTHOR");
    EXPECT_EQ(id.author, want ? Name(want) : std::nullopt);
    EXPECT_EQ(author_name(true, account_name_from_settings()).value_or("-"),
              std::getenv("WANT_PREVIEW"));
}

TEST(DocumentIdentity, FromTheFiles) {
    const Name system = std::nullopt;  // marks the system's name below
    struct Case {
        const char* settings;  // nullptr: no settings file
        const char* prefs;     // nullptr: no prefs.json
        Name user;
        bool off;
        Name account;  // none: the system's name
    } cases[] = {
        {R"({"accountName":"Ada\tLovelace"})", nullptr, "ada", false, "Ada Lovelace"},
        {R"({"accountName":"Ada"})", R"({"nameInDocuments":false})", "ada", true, "Ada"},
        {R"({"accountState":{"username":"grace@example.org"}})", R"({"nameInDocuments":true})", "ada", false, "grace"},
        {nullptr, "not json", "ada", false, system},
        {R"({"accountName":" "})", nullptr, std::nullopt, false, system},
    };
    for (const auto& c : cases) {
        // The computer's full name comes before the login name; the account
        // running the tests may have one.
        Name by_system = display_user_name() ? clean_name(*display_user_name())
                         : c.user            ? clean_name(*c.user)
                                             : std::nullopt;
        Name preview = c.account ? c.account : by_system;
        TempDir dir;
        if (c.settings) {
            fs::create_directories(dir.path / "config" / kSettingsApp);
            dir.file(std::string("config/") + kSettingsApp + "/settings.json", c.settings);
        }
        if (c.prefs) {
            fs::create_directories(dir.path / "local" / "QiroOffice");
            dir.file("local/QiroOffice/prefs.json", c.prefs);
        }
        std::map<std::string, Name> env = {
            {"XDG_CONFIG_HOME", dir.at("config")}, {"LOCALAPPDATA", dir.at("local")},
            {"USER", c.user}, {"LOGNAME", std::nullopt}, {"USERNAME", std::nullopt},
            {"WANT_AUTHOR", c.off ? std::nullopt : preview}, {"WANT_PREVIEW", preview.value_or("-")}};
        EXPECT_EQ(run_child_test("DocumentIdentityChild.FromTheFiles", env), 0) << c.settings;
    }
}
