/*
 * Keeps the settings in one JSON file and the account token in a TokenStore. load sorts the file
 * into missing, good, damaged or unreadable, and write_map replaces it whole through a temporary
 * file. The setting writers hold settings_lock from load to write_map, and on the way
 * load_for_write moves a token still in the file into the store. The window_ functions put the key
 * rules in front of this, so the page reaches only named keys and "ui." keys.
 */
#include "desktop/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <libsecret/secret.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "base/json_depth.h"
#include "fsutil/replace_file.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// 16 shifted by 20 bits is 16,777,216 bytes. A longer file counts as damaged, not as unreadable.
constexpr size_t kMaxFileBytes = 16u << 20;
constexpr const char* kTokenKey = "accountToken";

// Held for every read-modify-write of the file in this process.
std::mutex settings_lock;
// The temporary names' own counter, from 0.
std::atomic<uint64_t> temporary_counter{0};

std::string system_text(int err) { return std::strerror(err); }

bool allowed_ui_key(std::string_view key) {
    // "ui." takes three characters, so 4 to 67 leaves 1 to 64 after it: "ui.a" passes and "ui."
    // alone does not.
    if (key.size() < 4 || key.size() > 67 || !key.starts_with("ui.")) return false;
    for (char c : key.substr(3)) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool named_key(std::string_view key) {
    return key == "uiTheme" || key == "titlebar" || key == "viewPrefs" || key == "accountName" ||
           key == "accountState" || key == "accountCache";
}

template <class J>
bool deeper_than(const J& v, int limit) {
    // Each array or object uses up one level, and a plain value uses none. For [[1]] with limit 1,
    // the outer array passes, the inner one arrives with limit 0 and the answer is true. The
    // recursion stops there, so a very deep value cannot exhaust the stack.
    if (!v.is_structured()) return false;
    if (limit == 0) return true;
    for (const auto& e : v)
        if (deeper_than(e, limit - 1)) return true;
    return false;
}

// The file's members, or why there are none.
enum class FileState { missing, good, damaged, unreadable };
struct Loaded {
    FileState state = FileState::missing;
    // An empty object unless the file was good, so callers can look up, erase and set keys in any
    // state.
    SettingsMap map = SettingsMap::object();
    std::string failure;  // unreadable: the system's text
};

Loaded load(const std::string& path) {
    Loaded out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist yet is an ordinary start with no settings; any other error
        // means there may be contents that must not be overwritten.
        if (errno == ENOENT) return out;
        out.state = FileState::unreadable;
        out.failure = system_text(errno);
        return out;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            out.state = FileState::unreadable;
            out.failure = system_text(errno);
            ::close(fd);
            return out;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        // Stops soon after the limit, so a huge file costs at most the limit and one buffer of
        // text.
        if (text.size() > kMaxFileBytes) break;
    }
    ::close(fd);
    // Damaged is the assumption from here on, and only a parsed object changes it to good.
    out.state = FileState::damaged;
    // The depth is tested on the text, before the parser builds anything from it. The extra level
    // is the file's own object: write_setting accepts a value kMaxDepth deep, and inside the file
    // that value sits one level lower.
    if (text.size() > kMaxFileBytes || qiro::text_deeper_than(text, kMaxDepth + 1)) return out;
    // The parser refuses text that is not UTF-8 and anything after the value
    // but white space.
    SettingsMap j = SettingsMap::parse(text, nullptr, false);
    // Valid JSON that is no object, such as [1], is damaged too, and so is an empty file, which
    // does not parse.
    if (j.is_discarded() || !j.is_object()) return out;
    out.state = FileState::good;
    out.map = std::move(j);
    return out;
}

std::string temporary_name_of(const std::string& path) {
    // For process 1234 the first name is "settings.json.1234-0.part". The process number keeps two
    // running programs apart and the counter keeps two writes of one program apart.
    return fs::path(path).filename().string() + "." + std::to_string(::getpid()) + "-" +
           std::to_string(temporary_counter.fetch_add(1)) + ".part";
}

