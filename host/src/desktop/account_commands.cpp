// The account client's four asynchronous commands: each does its request on
// a worker of the blocking pool and answers from there; the dispatcher brings
// the answer back to the main loop.
#include "desktop/account_commands.h"

#include <exception>

#include "desktop/desktop_commands.h"
#include "lib/config.h"

namespace host {

namespace {

namespace signin = qiro::signin;

// The settings file and the credential store, as the client sees them.
struct SettingsAccount : signin::AccountStore {
    // Both members only refer to what account_answer was given, so this object must not outlive
    // that call.
    const std::string& path;
    TokenStore& tokens;
    SettingsAccount(const std::string& p, TokenStore& t) : path(p), tokens(t) {}
    // read_settings puts the token from the store into the map under "accountToken", so the client
    // finds it there although the file no longer holds it.
    nlohmann::json read() override { return read_settings(path, tokens); }
    std::optional<std::string> store_token(const std::string& token) override {
        // write_setting sends this key to the token store and rewrites the file without it.
        return write_setting(path, "accountToken", nlohmann::ordered_json(token), tokens);
    }
    std::optional<std::string> clear_account() override { return clear_account_keys(path, tokens); }
};

// The optional holds the failure's sentence, so a filled one fails the command and an empty one is
// success with a null value.
Answer outcome(const signin::Outcome& failure) {
    return failure ? Answer::fail(*failure) : Answer::null();
}

Answer reply_of(const signin::ReplyResult& r) {
    if (!r) return Answer::fail(r.error());
    Json out = Json::object();
    out["status"] = r->status;
    out["body"] = r->body;
    return Answer::value(out);
}

void on_worker(Call& call, Reply reply, AccountCommand command, std::string code = {},
               std::string verifier = {}) {
    // The strings move into the closure because on_worker returns before the worker runs; nothing
    // in the closure refers back to the call.
    call.runtime().blocking([reply, command, code = std::move(code), verifier = std::move(verifier)] {
        try {
            reply(account_answer(command, settings_file_path(kSettingsApp), secret_service_tokens(),
                                 account_site(), code, verifier));
        } catch (const std::exception& e) {
            // The exception becomes an answer here, so a request that throws still ends the page's
            // wait.
            reply(Answer::fail(std::string("The account request broke down: ") + e.what()));
        }
    });
}

}  // namespace

signin::Site account_site() {
    // Built on the first call and then kept; the language makes this initialisation happen once
    // even when several workers arrive together.
    static const std::string builtin = build_config({}).account_site;
    return signin::Site{builtin};
}

Answer account_answer(AccountCommand command, const SettingsResult<std::string>& path,
                      TokenStore& tokens, const signin::Site& site, const std::string& code,
                      const std::string& verifier) {
    if (!path) return Answer::fail(path.failure);
    SettingsAccount store(*path.value, tokens);
    switch (command) {
    case AccountCommand::exchange: return outcome(signin::exchange(store, site, code, verifier));
    case AccountCommand::whoami: return reply_of(signin::whoami(store, site));
    case AccountCommand::destinations: return reply_of(signin::destinations(store, site));
    // Leaves the switch for the return below it, so that the function ends in a return on every
    // path.
    case AccountCommand::sign_out: break;
    }
    return outcome(signin::sign_out(store, site));
}

void account_exchange(Call call, Reply reply) {
    // Both texts are taken from the call here, before the worker is queued.
    on_worker(call, std::move(reply), AccountCommand::exchange, call.text("code"), call.text("verifier"));
}
void account_whoami(Call call, Reply reply) { on_worker(call, std::move(reply), AccountCommand::whoami); }
void account_destinations(Call call, Reply reply) {
    on_worker(call, std::move(reply), AccountCommand::destinations);
}
void account_sign_out(Call call, Reply reply) { on_worker(call, std::move(reply), AccountCommand::sign_out); }

}  // namespace host
