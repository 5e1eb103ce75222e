#pragma once
// Where the account's token may go: the site's base address and its check,
// and the sentences of a request that got no answer.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace qiro::signin {

inline constexpr const char* kNotSecure =
    "The account site is not a secure address, so nothing was sent.";

// accountSite when it is text, trimmed and without trailing slashes; the
// built-in site when it is absent, not text or nothing is left.
std::string account_site_base(const nlohmann::json& setting, std::string_view builtin);

// An https address with a usable authority, or plain http to this computer.
bool site_allowed(std::string_view base);

// The host name of an address: what lies between "://" and the first "/",
// ":", "?" or "#".
std::string host_name_of(std::string_view address);

// "<host> took too long to answer." or "Could not reach <host>.", naming the
// built-in site whatever accountSite says.
std::string request_failure_text(bool timed_out, std::string_view builtin);

}  // namespace qiro::signin
