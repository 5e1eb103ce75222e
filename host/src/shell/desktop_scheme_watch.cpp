#include "shell/desktop_scheme_watch.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "desktop/desktop_scheme.h"

namespace host {

namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr int kReadTimeoutMs = 3000;

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    // No portal, or one without the appearance settings: GTK's own settings stand.
    if (!reply) return;
    static_cast<SchemeMirror*>(data)->on_read(reply);
    g_variant_unref(reply);
}

void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
                gpointer data) {
    static_cast<SchemeMirror*>(data)->on_change(params);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (!bus) return;
    // Subscribed before the read, so that a change in between is not lost.
    g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPath,
                                       "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE, on_changed,
                                       data, nullptr);
    g_dbus_connection_call(bus, kPortal, kPath, kSettings, "Read",
                           g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, nullptr, on_read,
                           data);
    // The connection and the subscription last as long as the program.
}

}  // namespace

void follow_desktop_scheme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gboolean own = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &own, nullptr);
    // Lives as long as the program, as the subscription that calls it does.
    auto* mirror = new SchemeMirror(own != FALSE, [settings](bool dark) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    });
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, mirror);
}

}  // namespace host
