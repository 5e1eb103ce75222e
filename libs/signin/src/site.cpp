#include "signin/site.h"

namespace qiro::signin {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The text after the scheme up to the first "/", "?" or "#".
std::string_view authority_of(std::string_view rest) {
    return rest.substr(0, rest.find_first_of("/?#"));
}

bool usable(std::string_view authority) {
    if (authority.empty()) return false;
    for (char c : authority)
        if (c == '@' || c == '\\' || blank(c) || control(static_cast<unsigned char>(c))) return false;
    return true;
}

bool this_computer(std::string_view authority) {
    for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
        if (authority.substr(0, host.size()) != host) continue;
        std::string_view port = authority.substr(host.size());
        if (port.empty()) return true;
        if (port.size() < 2 || port[0] != ':') return false;
        for (char c : port.substr(1))
            if (c < '0' || c > '9') return false;
        return true;
    }
    return false;
}

}  // namespace

std::string account_site_base(const nlohmann::json& setting, std::string_view builtin) {
    if (!setting.is_string()) return std::string(builtin);
    std::string_view s = setting.get_ref<const std::string&>();
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    if (s.empty()) return std::string(builtin);
    return std::string(s);
}

bool site_allowed(std::string_view base) {
    constexpr std::string_view secure = "https://", plain = "http://";
    if (base.substr(0, secure.size()) == secure) return usable(authority_of(base.substr(secure.size())));
    if (base.substr(0, plain.size()) == plain) {
        std::string_view authority = authority_of(base.substr(plain.size()));
        return usable(authority) && this_computer(authority);
    }
    return false;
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
