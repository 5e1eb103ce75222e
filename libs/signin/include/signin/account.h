#pragma once
// The account's four requests: trading a sign-in code for a token, asking
// who is signed in and which destinations the account holds, and signing
// out. The token is read from and written to the store; it never leaves
// these functions but in the Authorization header to the checked site.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include <base/result.h>

namespace qiro::signin {

inline constexpr const char* kTooMuch = "The account site sent too much.";
inline constexpr const char* kNoIssue = "The site would not issue a token.";
inline constexpr const char* kNoToken = "The site did not send a token.";
inline constexpr const char* kCannotStart = "Could not start a connection: ";

// The settings the client reads and the two changes it makes. Failures are
// the store's own sentences.
class AccountStore {
public:
    virtual ~AccountStore() = default;
    // The settings map, accountToken included when one is stored.
    virtual nlohmann::json read() = 0;
    virtual std::optional<std::string> store_token(const std::string& token) = 0;
    // Forgets accountToken, accountState, accountCache and accountName.
    virtual std::optional<std::string> clear_account() = 0;
};

struct Site {
    std::string builtin;  // the built-in account site
    long request_ms = 30000;
    long sign_out_ms = 4000;
};

// The answer of whoami and destinations: status 0 and null when no token is
// stored and nothing was asked.
struct AccountReply {
    unsigned status = 0;
    nlohmann::ordered_json body;
};

using ReplyResult = qiro::basic_result<AccountReply, std::string>;
// None on success, else the failure's sentence.
using Outcome = std::optional<std::string>;

Outcome exchange(AccountStore& store, const Site& site, const std::string& code,
                 const std::string& verifier);
ReplyResult whoami(AccountStore& store, const Site& site);
ReplyResult destinations(AccountStore& store, const Site& site);
// Tells the site, within its short limit, whatever it answers; then forgets.
Outcome sign_out(AccountStore& store, const Site& site);

// A bearer token of at most 16,384 characters: letters, digits, "-._~+/",
// then any "=" at the end. Nothing else can reach a header line.
bool token_acceptable(std::string_view token);

// A body as JSON; null when it is not JSON, not UTF-8 or nests deeper than 256.
nlohmann::ordered_json body_json(std::string_view body);

}  // namespace qiro::signin
