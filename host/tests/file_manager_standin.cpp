// A file manager of the tests' own: owns org.freedesktop.FileManager1 on the
// session bus and appends the arguments of every ShowItems call, as GVariant
// text, a line each, to the file it is given. With --silent it never answers.
// Prints "ready " and the bus address once the name is owned.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kXml[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

std::string record;
bool silent = false;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
             GDBusMethodInvocation* call, gpointer) {
    gchar* text = g_variant_print(params, TRUE);
    if (FILE* f = std::fopen(record.c_str(), "a")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
    g_free(text);
    if (silent) {
        g_object_ref(call);  // kept unanswered
        return;
    }
    g_dbus_method_invocation_return_value(call, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: file_manager_standin RECORD [--silent]\n");
        return 2;
    }
    record = argv[1];
    silent = argc > 2 && std::strcmp(argv[2], "--silent") == 0;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    GDBusInterfaceVTable vtable{};
    vtable.method_call = on_call;
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, nullptr,
                                      nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    guint32 result = 0;
    if (owned) g_variant_get(owned, "(u)", &result);
    if (result != 1) {
        std::fprintf(stderr, "the name is not ours\n");
        return 1;
    }
    g_variant_unref(owned);
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    std::printf("ready %s\n", address ? address : "");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