// Keeps a damaged file beside the new one: a hard link, so that the old
// file stays in place until the new one is renamed over it.
std::optional<std::string> keep_damaged(const std::string& path) {
    // link fails when its target exists, so an earlier damaged copy is removed first and only the
    // latest one is kept.
    std::string damaged = path + ".damaged";
    ::unlink(damaged.c_str());
    if (::link(path.c_str(), damaged.c_str()) == 0) return std::nullopt;
    int err = errno;
    // The file has vanished since it was loaded, so there is nothing left to keep.
    if (err == ENOENT) return std::nullopt;
    return system_text(err);
}

// Steps 4 to 7: the map in place of the file. Every failure leaves the file
// as it was and removes the temporary path.
std::optional<std::string> write_map(const std::string& path, const SettingsMap& map,
                                     bool damaged, const std::string& name) {
    std::string text;
    try {
        // Made before any file is touched: a string that is not UTF-8 throws here and leaves the
        // disk unchanged.
        text = settings_text(map);
    } catch (const nlohmann::json::exception&) {
        return std::string("That setting is not valid text.");
    }
    std::string temporary = (fs::path(path).parent_path() / name).string();
    // The user's own file: readable by the user alone, whatever mode an
    // earlier version left it with.
    auto r = qiro::fsutil::file_replacement::begin(path, {.new_mode = 0600, .own_mode = true}, name);
    if (!r) {
        ::unlink(temporary.c_str());
        return r.reason();
    }
    if (auto w = r->write(text); !w) return w.reason();
    // The link has to be made before commit, because afterwards the path names the new file and
    // the damaged contents would be gone. When it cannot be made, the write is given up.
    if (damaged)
        if (auto kept = keep_damaged(path)) return kept;
    if (auto c = r->commit(); !c) return c.reason();
    return std::nullopt;
}

// Steps 2 and 3's first half under the lock: the file's map with any token it
// still holds moved into the store.
std::optional<std::string> load_for_write(const std::string& path, TokenStore& tokens,
                                          Loaded& loaded) {
    // The caller must already hold settings_lock and keep it until its write_map, or a change made
    // in between would be overwritten.
    loaded = load(path);
    // A passing read error is no reason to lose the file.
    if (loaded.state == FileState::unreadable) return loaded.failure;
    auto it = loaded.map.find(kTokenKey);
    if (it != loaded.map.end()) {
        // A token already in the store wins over the file's. When storing fails, the function
        // returns before the erase and the callers write nothing, so the file still has its token.
        // An empty or non-text token is just dropped.
        if (it->is_string() && !it->get_ref<const std::string&>().empty() && !tokens.lookup())
            if (auto err = tokens.store(it->get_ref<const std::string&>())) return err;
        loaded.map.erase(it);
    }
    return std::nullopt;
}

// The libsecret store: one schema named for the application.
class SecretServiceTokens final : public TokenStore {
public:
    SecretServiceTokens() {
        schema_.name = "org.qirooffice.sheet.account";
        schema_.flags = SECRET_SCHEMA_NONE;
        schema_.attributes[0].name = "application";
        schema_.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        // The null name ends the list of attributes for libsecret.
        schema_.attributes[1].name = nullptr;
    }

    std::optional<std::string> lookup() override {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(&schema_, nullptr, &error, "application",
                                                    kSettingsApp, nullptr);
        // A failed lookup is reported like a missing token. load_for_write then tries to store the
        // file's token, and a keyring that fails there too stops the write.
        if (error) g_error_free(error);
        if (!secret) return std::nullopt;
        // Copied before secret_password_free, which wipes the memory as well as freeing it.
        std::string token(secret);
        secret_password_free(secret);
        if (token.empty()) return std::nullopt;
        return token;
    }

