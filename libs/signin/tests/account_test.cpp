/*
 * Runs the account requests against small servers on this computer and checks both sides: what the
 * caller gets back and what the server saw. Settings live in a map inside the fixture, so a test
 * can put in an address and a token, make the store fail, and look at what is left afterwards. The
 * site's base address comes from accountSite in that map, while failure sentences are expected to
 * name the built-in site. Most tests start their server first, because its address has to go into
 * the settings before the request is made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "local_server.h"
#include "signin/account.h"
#include "signin/http.h"
#include "signin/site.h"

using namespace qiro::signin;
using signin_test::LocalServer;
using signin_test::Script;
using signin_test::SelfSignedServer;
using OJson = nlohmann::ordered_json;

namespace {

// The settings in memory; `refuse` makes every change fail with that sentence.
struct MemoryStore : AccountStore {
    nlohmann::json map = nlohmann::json::object();
    std::optional<std::string> refuse;
    nlohmann::json read() override { return map; }
    std::optional<std::string> store_token(const std::string& token) override {
        // Refusing comes before any change, so the map stays as it was, like a store whose write
        // failed.
        if (refuse) return refuse;
        map["accountToken"] = token;
        return std::nullopt;
    }
    std::optional<std::string> clear_account() override {
        if (refuse) return refuse;
        for (const char* k : {"accountToken", "accountState", "accountCache", "accountName"}) map.erase(k);
        return std::nullopt;
    }
};

const char* kBuiltin = "https://qirooffice.org";

// GoogleTest builds a new fixture for each test, so neither settings nor a changed time limit
// carry over to the next one.
struct Account : ::testing::Test {
    MemoryStore store;
    // Requests may take 2 seconds here, not the default 30, so a test whose server hangs ends
    // soon.
    Site site{kBuiltin, 2000, 4000};
    // Runs once before the first test of the suite, which puts libcurl's set-up ahead of every
    // send.
    static void SetUpTestSuite() { start_http(); }
    // Fills in a complete account. The slash after the address checks that account_site_base trims
    // it, and "titlebar" stands for a setting outside the account that clearing must leave alone.
    void signed_in(const LocalServer& server) {
        store.map = {{"accountSite", server.base() + "/"},
                     {"accountToken", "tok-123"},
                     {"accountState", {{"name", "Ann"}}},
                     {"accountCache", {{"name", "Ann"}}},
                     {"accountName", "Ann"},
                     {"titlebar", "system"}};
    }
    bool account_kept() const { return store.map.contains("accountToken") && store.map.contains("accountState"); }
};

}  // namespace

// The token ends in "==" to take the padding path of token_acceptable. The empty authorization
// shows that the exchange itself carries no bearer token.
TEST_F(Account, ExchangeStoresAnAcceptableToken) {
    LocalServer server({{"/api/token/", Script{200, "{\"token\": \"abc.def==\"}"}}});
    store.map = {{"accountSite", server.base()}};
    EXPECT_EQ(exchange(store, site, "the-code", "the-verifier"), std::nullopt);
    EXPECT_EQ(store.map["accountToken"], "abc.def==");
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/token/");
    EXPECT_EQ(seen[0].authorization, "");
    EXPECT_EQ(seen[0].content_type, "application/json");
    EXPECT_EQ(OJson::parse(seen[0].body), (OJson{{"code", "the-code"}, {"verifier", "the-verifier"}}));
}

TEST_F(Account, ExchangeFailures) {
    struct Case {
        Script answer;
        std::string failure;
    };
    // The first five answers have an error status, where only a text "error" is passed on; the
    // rest are 200 answers whose token is absent, of the wrong type or not acceptable. The last
    // token has 16385 characters, one more than the limit.
    const Case cases[] = {
        {{400, "{\"error\": \"That code has expired.\"}"}, "That code has expired."},
        {{400, "{\"error\": \"\"}"}, ""},
        {{400, "{\"detail\": \"no\"}"}, kNoIssue},
        {{400, "{\"error\": 5}"}, kNoIssue},
        {{500, "<html>oops</html>"}, kNoIssue},
        {{200, "{}"}, kNoToken},
        {{200, "{\"token\": \"\"}"}, kNoToken},
        {{200, "{\"token\": 17}"}, kNoToken},
        {{200, "not json"}, kNoToken},
        // A line break would write headers of its own into later requests.
        {{200, "{\"token\": \"abc\\r\\nX-Evil: 1\"}"}, kNoToken},
        {{200, "{\"token\": \"" + std::string(16385, 'a') + "\"}"}, kNoToken},
    };
    for (const auto& c : cases) {
        LocalServer server({{"/api/token/", c.answer}});
        store.map = {{"accountSite", server.base()}};
        // An Outcome holding "" is not equal to nullopt, so the case with the empty "error" also
        // proves that a failure was reported.
        EXPECT_EQ(exchange(store, site, "c", "v"), c.failure) << c.answer.body.substr(0, 40);
        EXPECT_FALSE(store.map.contains("accountToken"));
    }
}

// The token itself is acceptable here, so the sentence can only come from store_token.
TEST_F(Account, ExchangePassesOnTheStoresFailure) {
    LocalServer server({{"/api/token/", Script{200, "{\"token\": \"abc\"}"}}});
    store.map = {{"accountSite", server.base()}};
    store.refuse = "The keyring is locked.";
    EXPECT_EQ(exchange(store, site, "c", "v"), "The keyring is locked.");
}

// The stored address ends in a slash, so the paths checked at the end also show that base and path
// are joined with a single one.
TEST_F(Account, AuthorizedGetsCarryTheToken) {
    LocalServer server({{"/api/whoami/", Script{200, "{\"username\": \"ann\", \"name\": \"Ann\"}"}},
                        {"/api/destinations/", Script{200, "{\"destinations\": [1]}"}}});
    signed_in(server);
    auto who = whoami(store, site);
    ASSERT_TRUE(who) << who.error();
    EXPECT_EQ(who->status, 200u);
    EXPECT_EQ(who->body, (OJson{{"username", "ann"}, {"name", "Ann"}}));
    auto dest = destinations(store, site);
    ASSERT_TRUE(dest) << dest.error();
    EXPECT_EQ(dest->body["destinations"], OJson::array({1}));
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& s : seen) {
        EXPECT_EQ(s.method, "GET");
        EXPECT_EQ(s.authorization, "Bearer tok-123");
    }
    EXPECT_EQ(seen[0].path, "/api/whoami/");
    EXPECT_EQ(seen[1].path, "/api/destinations/");
}

// Covers a token that is absent, empty or not text. Each must give status 0 with a null body, and
// the server must have seen no request at all.
TEST_F(Account, NoTokenAsksNothing) {
    LocalServer server({});
    for (auto token : {nlohmann::json(), nlohmann::json(""), nlohmann::json(7)}) {
        store.map = {{"accountSite", server.base()}};
        // The null entry stands for a settings map without the key.
        if (!token.is_null()) store.map["accountToken"] = token;
        // Both requests have the same signature, so one loop can call them through a pointer.
        for (auto* get : {&whoami, &destinations}) {
            auto r = get(store, site);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 0u);
            EXPECT_TRUE(r->body.is_null());
        }
    }
    EXPECT_TRUE(server.seen().empty());
}

// destinations has to go first: whoami clears the token, after which destinations would ask
// nothing and return status 0.
TEST_F(Account, A401FromWhoamiAloneForgetsTheAccount) {
    LocalServer server({{"/api/whoami/", Script{401, "{\"detail\": \"gone\"}"}},
                        {"/api/destinations/", Script{401, "{\"detail\": \"gone\"}"}}});
    signed_in(server);
    auto dest = destinations(store, site);
    ASSERT_TRUE(dest);
    EXPECT_EQ(dest->status, 401u);
    EXPECT_TRUE(account_kept());
    auto who = whoami(store, site);
    ASSERT_TRUE(who);
    EXPECT_EQ(who->status, 401u);
    EXPECT_EQ(who->body, (OJson{{"detail", "gone"}}));
    // Comparing the whole map shows that the account's four keys are gone and that the address and
    // "titlebar" are still there.
    EXPECT_EQ(store.map, (nlohmann::json{{"accountSite", server.base() + "/"}, {"titlebar", "system"}}));
}

// The store's failure takes the place of the 401 reply, so the caller learns that the account was
// not cleared.
TEST_F(Account, A401WhoseClearingFailsFailsWithIt) {
    LocalServer server({{"/api/whoami/", Script{401, "{}"}}});
    signed_in(server);
    store.refuse = "Disk full.";
    auto who = whoami(store, site);
    ASSERT_FALSE(who);
    EXPECT_EQ(who.error(), "Disk full.");
}

// A body that is not JSON becomes null without turning the reply into an error, and a status other
// than 401 leaves the account in place.
TEST_F(Account, OtherStatusesPassThrough) {
    LocalServer server({{"/api/whoami/", Script{500, "<html>"}}});  // destinations: 404
    signed_in(server);
    auto who = whoami(store, site);
    ASSERT_TRUE(who);
    EXPECT_EQ(who->status, 500u);
    EXPECT_TRUE(who->body.is_null());
    auto dest = destinations(store, site);
    ASSERT_TRUE(dest);
    EXPECT_EQ(dest->status, 404u);
    EXPECT_TRUE(account_kept());
}

TEST_F(Account, AnAddressThatIsNotSecureGetsNothing) {
    for (const char* address : {"http://example.org", "http://127.0.0.2:1", "HTTPS://example.org",
                                "https://ann@example.org", "http://127.0.0.1:"}) {
        // Set again for each address because sign_out at the end of the loop removes the token.
        store.map = {{"accountSite", address}, {"accountToken", "tok"}};
        EXPECT_EQ(exchange(store, site, "c", "v"), kNotSecure) << address;
        auto who = whoami(store, site);
        ASSERT_FALSE(who);
        EXPECT_EQ(who.error(), kNotSecure);
        auto dest = destinations(store, site);
        ASSERT_FALSE(dest);
        EXPECT_EQ(dest.error(), kNotSecure);
        // Signing out still forgets, without sending.
        EXPECT_EQ(sign_out(store, site), std::nullopt);
        EXPECT_FALSE(store.map.contains("accountToken"));
    }
}

TEST_F(Account, NoAnswerNamesTheBuiltInSite) {
    {
        // A connection that closes without an answer counts as unreachable, not as timed out.
        LocalServer closing({}, LocalServer::Mode::close_at_once);
        store.map = {{"accountSite", closing.base()}, {"accountToken", "tok"}};
        EXPECT_EQ(exchange(store, site, "c", "v"), "Could not reach qirooffice.org.");
        EXPECT_EQ(whoami(store, site).error(), "Could not reach qirooffice.org.");
        // Only a 401 may clear the account; a request that got no answer must keep it.
        EXPECT_TRUE(store.map.contains("accountToken"));
    }
    {
        LocalServer silent({{"/api/token/", Script::never()}, {"/api/whoami/", Script::never()}});
        store.map = {{"accountSite", silent.base()}, {"accountToken", "tok"}};
        // Shortened to 300 ms because both requests below wait out the whole limit.
        site.request_ms = 300;
        EXPECT_EQ(exchange(store, site, "c", "v"), "qirooffice.org took too long to answer.");
        EXPECT_EQ(whoami(store, site).error(), "qirooffice.org took too long to answer.");
        EXPECT_TRUE(store.map.contains("accountToken"));
    }
}

TEST_F(Account, TooMuchIsRefused) {
    // The two quotes count as well: the first body is kMaxBody + 2 bytes and is refused, the
    // second is exactly kMaxBody, 8,388,608 bytes, and passes because take stops only above the
    // limit.
    LocalServer server({{"/api/whoami/", Script{200, "\"" + std::string(kMaxBody, 'a') + "\""}},
                        {"/api/destinations/", Script{200, "\"" + std::string(kMaxBody - 2, 'a') + "\""}}});
    signed_in(server);
    EXPECT_EQ(whoami(store, site).error(), kTooMuch);
    auto dest = destinations(store, site);
    ASSERT_TRUE(dest) << dest.error();
    EXPECT_EQ(dest->body.get_ref<const std::string&>().size(), kMaxBody - 2);
}

// The 204 answer has no body, which does not matter, since sign_out ignores the answer.
TEST_F(Account, SignOutTellsTheSiteAndForgets) {
    LocalServer server({{"/api/sign-out/", Script{204, ""}}});
    signed_in(server);
    EXPECT_EQ(sign_out(store, site), std::nullopt);
    EXPECT_FALSE(store.map.contains("accountToken"));
    EXPECT_FALSE(store.map.contains("accountName"));
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].authorization, "Bearer tok-123");
    EXPECT_EQ(seen[0].body, "");
}

TEST_F(Account, SignOutWithoutATokenSendsNothing) {
    LocalServer server({});
    store.map = {{"accountSite", server.base()}, {"accountName", "Ann"}};
    EXPECT_EQ(sign_out(store, site), std::nullopt);
    EXPECT_FALSE(store.map.contains("accountName"));
    EXPECT_TRUE(server.seen().empty());
    // With no token there is still something to clear, so the store's failure is returned even
    // though nothing was sent.
    store.refuse = "Disk full.";
    EXPECT_EQ(sign_out(store, site), "Disk full.");
}

// The one case that waits out the real sign-out limit.
TEST_F(Account, SignOutAgainstASilentSiteStopsWaitingAfterFourSeconds) {
    LocalServer server({{"/api/sign-out/", Script::never()}});
    signed_in(server);
    // Takes the default limits from Site, so a change to sign_out_ms there shows up in this test.
    Site real{kBuiltin};
    auto began = std::chrono::steady_clock::now();
    // The request runs into its limit, yet the outcome is a success because the store did clear
    // the account.
    EXPECT_EQ(sign_out(store, real), std::nullopt);
    auto waited = std::chrono::steady_clock::now() - began;
    // Half a second under the 4000 ms limit; a shorter wait would mean that sign_out gave up early
    // or never waited.
    EXPECT_GE(waited, std::chrono::milliseconds(3500));
    // Without the limit the wait would last as long as the server holds on
    // (30 s); the room below that is left to a loaded machine.
    EXPECT_LT(waited, std::chrono::milliseconds(20000));
    EXPECT_FALSE(store.map.contains("accountToken"));
    // The request did reach the server, so the wait was for an answer and not for a connection.
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(Account, ASelfSignedCertificateIsRefused) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("signin-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        SelfSignedServer server(dir);
        store.map = {{"accountSite", server.base()}, {"accountToken", "tok"}};
        // A refused certificate falls under the unreachable kind, so the user reads the same
        // sentence as for a site that is down.
        EXPECT_EQ(exchange(store, site, "c", "v"), "Could not reach qirooffice.org.");
        EXPECT_EQ(whoami(store, site).error(), "Could not reach qirooffice.org.");
        // The handshake reached the server and the client turned it away.
        EXPECT_NE(server.refusal().find("unknown ca"), std::string::npos) << server.refusal();
    }
    // The inner block has ended the server by now, so its directory is no longer in use when it is
    // removed.
    std::filesystem::remove_all(dir);
}

// The redirect leads to a server that would answer 200, so following it would change the status
// and leave a request in its list. The 302 must come back as an ordinary reply.
TEST_F(Account, NoRedirectIsFollowed) {
    LocalServer elsewhere({{"/api/whoami/", Script{200, "{\"username\": \"eve\"}"}}});
    LocalServer server({{"/api/whoami/", Script::redirect(elsewhere.base() + "/api/whoami/")}});
    signed_in(server);
    auto who = whoami(store, site);
    ASSERT_TRUE(who) << who.error();
    EXPECT_EQ(who->status, 302u);
    EXPECT_TRUE(elsewhere.seen().empty());
}
