#include "shell/desktop_scheme_watch.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "desktop/desktop_scheme.h"

namespace host {

void follow_desktop_scheme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gboolean own = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &own, nullptr);
    // Lives as long as the program, as the subscription that calls it does.
    auto* mirror = new SchemeMirror(own != FALSE, [settings](bool dark) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    });
    g_bus_get(G_BUS_TYPE_SESSION, nullptr,
              +[](GObject*, GAsyncResult* result, gpointer data) {
                  // The connection lasts as long as the program.
                  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
                  if (bus) follow_portal(bus, static_cast<SchemeMirror*>(data));
              },
              mirror);
}

}  // namespace host