    std::optional<std::string> store(const std::string& token) override {
        GError* error = nullptr;
        gboolean ok = secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT,
                                                 "QiroSheet account", token.c_str(), nullptr,
                                                 &error, "application", kSettingsApp, nullptr);
        return failure_of(ok, error);
    }

    std::optional<std::string> clear() override {
        GError* error = nullptr;
        // FALSE without an error: there was nothing to delete.
        secret_password_clear_sync(&schema_, nullptr, &error, "application", kSettingsApp,
                                   nullptr);
        // TRUE is passed in place of the call's result, so only a real error counts as a failure.
        return failure_of(TRUE, error);
    }

    bool exists() override {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (!service) {
            if (error) g_error_free(error);
            return false;
        }
        // The table has no free functions because its keys and values are constants that it only
        // borrows.
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("application"),
                            const_cast<char*>(kSettingsApp));
        // No SECRET_SEARCH_UNLOCK: a locked entry counts without a prompt.
        GList* found = secret_service_search_sync(service, &schema_, attributes,
                                                  SECRET_SEARCH_NONE, nullptr, &error);
        bool any = found != nullptr;
        g_list_free_full(found, g_object_unref);
        g_hash_table_unref(attributes);
        if (error) g_error_free(error);
        g_object_unref(service);
        return any;
    }

private:
    // Takes over the error and frees it, so callers must not use it afterwards.
    static std::optional<std::string> failure_of(gboolean ok, GError* error) {
        if (error) {
            std::string text = error->message ? error->message : "The Secret Service failed.";
            g_error_free(error);
            return text;
        }
        if (!ok) return std::string("The Secret Service refused the account token.");
        return std::nullopt;
    }

    SecretSchema schema_{};
};

}  // namespace

TokenStore& secret_service_tokens() {
    static SecretServiceTokens store;
    return store;
}

bool window_may_read(std::string_view key) {
    // "accountSite" can be read but not written by the window, and "accountToken" is in neither
    // test, so the page cannot ask for the token.
    return named_key(key) || key == "accountSite" || allowed_ui_key(key);
}

bool window_may_write(std::string_view key) { return named_key(key) || allowed_ui_key(key); }

SettingsResult<std::string> settings_file_path_in(const std::string& config_home,
                                                 const std::string& identifier) {
    // Without this test an empty home would give a relative path, and the folder would be made in
    // the working directory.
    if (config_home.empty())
        return SettingsResult<std::string>::fail(
            "Failed to resolve app config dir: no configuration folder");
    fs::path folder = fs::path(config_home) / identifier;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A folder that already exists sets no error, so the call can be repeated for each command.
    if (ec) return SettingsResult<std::string>::fail("Failed to create app config dir: " + ec.message());
    return {(folder / "settings.json").string(), {}};
}

SettingsResult<std::string> settings_file_path(const std::string& identifier) {
    const gchar* home = g_get_user_config_dir();
    return settings_file_path_in(home ? home : "", identifier);
}

// Missing, damaged and unreadable files all give an empty object here. Code that means to write
// back needs read_json_file_for_change, which tells them apart.
SettingsMap read_settings_file(const std::string& path) { return load(path).map; }

JsonFileRead read_json_file_for_change(const std::string& path) {
    Loaded l = load(path);
    return {l.state == FileState::damaged, l.state == FileState::unreadable, std::move(l.map),
            std::move(l.failure)};
}

std::optional<std::string> write_json_file(const std::string& path, const SettingsMap& map,
                                           bool damaged, const std::string& temporary_name) {
    return write_map(path, map, damaged, temporary_name);
}

std::optional<std::string> move_file_token(const std::string& path, TokenStore& tokens) {
    {
        // A first look without the lock, so that a file with no token is neither rewritten nor
        // brings in the keyring. load_for_write reads again under the lock, since another thread
        // may have changed the file meanwhile.
        SettingsMap first = read_settings_file(path);
        if (!first.contains(kTokenKey)) return std::nullopt;
    }
    std::lock_guard<std::mutex> hold(settings_lock);
    Loaded loaded;
    if (auto err = load_for_write(path, tokens, loaded)) {
        // Not lost, and no longer readable by everyone.
        struct stat st {};
        // Only the file's owner may change its mode, so another user's file is left alone.
        if (::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid()) ::chmod(path.c_str(), 0600);
        return err;
    }
    return write_map(path, loaded.map, loaded.state == FileState::damaged, temporary_name_of(path));
}

