/*
 * Shows a file in the file manager by trying a list of ways in order. reveal_file looks up the
 * session bus, linux_attempts builds the list, and reveal_in_folder_impl checks the path and runs
 * the attempts until one succeeds. The attempts block, on a D-Bus answer or on a child process, so
 * callers run them away from the main loop. Functions that return an optional string for a failure
 * return none on success.
 */
#include "desktop/reveal.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <filesystem>

namespace host {

std::string file_uri(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, so that bytes from 0x80 up give valid indexes into hex. A space (0x20) becomes
    // "%20", and the two UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '/' || c == '_' || c == '~';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string parent_folder(const std::string& path) {
    std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "/" : parent;
}

std::optional<std::string> reveal_in_folder_impl(const std::string& path, const std::vector<RevealAttempt>& attempts) {
    // A relative path is refused, because it would be looked up from this process's working
    // directory.
    if (path.empty() || path[0] != '/') return std::string("The file's location is not known.");
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::string("The file is no longer there.");
    std::string last;
    for (const RevealAttempt& a : attempts) {
        if (a.run()) return std::nullopt;
        // Only the last program tried is named in the sentence; with a bus address and both ways
        // failing, that is xdg-open.
        last = a.program;
    }
    return "The folder could not be opened (" + last + " did not run).";
}

bool show_items(const std::string& bus_address, const std::string& uri, int timeout_ms) {
    GError* error = nullptr;
    // Opens a connection of its own, so closing it below does not touch the process's shared bus
    // connection. timeout_ms bounds the ShowItems call and not this connecting step.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.c_str());
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr,
        &error);
    g_clear_error(&error);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    // Only the arrival of a reply counts as success; its contents are not looked at.
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

bool run_and_wait(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers refer into argv's strings, which stay alive because the spawn below is
    // synchronous. The closing null marks the end for GLib.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Without G_SPAWN_CHILD_INHERITS_STDIN the child reads from /dev/null.
    gint status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, args.data(), nullptr,
                            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                            nullptr, nullptr, nullptr, nullptr, &status, &error);
    g_clear_error(&error);
    // status means something only when the child was started, so ran is tested first.
    return ran && g_spawn_check_wait_status(status, nullptr);
}

std::vector<RevealAttempt> linux_attempts(const std::string& path, const std::optional<std::string>& bus_address,
                                          int timeout_ms) {
    std::vector<RevealAttempt> attempts;
    if (bus_address) {
        std::string uri = file_uri(path);
        std::string address = *bus_address;
        // The closures hold copies, so the list can be run after this function's arguments are
        // gone.
        attempts.push_back({"gdbus", [address, uri, timeout_ms] { return show_items(address, uri, timeout_ms); }});
    }
    std::string folder = parent_folder(path);
    // xdg-open gets the folder, since given the file it would open the file itself in some
    // program.
    attempts.push_back({"xdg-open", [folder] { return run_and_wait({"xdg-open", folder}); }});
    return attempts;
}

std::optional<std::string> session_bus_address() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!address) return std::nullopt;
    std::string out = address;
    g_free(address);
    return out;
}

std::optional<std::string> reveal_file(const std::string& path) {
    return reveal_in_folder_impl(path, linux_attempts(path, session_bus_address()));
}

}  // namespace host
