/*
 * Carries out the account requests by joining three parts: the store's settings, the address check
 * and the HTTP client. Each request reads the settings afresh, works out the site's base address
 * and has it checked before a token or code is put into a message. The answer's body then goes
 * through body_json, so callers see parsed JSON or null and never raw text. The store holds the
 * only lasting state; it changes when a token is accepted, when whoami meets a 401 and on signing
 * out.
 */
#include "signin/account.h"

#include <base/json_depth.h>

#include "signin/http.h"
#include "signin/site.h"

namespace qiro::signin {

namespace {

using OJson = nlohmann::ordered_json;

constexpr std::size_t kMaxToken = 16384;
constexpr int kMaxBodyDepth = 256;

// The token when the settings hold one as non-empty text.
std::optional<std::string> token_in(const nlohmann::json& settings) {
    auto it = settings.find("accountToken");
    if (it == settings.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

// A missing accountSite is passed on as JSON null, which account_site_base answers with the
// built-in site.
std::string base_of(const nlohmann::json& settings, const Site& site) {
    auto it = settings.find("accountSite");
    return account_site_base(it == settings.end() ? nlohmann::json() : *it, site.builtin);
}

// The sentence of a request that got no answer.
std::string failure_of(const HttpError& e, const Site& site) {
    // Only a failure to start carries libcurl's words; the other kinds get fixed sentences.
    switch (e.kind) {
    case HttpError::start: return kCannotStart + e.detail;
    case HttpError::too_much: return kTooMuch;
    case HttpError::timed_out: return request_failure_text(true, site.builtin);
    case HttpError::unreachable: break;
    }
    return request_failure_text(false, site.builtin);
}

// The token is looked for before the address is checked, so a signed-out user with a refused
// address gets status 0 and not kNotSecure. Whatever status the site sends comes back as a reply;
// the error side is for a refused address, a request without a usable answer, or a store that
// fails to clear.
ReplyResult authorized_get(AccountStore& store, const Site& site, const char* path, bool clear_on_401) {
    nlohmann::json settings = store.read();
    auto token = token_in(settings);
    if (!token) return AccountReply{0, nullptr};
    std::string base = base_of(settings, site);
    if (!site_allowed(base)) return std::string(kNotSecure);
    HttpRequest request;
    request.url = base + path;
    request.bearer = std::move(token);
    request.timeout_ms = site.request_ms;
    auto answer = send(request);
    if (!answer) return failure_of(answer.error(), site);
    AccountReply reply{answer->status, body_json(answer->body)};
    if (clear_on_401 && reply.status == 401) {
        // The site no longer takes the token: nothing of the account stays.
        if (auto err = store.clear_account()) return *err;
    }
    return reply;
}

bool token_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
}

}  // namespace

// Strips the "=" at the end first, then checks what is left: "abc.def==" has 9 characters, end
// stops at 7 and those 7 are tested. "==" leaves nothing and is refused, and so is "a=b", since
// "=" is no token_char.
bool token_acceptable(std::string_view token) {
    if (token.empty() || token.size() > kMaxToken) return false;
    std::size_t end = token.size();
    while (end > 0 && token[end - 1] == '=') --end;
    if (end == 0) return false;
    for (std::size_t i = 0; i < end; ++i)
        if (!token_char(token[i])) return false;
    return true;
}

OJson body_json(std::string_view body) {
    // Nesting is measured on the raw text, so a body that is too deep never reaches the parser.
    if (text_deeper_than(body, kMaxBodyDepth)) return nullptr;
    // The parser refuses text that is not UTF-8.
    OJson j = OJson::parse(body, nullptr, false);
    // With exceptions turned off, a parse error comes back as a discarded value, which must not be
    // handed on as JSON.
    if (j.is_discarded()) return nullptr;
    return j;
}

Outcome exchange(AccountStore& store, const Site& site, const std::string& code,
                 const std::string& verifier) {
    std::string base = base_of(store.read(), site);
    if (!site_allowed(base)) return std::string(kNotSecure);
    HttpRequest request;
    request.post = true;
    request.url = base + "/api/token/";
    // The replace handler turns bytes that are not UTF-8 into U+FFFD; the default handler would
    // throw here.
    request.json_body = OJson{{"code", code}, {"verifier", verifier}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.timeout_ms = site.request_ms;
    auto answer = send(request);
    if (!answer) return failure_of(answer.error(), site);
    OJson body = body_json(answer->body);
    // Finds a text member, or null when the body is no object, the key is absent or its value is
    // not text. The pointer leads into body, so it is valid only while body stands unchanged.
    auto member = [&](const char* key) -> const OJson* {
        if (!body.is_object()) return nullptr;
        auto it = body.find(key);
        return it == body.end() || !it->is_string() ? nullptr : &*it;
    };
    if (answer->status < 200 || answer->status > 299) {
        // The site's own sentence is passed on as it is. An empty one is still a failure, because
        // the Outcome then holds a string.
        const OJson* error = member("error");
        return error ? error->get<std::string>() : std::string(kNoIssue);
    }
    const OJson* token = member("token");
    if (!token || !token_acceptable(token->get_ref<const std::string&>())) return std::string(kNoToken);
    return store.store_token(token->get<std::string>());
}

ReplyResult whoami(AccountStore& store, const Site& site) {
    return authorized_get(store, site, "/api/whoami/", true);
}

ReplyResult destinations(AccountStore& store, const Site& site) {
    return authorized_get(store, site, "/api/destinations/", false);
}

// A missing token or a refused address skips the request but not the clearing, so the only failure
// reported is the store's.
Outcome sign_out(AccountStore& store, const Site& site) {
    nlohmann::json settings = store.read();
    auto token = token_in(settings);
    std::string base = base_of(settings, site);
    if (token && site_allowed(base)) {
        HttpRequest request;
        request.post = true;
        request.url = base + "/api/sign-out/";
        request.bearer = std::move(token);
        request.timeout_ms = site.sign_out_ms;
        (void)send(request);  // whatever the site does, this computer forgets
    }
    return store.clear_account();
}

}  // namespace qiro::signin
