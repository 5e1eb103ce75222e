#pragma once
// The per-user settings: settings.json in the application's folder under the
// user's configuration folder, and the account's token, which never goes into
// that file but into the Secret Service.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The settings map: members sorted by key in byte order at every level.
using SettingsMap = nlohmann::json;

// An answer of the store: a value, or the sentence that says what failed.
template <class T>
struct SettingsResult {
    std::optional<T> value;
    std::string failure;
    static SettingsResult fail(std::string sentence) { return {std::nullopt, std::move(sentence)}; }
    explicit operator bool() const { return value.has_value(); }
};

// Where the token is kept. The program uses the Secret Service; tests give a
// store of their own. Failures are the store's own sentence; none of them
// ever carries the token.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The stored token; none when there is none or the store cannot be asked.
    virtual std::optional<std::string> lookup() = 0;
    // Stores the token in place of any earlier one; the failure's sentence.
    virtual std::optional<std::string> store(const std::string& token) = 0;
    // Deletes the entry; a missing entry is no failure.
    virtual std::optional<std::string> clear() = 0;
    // Whether an entry exists, asked without unlocking anything, so that no
    // prompt can wait for the person.
    virtual bool exists() = 0;
};

// The process's store over libsecret, in the default collection.
TokenStore& secret_service_tokens();

// The key tests of the window's commands.
bool window_may_read(std::string_view key);
bool window_may_write(std::string_view key);

// The settings file of `identifier` under `config_home`; makes the folder,
// with missing parents, every time.
SettingsResult<std::string> settings_file_path_in(const std::string& config_home,
                                                 const std::string& identifier);
// The same under the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config).
SettingsResult<std::string> settings_file_path(const std::string& identifier);

// The file's own members; empty when it is missing, cannot be read, is larger
// than 16 MiB, is not UTF-8, is not one JSON object or nests deeper than 256.
SettingsMap read_settings_file(const std::string& path);
// Another per-user JSON file read for a change: its members (empty unless
// the file reads as one object), whether it was damaged (there, but not such
// an object) and whether it could not be read at all, with the system's text.
struct JsonFileRead {
    bool damaged = false;
    bool unreadable = false;
    SettingsMap map = SettingsMap::object();
    std::string failure;
};
JsonFileRead read_json_file_for_change(const std::string& path);
// The map in the settings file's written form in place of `path`, through
// `temporary_name` in the same folder; a damaged file is kept beside it as
// path + ".damaged" first.
std::optional<std::string> write_json_file(const std::string& path, const SettingsMap& map,
                                           bool damaged, const std::string& temporary_name);

// The file's members with accountToken from the store when it holds one. A
// token an earlier version left in the file is first moved into the store
// (move_file_token).
SettingsMap read_settings(const std::string& path, TokenStore& tokens);

// A token the file still holds goes into the store (unless the store holds
// one already) and out of the file, once. When the store will not take it,
// the file keeps it, made readable by its owner alone, and the store's
// failure is the answer. Nothing happens for a file without a token.
std::optional<std::string> move_file_token(const std::string& path, TokenStore& tokens);

// Sets `key` to `value` (null removes it); accountToken goes to the store
// (null deletes its entry) and never into the file.
std::optional<std::string> write_setting(const std::string& path, const std::string& key,
                                         const nlohmann::ordered_json& value, TokenStore& tokens);
// Deletes the token's entry and removes the four account keys from the file.
std::optional<std::string> clear_account_keys(const std::string& path, TokenStore& tokens);

// Whether a token is stored (the store's entry, or one a file still holds),
// without waiting on the keyring.
bool has_account_token(const std::string& path, TokenStore& tokens);

// The window's commands over a resolved path (or its failure) and a store:
// get_setting's value (null when absent, or when the path failed), or the
// refusal; set_setting's failure.
inline constexpr const char* kRefusedKey = "That setting is not available to the window.";
SettingsResult<nlohmann::ordered_json> window_get_setting(const SettingsResult<std::string>& path,
                                                          const std::string& key);
std::optional<std::string> window_set_setting(const SettingsResult<std::string>& path,
                                              const std::string& key,
                                              const nlohmann::ordered_json& value, TokenStore& tokens);

// The application whose settings these are.
inline constexpr const char* kSettingsApp = "org.qirooffice.sheet";

// The written form: two-space indent, members in key order, "{}" when empty,
// no newline at the end.
std::string settings_text(const SettingsMap& map);

// The refusal of a value nested deeper than the store writes.
inline constexpr const char* kTooDeep = "That setting is nested too deeply to be saved.";
inline constexpr int kMaxDepth = 256;

}  // namespace host
