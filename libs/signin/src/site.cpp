/*
 * Decides which address a request may go to and words the failure when no answer comes. The
 * accountSite setting is first trimmed to a base that a path can be appended to, then taken apart
 * strictly, and only the parsed parts are judged. Parsing refuses what it cannot read in a single
 * way, so an odd address gives none and not a best guess. The functions keep no state and depend
 * on their arguments alone.
 */
#include "signin/site.h"

namespace qiro::signin {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool control(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool digit(char c) { return c >= '0' && c <= '9'; }

// Bytes from 0x80 up are let through so that names written in UTF-8 pass. "%" and "_" are not in
// the set.
bool host_name_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(char(c)) || c == '-' || c == '.' || c >= 0x80;
}

// Looks at the brackets and the characters only, not at how the groups are arranged. The shortest
// text that passes has two characters between the brackets, as in "[::]".
bool ipv6_literal(std::string_view h) {
    if (h.size() < 4 || h.front() != '[' || h.back() != ']') return false;
    for (char c : h.substr(1, h.size() - 2))
        if (!(digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.')) return false;
    return true;
}

bool this_computer(const WebAddress& a) {
    return a.host == "127.0.0.1" || a.host == "localhost" || a.host == "[::1]";
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view address) {
    WebAddress out;
    std::string_view rest;
    for (std::string_view scheme : {"https", "http"}) {
        if (address.substr(0, scheme.size() + 3) == std::string(scheme) + "://") {
            out.scheme = std::string(scheme);
            rest = address.substr(scheme.size() + 3);
            break;
        }
    }
    if (out.scheme.empty()) return std::nullopt;
    // A browser ends the authority at a backslash too, and other programs do
    // not: one there is refused, so both read the same host.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    for (char c : authority)
        if (c == '\\' || blank(c) || control(static_cast<unsigned char>(c))) return std::nullopt;
    // The last "@" ends the userinfo, as browsers read it.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        out.has_userinfo = true;
        out.userinfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority, port;
    // Brackets are handled first because an IPv6 address has colons of its own, which the search
    // for a port would cut at.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        if (!ipv6_literal(host)) return std::nullopt;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return std::nullopt;
        if (!after.empty()) {
            out.has_port = true;
            port = after.substr(1);
        }
    } else {
        // The first colon ends the host. A second one lands in the port and fails the digit test
        // there, so "a:1:2" gives none.
        if (auto colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            out.has_port = true;
        }
        if (host.empty()) return std::nullopt;
        for (char c : host)
            if (!host_name_char(static_cast<unsigned char>(c))) return std::nullopt;
    }
    if (out.has_port) {
        // A colon with nothing after it is refused. Five digits at most keep n at 99999 or less,
        // so it cannot overflow before the range test.
        if (port.empty() || port.size() > 5) return std::nullopt;
        unsigned n = 0;
        for (char c : port) {
            if (!digit(c)) return std::nullopt;
            n = n * 10 + unsigned(c - '0');
        }
        if (n == 0 || n > 65535) return std::nullopt;
        out.port = std::string(port);
    }
    out.host = std::string(host);
    return out;
}

std::string account_site_base(const nlohmann::json& setting, std::string_view builtin) {
    if (!setting.is_string()) return std::string(builtin);
    std::string_view s = setting.get_ref<const std::string&>();
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    if (s.empty()) return std::string(builtin);
    return std::string(s);
}

// Userinfo is refused for https as well as for http.
bool site_allowed(std::string_view base) {
    auto a = parse_web_address(base);
    if (!a || a->has_userinfo) return false;
    return a->scheme == "https" || this_computer(*a);
}

std::string host_name_of(std::string_view address) {
    auto at = address.find("://");
    std::string_view rest = at == std::string_view::npos ? address : address.substr(at + 3);
    return std::string(rest.substr(0, rest.find_first_of("/:?#")));
}

std::string request_failure_text(bool timed_out, std::string_view builtin) {
    std::string host = host_name_of(builtin);
    return timed_out ? host + " took too long to answer." : "Could not reach " + host + ".";
}

}  // namespace qiro::signin
