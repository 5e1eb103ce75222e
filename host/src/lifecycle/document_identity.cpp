#include "lifecycle/document_identity.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/settings_store.h"
#include "lib/config.h"
#include "recent/recent_store.h"
#include "recovery/recovery_locks.h"
#include "xml/text.h"

namespace host {

namespace {

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr char32_t kReplacement = 0xFFFD;

// The scalar value at `i` and its length in bytes; a byte that does not start
// a well-formed sequence is U+FFFD of length 1.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return {c, 1};
    std::size_t n;
    char32_t cp, min;
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07, min = 0x10000;
    else return {kReplacement, 1};
    if (i + n > s.size()) return {kReplacement, 1};
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return {kReplacement, 1};
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1};
    return {cp, n};
}

// Unicode's White_Space property.
bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto [cp, n] = decode_at(s, i);
        if (cp == kReplacement && n == 1) return false;
        i += n;
    }
    return true;
}

std::optional<std::string> trimmed_text(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    std::string_view t = trim_white(v.get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// The settings file of this application, found without making its folder.
std::string settings_file() {
    const gchar* home = g_get_user_config_dir();
    return (std::filesystem::path(home ? home : "") / kSettingsApp / "settings.json").string();
}

}  // namespace

std::string_view trim_white(std::string_view s) {
    std::size_t a = 0;
    while (a < s.size()) {
        auto [cp, n] = decode_at(s, a);
        if (!is_white(cp)) break;
        a += n;
    }
    std::size_t end = a, i = a;
    while (i < s.size()) {
        auto [cp, n] = decode_at(s, i);
        i += n;
        if (!is_white(cp)) end = i;
    }
    return s.substr(a, end - a);
}

std::string application_text(std::string_view product, std::string_view version) {
    product = trim_white(product);
    if (product.size() > 4 && product.substr(0, 4) == "Qiro" && product[4] >= 'A' && product[4] <= 'Z')
        product.remove_prefix(4);
    std::string name, ver;
    for (char c : product)
        if (is_letter_or_digit(c)) name += c;
    for (char c : trim_white(version))
        if (is_letter_or_digit(c) || c == '.' || c == '+' || c == '-') ver += c;
    if (name.empty()) return "QiroOffice";
    return ver.empty() ? "QiroOffice " + name : "QiroOffice " + name + " " + ver;
}

std::optional<std::string> clean_name(std::string_view text) {
    std::string out;
    std::size_t chars = 0;
    std::size_t end_of_word = 0;  // bytes of `out` up to its last character that is not white
    bool gap = false;
    for (std::size_t i = 0; i < text.size() && chars < 255;) {
        auto [cp, n] = decode_at(text, i);
        i += n;
        if (is_white(cp) || is_control(cp)) {
            gap = !out.empty();
            continue;
        }
        if (gap) {
            out += ' ';
            gap = false;
            if (++chars == 255) break;
        }
        qiro::xml::append_utf8(out, static_cast<uint32_t>(cp));
        ++chars;
        end_of_word = out.size();
    }
    out.resize(end_of_word);
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> prefs_path() {
    // The state folder keeps the Linux rule of the recent list when
    // LOCALAPPDATA is missing.
    auto state = suite_state_folder();
    if (!state) return std::nullopt;
    return *state + "/prefs.json";
}

bool read_name_in_documents_at(const std::string& prefs) {
    SettingsMap map = read_settings_file(prefs);
    auto it = map.find("nameInDocuments");
    if (it == map.end() || !it->is_boolean()) return true;
    return it->get<bool>();
}

bool read_name_in_documents() {
    auto path = prefs_path();
    return path ? read_name_in_documents_at(*path) : true;
}

std::optional<std::string> write_name_in_documents_at(const std::string& prefs, bool on) {
    // A file that cannot be read stays as it is; one that is not an object
    // is kept beside the new one, so the suite's other members are not lost
    // without a trace.
    JsonFileRead read = read_json_file_for_change(prefs);
    if (read.unreadable) return read.failure;
    read.map["nameInDocuments"] = on;
    std::filesystem::path path(prefs);
    // The suite's state folder, the user's alone.
    if (auto why = make_private_folders(path.parent_path().string()); !why.empty()) return why;
    std::string temporary = path.stem().string() + ".json." + std::to_string(::getpid()) + ".tmp";
    // The name carries only the process id: one left by an earlier process
    // of that id is stale.
    ::unlink((path.parent_path() / temporary).c_str());
    return write_json_file(prefs, read.map, read.damaged, temporary);
}

std::optional<std::string> write_name_in_documents(bool on) {
    auto path = prefs_path();
    if (!path) return std::string(kNoPrefsFolder);
    return write_name_in_documents_at(*path, on);
}

std::optional<std::string> account_display_name(const nlohmann::json& settings) {
    if (!settings.is_object()) return std::nullopt;
    auto name = settings.find("accountName");
    if (name != settings.end())
        if (auto t = trimmed_text(*name)) return t;
    auto state = settings.find("accountState");
    if (state == settings.end() || !state->is_object()) return std::nullopt;
    auto full = state->find("name");
    if (full != state->end())
        if (auto t = trimmed_text(*full)) return t;
    auto user = state->find("username");
    if (user == state->end())
        return std::nullopt;
    auto t = trimmed_text(*user);
    if (!t) return std::nullopt;
    std::string_view before_at = trim_white(std::string_view(*t).substr(0, t->find('@')));
    if (before_at.empty()) return std::nullopt;
    return std::string(before_at);
}

std::optional<std::string> account_name_from_settings() {
    return account_display_name(read_settings_file(settings_file()));
}

std::optional<std::string> display_user_name() {
    // GLib answers "Unknown" when the account has no full name.
    const char* real = g_get_real_name();
    if (!real) return std::nullopt;
    std::string_view t = trim_white(real);
    if (t.empty() || t == "Unknown") return std::nullopt;
    return std::string(t);
}

std::optional<std::string> login_name() {
    for (const char* var : {"USER", "LOGNAME", "USERNAME"}) {
        const char* v = std::getenv(var);
        if (!v || !valid_utf8(v)) continue;
        std::string_view t = trim_white(v);
        if (t.empty()) return std::nullopt;
        return std::string(t);
    }
    return std::nullopt;
}

std::optional<std::string> author_name(bool on, const std::optional<std::string>& account,
                                       const std::optional<std::string>& display,
                                       const std::optional<std::string>& login) {
    if (!on) return std::nullopt;
    if (account)
        if (auto name = clean_name(*account)) return name;
    if (display) return clean_name(*display);
    if (login) return clean_name(*login);
    return std::nullopt;
}

std::optional<std::string> author_name(bool on, const std::optional<std::string>& account) {
    if (!on) return std::nullopt;
    return author_name(on, account, display_user_name(), login_name());
}

DocumentIdentity document_identity(std::string_view product) {
    DocumentIdentity id;
    id.application = application_text(product, build_config({}).version);
    bool on = read_name_in_documents();
    if (on) id.author = author_name(true, account_name_from_settings());
    return id;
}

}  // namespace host
