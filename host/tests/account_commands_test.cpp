// The account commands over a private settings file and a token store in
// memory, against a scripted site on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>

#include <local_server.h>
#include <signin/http.h>

#include "desktop/account_commands.h"
#include "fake_tokens.h"
#include "temp_dir.h"

using namespace host;
using host::testing::FakeTokens;
using host::testing::read_file;
using host::testing::TempDir;
using signin_test::LocalServer;
using signin_test::Script;

namespace {

struct AccountCommands : ::testing::Test {
    TempDir dir;
    FakeTokens tokens;
    std::string path = dir.at("org.qirooffice.sheet/settings.json");
    qiro::signin::Site site = account_site();
    static void SetUpTestSuite() { qiro::signin::start_http(); }
    void SetUp() override {
        std::filesystem::create_directories(dir.at("org.qirooffice.sheet"));
        site.request_ms = 2000;
    }
    void settings(const std::string& text) { dir.file("org.qirooffice.sheet/settings.json", text); }
    // The answer's JSON text, or "fail: " and its sentence.
    std::string run(AccountCommand command, const std::string& code = {}, const std::string& verifier = {}) {
        Answer a = account_answer(command, {path, {}}, tokens, site, code, verifier);
        return a.ok() ? *a.text() : "fail: " + a.failure();
    }
};

}  // namespace

TEST(AccountSite, TheBuildsSiteWithTheClientsLimits) {
    auto site = account_site();
    EXPECT_EQ(site.builtin, "https://qirooffice.org");
    EXPECT_EQ(site.request_ms, 30000);
    EXPECT_EQ(site.sign_out_ms, 4000);
}

TEST_F(AccountCommands, APathThatCannotBeFoundFailsEveryCommand) {
    auto failed = SettingsResult<std::string>::fail("Failed to create app config dir: Permission denied");
    for (auto c : {AccountCommand::exchange, AccountCommand::whoami, AccountCommand::destinations,
                   AccountCommand::sign_out}) {
        Answer a = account_answer(c, failed, tokens, site, "c", "v");
        ASSERT_FALSE(a.ok());
        EXPECT_EQ(a.failure(), "Failed to create app config dir: Permission denied");
    }
}

TEST_F(AccountCommands, TheTokenGoesToTheStoreAndNeverIntoAnAnswer) {
    LocalServer server({{"/api/token/", Script{200, R"({"token": "secret-token-1"})"}},
                        {"/api/whoami/", Script{200, R"({"username": "ann@example.org", "name": ""})"}},
                        {"/api/destinations/", Script{200, R"({"destinations": []})"}},
                        {"/api/sign-out/", Script{200, "{}"}}});
    settings(R"({"accountSite": ")" + server.base() + R"(", "titlebar": "system"})");
    EXPECT_EQ(run(AccountCommand::exchange, "code", "verifier"), "null");
    EXPECT_EQ(tokens.token, "secret-token-1");
    std::string file = read_file(path);
    EXPECT_EQ(file.find("secret-token-1"), std::string::npos) << file;

    EXPECT_EQ(run(AccountCommand::whoami), R"({"status":200,"body":{"username":"ann@example.org","name":""}})");
    EXPECT_EQ(run(AccountCommand::destinations), R"({"status":200,"body":{"destinations":[]}})");
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].authorization, "Bearer secret-token-1");

    settings(R"({"accountName": "Ann", "accountSite": ")" + server.base() + R"(", "titlebar": "system"})");
    EXPECT_EQ(run(AccountCommand::sign_out), "null");
    EXPECT_EQ(tokens.token, std::nullopt);
    EXPECT_EQ(read_file(path), "{\n  \"accountSite\": \"" + server.base() + "\",\n  \"titlebar\": \"system\"\n}");
    EXPECT_EQ(server.seen().back().path, "/api/sign-out/");
}

TEST_F(AccountCommands, NoTokenIsStatusZero) {
    LocalServer server({});
    settings(R"({"accountSite": ")" + server.base() + R"("})");
    EXPECT_EQ(run(AccountCommand::whoami), R"({"status":0,"body":null})");
    EXPECT_EQ(run(AccountCommand::destinations), R"({"status":0,"body":null})");
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(AccountCommands, A401FromWhoamiClearsTheFileAndTheStore) {
    LocalServer server({{"/api/whoami/", Script{401, R"({"detail": "Invalid token."})"}},
                        {"/api/destinations/", Script{401, "{}"}}});
    tokens.token = "tok";
    settings(R"({"accountCache": {"name": "Ann"}, "accountName": "Ann", "accountSite": ")" + server.base() +
             R"(", "accountState": {"name": "Ann"}})");
    EXPECT_EQ(run(AccountCommand::destinations), R"({"status":401,"body":{}})");
    EXPECT_EQ(tokens.token, "tok");
    EXPECT_NE(read_file(path).find("accountState"), std::string::npos);
    EXPECT_EQ(run(AccountCommand::whoami), R"({"status":401,"body":{"detail":"Invalid token."}})");
    EXPECT_EQ(tokens.token, std::nullopt);
    EXPECT_EQ(read_file(path), "{\n  \"accountSite\": \"" + server.base() + "\"\n}");
}

TEST_F(AccountCommands, TheStoresFailureFailsTheExchange) {
    LocalServer server({{"/api/token/", Script{200, R"({"token": "tok"})"}}});
    settings(R"({"accountSite": ")" + server.base() + R"("})");
    tokens.refuse = "The keyring is locked.";
    EXPECT_EQ(run(AccountCommand::exchange, "c", "v"), "fail: The keyring is locked.");
}

TEST_F(AccountCommands, TheBuiltInSiteNamesTheFailures) {
    LocalServer closing({}, LocalServer::Mode::close_at_once);
    tokens.token = "tok";
    settings(R"({"accountSite": ")" + closing.base() + R"("})");
    EXPECT_EQ(run(AccountCommand::whoami), "fail: Could not reach qirooffice.org.");
    settings(R"({"accountSite": "http://example.org"})");
    EXPECT_EQ(run(AccountCommand::whoami),
              "fail: The account site is not a secure address, so nothing was sent.");
    EXPECT_EQ(tokens.token, "tok");
}
