#pragma once
// Where the account's token may go: the site's base address and its check,
// and the sentences of a request that got no answer.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace qiro::signin {

inline constexpr const char* kNotSecure =
    "The account site is not a secure address, so nothing was sent.";

// An http or https address taken apart the way a browser reads it, so that
// what is checked is the host the browser would reach.
struct WebAddress {
    std::string scheme;    // "http" or "https", as written (lower case only)
    std::string userinfo;  // before an "@" in the authority; empty when none
    bool has_userinfo = false;
    std::string host;      // a name, an IPv4 address, or "[" IPv6 "]"
    std::string port;      // digits, or empty when none is written
    bool has_port = false;
};

// None unless the address is "http://" or "https://" followed by an
// authority (up to the first "/", "?" or "#") of an optional userinfo, a
// host of letters, digits, "-", "." and non-ASCII letters (or a bracketed
// IPv6 address) and an optional port of 1 to 65535; a backslash, blanks or
// controls in the authority, "%" in a host, or an empty host give none.
std::optional<WebAddress> parse_web_address(std::string_view address);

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
