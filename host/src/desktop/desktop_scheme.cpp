/*
 * Turns the settings portal's D-Bus messages into a dark or light switch. follow_portal subscribes
 * to changes and sends one asynchronous read; both callbacks get the SchemeMirror as a bare
 * pointer and hand it the message. The scheme_from_ functions check the message's type and unpack
 * it, and apply calls the setter. A message that yields no scheme stops there and leaves the
 * setting as it was.
 */
#include "desktop/desktop_scheme.h"

#include <cstring>

namespace host {

namespace {

constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";
constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr int kReadTimeoutMs = 3000;

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    // The finish call hands over a reference, released below once the mirror has read it; the null
    // error argument drops the failure's text.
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

std::optional<DesktopScheme> scheme_of(GVariant* value) {
    if (!value) return std::nullopt;
    // Takes a reference of its own, so that the unwrapping below can release whichever variant it
    // holds while the caller still releases its own. For an older portal's dark answer, value is a
    // variant around uint32 1: one unwrapping leaves held as the uint32, and the result is dark.
    GVariant* held = g_variant_ref(value);
    // Older portals answer a variant inside the variant; no portal nests deeper.
    if (g_variant_is_of_type(held, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(held);
        g_variant_unref(held);
        held = inner;
    }
    std::optional<DesktopScheme> out;
    if (g_variant_is_of_type(held, G_VARIANT_TYPE_UINT32)) {
        switch (g_variant_get_uint32(held)) {
            case 0: out = DesktopScheme::no_preference; break;
            case 1: out = DesktopScheme::dark; break;
            case 2: out = DesktopScheme::light; break;
            // An unknown number, 3 for example, leaves the result empty, so the mirror changes
            // nothing.
            default: break;
        }
    }
    g_variant_unref(held);
    return out;
}

}  // namespace

void follow_portal(GDBusConnection* bus, SchemeMirror* mirror) {
    if (!bus || !mirror) return;
    // Subscribed before the read, so that a change in between is not lost.
    g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPath, kNamespace,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_changed, mirror, nullptr);
    // With "(v)" as the expected type, GIO fails the call when the answer has another shape, and
    // on_read then gets null.
    g_dbus_connection_call(bus, kPortal, kPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, nullptr, on_read,
                           mirror);
}

std::optional<DesktopScheme> scheme_from_read(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    auto out = scheme_of(value);
    g_variant_unref(value);
    return out;
}

std::optional<DesktopScheme> scheme_from_change(GVariant* params) {
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return std::nullopt;
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // "&s" lends pointers into params, valid only as long as params is, while "v" gives a new
    // reference that must be released on every path.
    g_variant_get(params, "(&s&sv)", &ns, &key, &value);
    std::optional<DesktopScheme> out;
    if (std::strcmp(ns, kNamespace) == 0 && std::strcmp(key, kKey) == 0) out = scheme_of(value);
    g_variant_unref(value);
    return out;
}

void SchemeMirror::on_read(GVariant* reply) { apply(scheme_from_read(reply)); }

void SchemeMirror::on_change(GVariant* params) { apply(scheme_from_change(params)); }

void SchemeMirror::apply(std::optional<DesktopScheme> scheme) {
    // An empty setter is skipped too, since calling an empty std::function throws.
    if (!scheme || !set_) return;
    switch (*scheme) {
        case DesktopScheme::dark: set_(true); break;
        case DesktopScheme::light: set_(false); break;
        // With own_ true, a change to light sets false and a later change to no preference sets
        // true again.
        case DesktopScheme::no_preference: set_(own_); break;
    }
}

}  // namespace host
