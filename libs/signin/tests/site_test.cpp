#include <gtest/gtest.h>

#include "signin/account.h"
#include "signin/site.h"

using namespace qiro::signin;

namespace {
const char* kBuiltin = "https://qirooffice.org";
}

TEST(SiteBase, TrimsSlashesAndFallsBack) {
    struct Case {
        nlohmann::json setting;
        std::string base;
    };
    const Case cases[] = {
        {"https://example.org///", "https://example.org"},
        {"  https://example.org/  ", "https://example.org"},
        {"", kBuiltin},
        {"   ", kBuiltin},
        {"///", kBuiltin},
        {nullptr, kBuiltin},
        {42, kBuiltin},
        {nlohmann::json::object({{"a", 1}}), kBuiltin},
        {"https://example.org/sub/", "https://example.org/sub"},
    };
    for (const auto& c : cases) EXPECT_EQ(account_site_base(c.setting, kBuiltin), c.base) << c.setting.dump();
}

TEST(SiteAllowed, SecureOrThisComputer) {
    struct Case {
        const char* base;
        bool allowed;
    };
    const Case cases[] = {
        {"https://qirooffice.org", true},
        {"https://example.org:8443/path", true},
        {"http://127.0.0.1:8000", true},
        {"http://localhost", true},
        {"http://[::1]:9000", true},
        {"http://localhost/path", true},
        {"http://127.0.0.1:", false},
        {"http://127.0.0.2", false},
        {"http://example.org", false},
        {"http://127.0.0.1.example.org", false},
        {"http://localhost:80x", false},
        {"https://user@example.org", false},
        {"https://user:pw@example.org/", false},
        {"HTTPS://example.org", false},
        {"Https://example.org", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.org", false},
        {"https://example.org\\@evil", false},
        {"https://example.org\r\nX: y", false},
        {"https://example.org\x7f", false},
        {"http://127.0.0.1@evil.org", false},
        {"https://example.org/@not-authority", true},
        {"ftp://example.org", false},
        {"http://127.0.0.1:@other.host/", false},
        {"http://localhost:8000@other.host", false},
        {"http://127.0.0.1:99999", false},
        {"http://127.0.0.1:0", false},
        {"https://example.org%2f@evil", false},
        {"https://example.org:", false},
        {"https://[::1", false},
        {"https://[::1]x", false},
        {"https://[::1]:443/", true},
        {"example.org", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(site_allowed(c.base), c.allowed) << c.base;
}

TEST(FailureText, NamesTheBuiltInSite) {
    EXPECT_EQ(request_failure_text(true, kBuiltin), "qirooffice.org took too long to answer.");
    EXPECT_EQ(request_failure_text(false, kBuiltin), "Could not reach qirooffice.org.");
    EXPECT_EQ(host_name_of("https://example.org:8443/x"), "example.org");
}

TEST(Token, OnlyBearerCharacters) {
    struct Case {
        std::string token;
        bool ok;
    };
    const Case cases[] = {
        {"abc.DEF-123_~+/", true},
        {"abc==", true},
        {"a", true},
        {std::string(16384, 'a'), true},
        {std::string(16385, 'a'), false},
        {std::string(16383, 'a') + "=", true},
        {"", false},
        {"==", false},
        {"a=b", false},
        {"abc\r\nX-Evil: 1", false},
        {"abc\n", false},
        {"a b", false},
        {"a:b", false},
        {"caf\xc3\xa9", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(token_acceptable(c.token), c.ok) << c.token.substr(0, 40);
}

TEST(Body, NullUnlessJson) {
    EXPECT_EQ(body_json("{\"a\": [1, 2]} \n"), nlohmann::ordered_json::parse("{\"a\":[1,2]}"));
    EXPECT_EQ(body_json("\"text\""), "text");
    const std::string nulls[] = {
        "", "<html>", "{\"a\": 1} x", "{\"a\": \"\xff\"}", std::string(257, '[') + std::string(257, ']'),
    };
    for (const auto& b : nulls) EXPECT_TRUE(body_json(b).is_null()) << b.substr(0, 20);
    std::string deep = std::string(256, '[') + std::string(256, ']');
    EXPECT_TRUE(body_json(deep).is_array());
}
