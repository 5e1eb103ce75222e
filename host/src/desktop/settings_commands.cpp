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

Answer set_setting(Call& call) {
    const std::string& key = call.text("key");
    // A refused key is refused before the folder is made.
    auto path = window_may_write(key) ? settings_file_path(kSettingsApp)
                                      : SettingsResult<std::string>::fail(kRefusedKey);
    if (auto err = window_set_setting(path, key, call.value("value"), secret_service_tokens()))
        return Answer::fail(*err);
    return Answer::null();
}

// Asks only whether the entry exists: this runs on the main thread, and a
// keyring prompt must never hold the window.
Answer account_signed_in(Call& call) {
    auto path = settings_file_path(kSettingsApp);
    if (!path) return Answer::value(Json(false));
    return Answer::value(Json(has_account_token(*path.value, secret_service_tokens())));
}

}  // namespace host