SettingsMap read_settings(const std::string& path, TokenStore& tokens) {
    (void)move_file_token(path, tokens);
    SettingsMap map = read_settings_file(path);
    // The store's token replaces any in the map. If the move failed and the store has none, the
    // token still in the file stays in the map and the account keeps working.
    if (auto token = tokens.lookup()) map[kTokenKey] = *token;
    return map;
}

std::optional<std::string> write_setting(const std::string& path, const std::string& key,
                                         const nlohmann::ordered_json& value, TokenStore& tokens) {
    // The value is checked before the lock is taken, so a refused one touches neither the file nor
    // the keyring.
    if (deeper_than(value, kMaxDepth)) return std::string(kTooDeep);
    if (key == kTokenKey && !value.is_null() && !value.is_string())
        return std::string("The account token must be text.");
    std::lock_guard<std::mutex> hold(settings_lock);
    Loaded loaded;
    if (auto err = load_for_write(path, tokens, loaded)) return err;
    // load_for_write may just have moved an old token into the store; this step comes after it, so
    // the new token replaces the old one and null clears it.
    if (key == kTokenKey) {
        auto err = value.is_null() ? tokens.clear()
                                   : tokens.store(value.get_ref<const std::string&>());
        if (err) return err;
    } else if (value.is_null()) {
        // Null removes the key instead of storing a null, and window_get_setting answers null for
        // a missing key, so the page sees the same either way.
        loaded.map.erase(key);
    } else {
        loaded.map[key] = SettingsMap(value);
    }
    // Written even when only the token changed, since load_for_write may have taken an old token
    // out of the map and the file must lose it too.
    return write_map(path, loaded.map, loaded.state == FileState::damaged, temporary_name_of(path));
}

std::optional<std::string> clear_account_keys(const std::string& path, TokenStore& tokens) {
    std::lock_guard<std::mutex> hold(settings_lock);
    // The file loses the account whatever the store answers; the store's
    // failure is reported after.
    std::optional<std::string> store_failure = tokens.clear();
    // Plain load, because load_for_write would find the store empty and move the file's token
    // straight back into it.
    Loaded loaded = load(path);
    if (loaded.state == FileState::unreadable) return loaded.failure;
    for (const char* k : {kTokenKey, "accountState", "accountCache", "accountName"})
        loaded.map.erase(k);
    if (auto err = write_map(path, loaded.map, loaded.state == FileState::damaged,
                             temporary_name_of(path)))
        return err;
    return store_failure;
}

bool has_account_token(const std::string& path, TokenStore& tokens) {
    // The store is asked first, and exists does not unlock anything. The file is the fallback for
    // a token whose move into the store failed.
    if (tokens.exists()) return true;
    SettingsMap map = read_settings_file(path);
    auto it = map.find(kTokenKey);
    return it != map.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

std::string settings_text(const SettingsMap& map) {
    // Two spaces of indentation, with characters outside ASCII written as they are. The strict
    // handler throws on text that is not UTF-8, which write_map turns into a failure sentence.
    return map.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

SettingsResult<nlohmann::ordered_json> window_get_setting(const SettingsResult<std::string>& path,
                                                          const std::string& key) {
    using Out = SettingsResult<nlohmann::ordered_json>;
    // The key is judged before the path, so a refused key gets the same answer whether or not
    // there is a settings folder.
    if (!window_may_read(key)) return Out::fail(kRefusedKey);
    // Without a settings folder each allowed key reads as null, as if it had never been set.
    if (!path) return {nlohmann::ordered_json(nullptr), {}};
    SettingsMap map = read_settings_file(*path.value);
    auto it = map.find(key);
    if (it == map.end()) return {nlohmann::ordered_json(nullptr), {}};
    return {nlohmann::ordered_json(*it), {}};
}

std::optional<std::string> window_set_setting(const SettingsResult<std::string>& path,
                                              const std::string& key,
                                              const nlohmann::ordered_json& value,
                                              TokenStore& tokens) {
    // Tested here as well as in the command, so the rule holds for every caller; it also keeps
    // "accountToken" from reaching write_setting by this way.
    if (!window_may_write(key)) return std::string(kRefusedKey);
    if (!path) return path.failure;
    return write_setting(*path.value, key, value, tokens);
}

}  // namespace host
