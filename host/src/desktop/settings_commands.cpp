// The window's settings commands and the account's signed-in question, over
// the settings store.
#include "desktop/desktop_commands.h"
#include "desktop/settings_store.h"

namespace host {

Answer get_setting(Call& call) {
    auto value = window_get_setting(settings_file_path(kSettingsApp), call.text("key"));
    if (!value) return Answer::fail(value.failure);
    return Answer::value(*value.value);
}

// Writing may reach the keyring (a token an earlier version left in the
// file moves into it), and a keyring that prompts must never hold the
// window: the write runs on a worker of the blocking pool.
void set_setting(Call call, Reply reply) {
    std::string key = call.text("key");
    // A refused key is refused before the folder is made.
    if (!window_may_write(key)) return reply(Answer::fail(kRefusedKey));
    call.runtime().blocking([reply, key = std::move(key), value = call.value("value")] {
        auto path = settings_file_path(kSettingsApp);
        if (auto err = window_set_setting(path, key, nlohmann::ordered_json(value), secret_service_tokens()))
            return reply(Answer::fail(*err));
        reply(Answer::null());
    });
}

// On a worker too: the question, and the move of a token left in the file,
// go to the keyring.
void account_signed_in(Call call, Reply reply) {
    call.runtime().blocking([reply] {
        auto path = settings_file_path(kSettingsApp);
        if (!path) return reply(Answer::value(Json(false)));
        (void)move_file_token(*path.value, secret_service_tokens());
        reply(Answer::value(Json(has_account_token(*path.value, secret_service_tokens()))));
    });
}

}  // namespace host
