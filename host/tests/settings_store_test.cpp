/*
 * Runs the settings store against real files in a scratch folder, with a fake in place of the
 * token store. A write reads the whole file, changes one key and writes everything back sorted,
 * while the account token is sent to the token store and kept out of the file. The window's calls
 * go through the same path after a test of the key. Writes return an optional error text, so
 * ASSERT_FALSE on a write means that it succeeded. Much of the checking is about what stays on
 * disk when a step fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "desktop/settings_store.h"
#include "fake_tokens.h"
#include "temp_dir.h"

using namespace host;
using host::testing::FakeTokens;
using host::testing::read_file;
using host::testing::TempDir;
using OJson = nlohmann::ordered_json;

namespace {

// SetUp makes the folder but not the file, so a test that does not call put begins with no
// settings file at all.
struct Store : ::testing::Test {
    TempDir dir;
    FakeTokens tokens;
    // Built from dir, which must therefore be declared before it.
    std::string path = dir.at("org.qirooffice.sheet/settings.json");
    void SetUp() override { std::filesystem::create_directories(dir.at("org.qirooffice.sheet")); }
    void put(const std::string& text) { dir.file("org.qirooffice.sheet/settings.json", text); }
    std::string text() const { return read_file(path); }
    // The window calls take the result of looking up the path, not a bare path, so that a failed
    // lookup can be passed in too.
    SettingsResult<std::string> ok_path() const { return {path, {}}; }
};

}  // namespace

// Fixed names must match exactly, in case and length. Other keys need "ui." and then 1 to 64
// letters, digits, dots, underscores or hyphens: 64 z's after the prefix pass and 65 do not.
// accountSite can be read but not written, and accountToken neither.
TEST(SettingsKeys, TheWindowsKeyTests) {
    struct Case {
        std::string key;
        bool read, write;
    };
    const Case cases[] = {
        {"uiTheme", true, true},
        {"titlebar", true, true},
        {"viewPrefs", true, true},
        {"accountName", true, true},
        {"accountState", true, true},
        {"accountCache", true, true},
        {"accountSite", true, false},
        {"accountToken", false, false},
        {"ui.a", true, true},
        {"ui." + std::string(64, 'z'), true, true},
        {"ui.A-z.0_9", true, true},
        {"ui.", false, false},
        {"ui." + std::string(65, 'z'), false, false},
        {"ui.a b", false, false},
        {"UI.a", false, false},
        {"ui.\xc3\xa9", false, false},
        {"", false, false},
        {"Titlebar", false, false},
        {"titlebar ", false, false},
        {"ui.a/", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_may_read(c.key), c.read) << c.key;
        EXPECT_EQ(window_may_write(c.key), c.write) << c.key;
    }
}

TEST(SettingsPath, MakesTheFolderEveryTimeAndNamesItsFailure) {
    TempDir dir;
    // Neither config nor deeper exists yet, so the call has to make the missing parents as well.
    auto p = settings_file_path_in(dir.at("config/deeper"), "org.qirooffice.sheet");
    ASSERT_TRUE(p) << p.failure;
    EXPECT_EQ(*p.value, dir.at("config/deeper/org.qirooffice.sheet/settings.json"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("config/deeper/org.qirooffice.sheet")));

    // A plain file where the base folder should be makes the creation fail. Only the start of the
    // message is compared, as the rest tells the cause.
    dir.file("plain", "x");
    auto bad = settings_file_path_in(dir.at("plain"), "org.qirooffice.sheet");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.failure.rfind("Failed to create app config dir: ", 0), 0u) << bad.failure;
}

TEST_F(Store, WrittenFormIsSortedIndentedAndHasNoFinalNewline) {
    // OJson keeps the order in which keys were inserted, so z before a here, and viewPrefs before
    // titlebar below, prove that the writer sorts at every depth. Arrays keep their own order, and
    // empty arrays and objects stay on one line.
    ASSERT_FALSE(write_setting(path, "viewPrefs", OJson::parse(R"({"z":1,"a":[1,{"y":true,"b":null}],"e":{}})"), tokens));
    ASSERT_FALSE(write_setting(path, "titlebar", "integrated", tokens));
    ASSERT_FALSE(write_setting(path, "ui.list", OJson::array(), tokens));
    EXPECT_EQ(text(),
              "{\n"
              "  \"titlebar\": \"integrated\",\n"
              "  \"ui.list\": [],\n"
              "  \"viewPrefs\": {\n"
              "    \"a\": [\n"
              "      1,\n"
              "      {\n"
              "        \"b\": null,\n"
              "        \"y\": true\n"
              "      }\n"
              "    ],\n"
              "    \"e\": {},\n"
              "    \"z\": 1\n"
              "  }\n"
              "}");
    EXPECT_EQ(settings_text(SettingsMap::object()), "{}");
}

TEST_F(Store, NullRemovesTheKeyAndTheWindowReadsWhatIsThere) {
    put(R"({"accountSite":"https://qirooffice.org","titlebar":"system"})");
    EXPECT_EQ(*window_get_setting(ok_path(), "accountSite").value, "https://qirooffice.org");
    // A refused key must touch neither the file nor the token store, which is still empty after
    // both refusals.
    EXPECT_EQ(window_set_setting(ok_path(), "accountSite", "x", tokens), kRefusedKey);
    EXPECT_EQ(window_get_setting(ok_path(), "accountToken").failure, kRefusedKey);
    EXPECT_EQ(window_set_setting(ok_path(), "accountToken", "x", tokens), kRefusedKey);
    EXPECT_FALSE(tokens.token);

    ASSERT_FALSE(window_set_setting(ok_path(), "titlebar", nullptr, tokens));
    // An absent key is a success holding null, not a failure.
    EXPECT_EQ(*window_get_setting(ok_path(), "titlebar").value, nullptr);
    EXPECT_EQ(text(), "{\n  \"accountSite\": \"https://qirooffice.org\"\n}");
    // Removing what is absent still writes.
    ASSERT_FALSE(window_set_setting(ok_path(), "uiTheme", nullptr, tokens));

    // When the folder cannot be made, a read still answers null, but a write hands the failure
    // back so that a lost change is noticed.
    auto failed = SettingsResult<std::string>::fail("Failed to create app config dir: no");
    EXPECT_EQ(*window_get_setting(failed, "titlebar").value, nullptr);
    EXPECT_EQ(window_set_setting(failed, "titlebar", "system", tokens), failed.failure);
}

// Even a write of the token alone rewrites the file, which is why "{}" appears. read_settings adds
// the token from the store to what the file holds; read_settings_file shows the file alone.
TEST_F(Store, TheTokenGoesToTheStoreAndNeverIntoTheFile) {
    ASSERT_FALSE(write_setting(path, "accountToken", "secret-1", tokens));
    EXPECT_EQ(tokens.token, "secret-1");
    EXPECT_EQ(text(), "{}");
    EXPECT_EQ(read_settings(path, tokens)["accountToken"], "secret-1");
    EXPECT_TRUE(read_settings_file(path).empty());
    EXPECT_TRUE(has_account_token(path, tokens));
    ASSERT_FALSE(write_setting(path, "accountToken", nullptr, tokens));
    EXPECT_FALSE(tokens.token);
    EXPECT_FALSE(has_account_token(path, tokens));
    // The token must be a string or null; a number is an error.
    EXPECT_TRUE(write_setting(path, "accountToken", 5, tokens));
}

TEST_F(Store, ATokenLeftInTheFileMovesIntoTheStore) {
    put(R"({"accountToken":"old-token","accountName":"Ada"})");
    // The store is still empty here, so a token found only in the file counts as well.
    EXPECT_TRUE(has_account_token(path, tokens));
    // Writing any key moves the token, not just a write of the token itself.
    ASSERT_FALSE(write_setting(path, "titlebar", "system", tokens));
    EXPECT_EQ(tokens.token, "old-token");
    EXPECT_EQ(text(), "{\n  \"accountName\": \"Ada\",\n  \"titlebar\": \"system\"\n}");
    EXPECT_EQ(read_settings(path, tokens)["accountToken"], "old-token");

    // A store that already holds a token keeps it.
    put(R"({"accountToken":"older"})");
    // The store still holds old-token from the first half, so older is dropped from the file and
    // does not replace it.
    ASSERT_FALSE(write_setting(path, "titlebar", "system", tokens));
    EXPECT_EQ(tokens.token, "old-token");
    EXPECT_EQ(text().find("older"), std::string::npos);

    // A store that refuses fails the write before the file changes.
    FakeTokens refusing;
    refusing.refuse = "Cannot autolaunch D-Bus without X11 $DISPLAY";
    put(R"({"accountToken":"kept"})");
    // The store is asked before the file is rewritten. In the other order a refusal would lose the
    // token, gone from the file and held nowhere else.
    EXPECT_EQ(write_setting(path, "titlebar", "system", refusing), refusing.refuse);
    EXPECT_EQ(text(), R"({"accountToken":"kept"})");
    // Other keys are written as usual where the file holds no token.
    put("{}");
    EXPECT_EQ(write_setting(path, "accountToken", "t", refusing), refusing.refuse);
    ASSERT_FALSE(write_setting(path, "titlebar", "integrated", refusing));
    EXPECT_EQ(text(), "{\n  \"titlebar\": \"integrated\"\n}");
}

TEST_F(Store, ClearingTheAccountEmptiesTheFileWhateverTheStoreSays) {
    std::filesystem::remove(path);
    // With no file to clear, the call still succeeds and leaves an empty object behind.
    ASSERT_FALSE(clear_account_keys(path, tokens));
    EXPECT_EQ(text(), "{}");

    tokens.token = "t";
    put(R"({"accountName":"A","accountState":{},"accountCache":{},"accountToken":"x","titlebar":"system"})");
    ASSERT_FALSE(clear_account_keys(path, tokens));
    EXPECT_FALSE(tokens.token);
    EXPECT_EQ(text(), "{\n  \"titlebar\": \"system\"\n}");

    // Here the order of moving a token is turned round: the account keys leave the file even
    // though the store refuses, and the refusal is still returned.
    tokens.refuse = "The keyring is unreachable.";
    put(R"({"accountName":"A","titlebar":"system"})");
    EXPECT_EQ(clear_account_keys(path, tokens), tokens.refuse);
    EXPECT_EQ(text(), "{\n  \"titlebar\": \"system\"\n}");
}

TEST_F(Store, ADamagedFileReadsAsEmptyAndIsKeptAside) {
    // In turn: not an object, cut short, not UTF-8, text after the object, empty, an array nested
    // 300 deep, and 257 levels inside a value, one over the limit.
    const std::string damaged[] = {
        "[1,2]",
        R"({"titlebar": "sys)",
        "{\"a\":\"\xff\"}",
        R"({"a":1} x)",
        "",
        std::string(300, '[') + std::string(300, ']'),
        "{\"a\":" + std::string(257, '[') + std::string(257, ']') + "}",
    };
    for (const auto& bad : damaged) {
        put(bad);
        EXPECT_EQ(*window_get_setting(ok_path(), "titlebar").value, nullptr) << bad;
        ASSERT_FALSE(write_setting(path, "titlebar", "system", tokens)) << bad;
        EXPECT_EQ(text(), "{\n  \"titlebar\": \"system\"\n}");
        // The name of the kept copy is fixed, so each round replaces the copy of the round before.
        EXPECT_EQ(read_file(path + ".damaged"), bad);
    }
    // White space after the object is allowed; 256 levels inside a value are too.
    std::string deep = "{\"a\":" + std::string(256, '[') + std::string(256, ']') + "} \n";
    put(deep);
    EXPECT_FALSE(read_settings_file(path).empty());

    // 16 << 20 is 16,777,216 spaces before the object. The stray x after it still makes the file
    // read as empty.
    put(std::string(16u << 20, ' ') + "{}x");
    EXPECT_TRUE(read_settings_file(path).empty());
}

TEST_F(Store, AFileThatCannotBeReadFailsTheWriteAndStays) {
    // Permission bits do not stop root, so the read would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    put(R"({"titlebar":"system"})");
    ::chmod(path.c_str(), 0);
    // An unreadable file must not pass for an empty or damaged one, or the write would replace
    // settings that are still good. The mode is put back before the checks so that text() can read
    // the file.
    auto err = write_setting(path, "titlebar", "integrated", tokens);
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(err, "Permission denied");
    EXPECT_EQ(text(), R"({"titlebar":"system"})");
}

TEST_F(Store, AFolderInPlaceOfTheFileFailsTheWrite) {
    std::filesystem::create_directories(path);
    auto err = write_setting(path, "titlebar", "integrated", tokens);
    // Has to be fatal, because the next line dereferences the error.
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, "Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(Store, TooDeepAValueIsRefusedBeforeAnythingIsWritten) {
    put(R"({"titlebar":"system"})");
    // Each turn wraps the value in one more array, so 257 turns give 257 levels and 256 is the
    // deepest that fits. A read has the same limit, so what is written can be read back.
    OJson deep = 1;
    for (int i = 0; i < 257; ++i) deep = OJson::array({deep});
    EXPECT_EQ(write_setting(path, "viewPrefs", deep, tokens), kTooDeep);
    // The compact text is unchanged; a rewrite would have indented it.
    EXPECT_EQ(text(), R"({"titlebar":"system"})");
    OJson fits = 1;
    for (int i = 0; i < 256; ++i) fits = OJson::array({fits});
    EXPECT_FALSE(write_setting(path, "viewPrefs", fits, tokens));
}

TEST_F(Store, ALeftoverTemporaryFailsOneWriteAndIsRemoved) {
    put(R"({"titlebar":"system"})");
    // Every name the next write could take, whatever the counter reached.
    std::vector<std::string> planted;
    // The temporary name holds the process id and a counter that earlier writes in this process
    // may have advanced, so a wide range is planted.
    for (int n = 0; n < 1024; ++n)
        planted.push_back(dir.file("org.qirooffice.sheet/settings.json." + std::to_string(::getpid()) +
                                   "-" + std::to_string(n) + ".part", "left"));
    int failures = 0;
    std::optional<std::string> last;
    // Stops at the first failure, so just one planted file is met.
    for (int i = 0; i < 64 && failures == 0; ++i) {
        last = write_setting(path, "titlebar", "integrated", tokens);
        if (last) ++failures;
    }
    ASSERT_EQ(failures, 1);
    EXPECT_EQ(*last, "File exists");
    EXPECT_EQ(text(), R"({"titlebar":"system"})");
    int removed = 0;
    // remove returns false for a file already gone, so this counts those that the failed write
    // deleted: exactly one. It also clears the rest, which leaves the next write a free name.
    for (const auto& p : planted) removed += !std::filesystem::remove(p);
    EXPECT_EQ(removed, 1);
    ASSERT_FALSE(write_setting(path, "titlebar", "integrated", tokens));
    EXPECT_EQ(text(), "{\n  \"titlebar\": \"integrated\"\n}");
    int left = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.at("org.qirooffice.sheet")))
        left += e.path().extension() == ".part";
    EXPECT_EQ(left, 0);
}

TEST_F(Store, TwoWritersAtOnceBothSurvive) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([this, t] {
            // Each write reads and replaces the whole file. Without a lock around both steps, one
            // thread would write back an old copy and drop another's key. Each thread ends on i =
            // 9, hence the four nines.
            for (int i = 0; i < 10; ++i)
                EXPECT_FALSE(write_setting(path, "ui.k" + std::to_string(t), i, tokens));
        });
    for (auto& w : writers) w.join();
    auto map = read_settings_file(path);
    EXPECT_EQ(map.size(), 4u);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(map["ui.k" + std::to_string(t)], 9);
}

TEST_F(Store, PythonsJsonToolWritesTheSameBytes) {
    if (std::system("python3 -c 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    // Chosen for the spots where two writers could differ: an empty key, B before b in byte order,
    // a fraction, a negative number, an escaped quote and newline, and empty containers.
    ASSERT_FALSE(write_setting(path, "viewPrefs",
                               OJson::parse(R"({"b":[1.5,-2,"\u00e9\n\"",[],{}],"B":{"z":null,"a":false},"":0})"),
                               tokens));
    ASSERT_FALSE(write_setting(path, "accountName", "Zo\xc3\xab", tokens));
    std::string out = dir.at("tool.json");
    // --no-ensure-ascii keeps ë as its UTF-8 bytes instead of an escape.
    std::string cmd = "python3 -m json.tool --sort-keys --indent 2 --no-ensure-ascii '" + path + "' '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string tool = read_file(out);
    ASSERT_FALSE(tool.empty());
    // The tool ends its output with a newline and the store does not.
    if (tool.back() == '\n') tool.pop_back();
    EXPECT_EQ(text(), tool);
}

// A token an earlier version left in a file everyone could read goes into
// the store the first time the settings are read, and out of the file, which
// is the user's alone from then on; a store that will not take it leaves the
// token where it was (it is not lost) but no longer readable by others.
TEST_F(Store, ATokenInTheFileMovesOutOnTheFirstReadAndTheFileBecomesPrivate) {
    auto mode = [&] {
        // Zeroed, so a failed stat gives mode 0 and not leftover memory. The mask below drops the
        // file type and keeps the nine permission bits.
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    };
    put(R"({"accountName":"Ada","accountToken":"old-token"})");
    ::chmod(path.c_str(), 0644);
    // This read has side effects: it fills the store, rewrites the file and narrows its mode from
    // 0644 to 0600.
    EXPECT_EQ(read_settings(path, tokens)["accountToken"], "old-token");
    EXPECT_EQ(tokens.token, "old-token");
    EXPECT_EQ(text(), "{\n  \"accountName\": \"Ada\"\n}");
    EXPECT_EQ(mode(), 0600u);
    // Once: the file holds no token any more.
    EXPECT_EQ(move_file_token(path, tokens), std::nullopt);
    EXPECT_EQ(text(), "{\n  \"accountName\": \"Ada\"\n}");

    FakeTokens refusing;
    refusing.refuse = "The Secret Service is not running";
    put(R"({"accountToken":"kept"})");
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(move_file_token(path, refusing), refusing.refuse);
    // The token is still returned, now from the file. The text stays byte for byte the same while
    // the mode is narrowed.
    EXPECT_EQ(read_settings(path, refusing)["accountToken"], "kept");
    EXPECT_EQ(text(), R"({"accountToken":"kept"})");
    EXPECT_EQ(mode(), 0600u);

    // Any write leaves the file the user's alone, whatever mode it had.
    put("{}");
    ::chmod(path.c_str(), 0666);
    ASSERT_FALSE(write_setting(path, "titlebar", "system", tokens));
    EXPECT_EQ(mode(), 0600u);
}
