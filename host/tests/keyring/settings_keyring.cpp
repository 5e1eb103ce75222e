// The settings store against a real Secret Service on a private session bus
// (run by run_keyring.sh): with gnome-keyring owning it, and with nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/settings_store.h"

using namespace host;

namespace {

std::string read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What secret-tool finds for the application; none when it finds nothing.
std::optional<std::string> secret_tool_lookup() {
    FILE* p = ::popen("secret-tool lookup application org.qirooffice.sheet 2>/dev/null", "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = ::pclose(p);
    if (status != 0) return std::nullopt;
    return out;
}

struct Keyring : ::testing::Test {
    std::string folder;
    std::string path;
    void SetUp() override {
        const char* home = std::getenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(home) << "run through run_keyring.sh";
        auto p = settings_file_path_in(home, kSettingsApp);
        ASSERT_TRUE(p) << p.failure;
        path = *p.value;
        std::filesystem::remove(path);
        (void)secret_service_tokens().clear();  // what an earlier case left
    }
};

using WithService = Keyring;
using WithoutService = Keyring;

}  // namespace

TEST_F(WithService, TheTokenLivesOnlyInTheKeyring) {
    TokenStore& tokens = secret_service_tokens();
    ASSERT_FALSE(write_setting(path, "accountToken", "tok-\xc3\xa9-1", tokens));
    EXPECT_EQ(secret_tool_lookup(), "tok-\xc3\xa9-1");
    EXPECT_EQ(read_file(path), "{}");
    EXPECT_TRUE(tokens.exists());
    EXPECT_TRUE(has_account_token(path, tokens));
    EXPECT_EQ(read_settings(path, tokens)["accountToken"], "tok-\xc3\xa9-1");

    ASSERT_FALSE(clear_account_keys(path, tokens));
    EXPECT_EQ(secret_tool_lookup(), std::nullopt);
    EXPECT_FALSE(tokens.exists());
    EXPECT_FALSE(read_settings(path, tokens).contains("accountToken"));
    // Deleting what is not there is no failure.
    EXPECT_FALSE(tokens.clear());
}

TEST_F(WithService, ATokenInTheFileMovesIntoTheKeyring) {
    TokenStore& tokens = secret_service_tokens();
    std::ofstream(path, std::ios::binary) << R"({"accountToken":"from-file","accountName":"Ada"})";
    ASSERT_FALSE(write_setting(path, "titlebar", "integrated", tokens));
    EXPECT_EQ(secret_tool_lookup(), "from-file");
    std::string text = read_file(path);
    EXPECT_EQ(text, "{\n  \"accountName\": \"Ada\",\n  \"titlebar\": \"integrated\"\n}");
    EXPECT_EQ(text.find("from-file"), std::string::npos);
    ASSERT_FALSE(clear_account_keys(path, tokens));
    EXPECT_EQ(read_file(path), "{\n  \"titlebar\": \"integrated\"\n}");
}

TEST_F(WithoutService, StoringFailsAndOtherKeysAreSaved) {
    TokenStore& tokens = secret_service_tokens();
    auto err = write_setting(path, "accountToken", "never-kept", tokens);
    ASSERT_TRUE(err);
    EXPECT_FALSE(err->empty());
    EXPECT_EQ(err->find("never-kept"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path) && read_file(path).find("never-kept") != std::string::npos);
    ASSERT_FALSE(write_setting(path, "titlebar", "system", tokens));
    EXPECT_EQ(read_file(path), "{\n  \"titlebar\": \"system\"\n}");
    EXPECT_FALSE(read_settings(path, tokens).contains("accountToken"));
    EXPECT_FALSE(has_account_token(path, tokens));
    // Sign-out still empties the file and reports the store's failure.
    std::ofstream(path, std::ios::binary) << R"({"accountName":"Ada","titlebar":"system"})";
    EXPECT_TRUE(clear_account_keys(path, tokens));
    EXPECT_EQ(read_file(path), "{\n  \"titlebar\": \"system\"\n}");
}
