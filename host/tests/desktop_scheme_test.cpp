// The desktop's colour scheme read from the portal's answers and signals, and
// what the mirror writes into GTK's prefer-dark setting.
#include "desktop/desktop_scheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// A variant from its text form, owned by the test.
struct Parsed {
    // The parsed variant comes with a floating reference; sinking it makes it a real one, which
    // the destructor's unref balances. GLib treats the text as a format string and aborts on text
    // that does not parse.
    explicit Parsed(const char* text) : v(g_variant_ref_sink(g_variant_new_parsed(text))) {}
    ~Parsed() { g_variant_unref(v); }
    GVariant* v;
};

// A reply is a tuple holding one variant. The value must be a uint32 from 0 to 2, plain or in one
// further variant, so <<uint32 1>> still gives dark, while a third layer, a signed integer or a
// string gives nothing. The last case has a change signal's shape and is refused for it.
TEST(DesktopScheme, ReadAnswers) {
    struct Case {
        const char* reply;
        std::optional<DesktopScheme> want;
    };
    const Case cases[] = {
        {"(<uint32 1>,)", DesktopScheme::dark},
        {"(<uint32 2>,)", DesktopScheme::light},
        {"(<uint32 0>,)", DesktopScheme::no_preference},
        {"(<<uint32 1>>,)", DesktopScheme::dark},  // older portals
        {"(<uint32 3>,)", std::nullopt},
        {"(<int32 1>,)", std::nullopt},
        {"(<'dark'>,)", std::nullopt},
        {"(<<<uint32 1>>>,)", std::nullopt},  // nested past any portal's answer
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 1>)", std::nullopt},
    };
    for (const auto& c : cases) {
        Parsed p(c.reply);
        EXPECT_EQ(scheme_from_read(p.v), c.want) << c.reply;
    }
    EXPECT_EQ(scheme_from_read(nullptr), std::nullopt);
}

TEST(DesktopScheme, ChangeSignals) {
    struct Case {
        const char* params;
        std::optional<DesktopScheme> want;
    };
    // A change counts only when the namespace, the key and the value's type all fit. The rows
    // break one at a time: another key, another namespace, then a string in place of the uint32.
    // The last row has a read's shape.
    const Case cases[] = {
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 1>)", DesktopScheme::dark},
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 2>)", DesktopScheme::light},
        {"('org.freedesktop.appearance', 'accent-color', <(0.1, 0.2, 0.3)>)", std::nullopt},
        {"('org.gnome.desktop.interface', 'color-scheme', <uint32 1>)", std::nullopt},
        {"('org.freedesktop.appearance', 'color-scheme', <'prefer-dark'>)", std::nullopt},
        {"(<uint32 1>,)", std::nullopt},
    };
    for (const auto& c : cases) {
        Parsed p(c.params);
        EXPECT_EQ(scheme_from_change(p.v), c.want) << c.params;
    }
}

TEST(DesktopScheme, MirrorFollowsTheDesktopAndFallsBackOnGtksOwn) {
    std::vector<bool> written;
    // true is the value GTK had of its own, written again when the desktop has no preference. The
    // callback records the writes in order.
    SchemeMirror mirror(true, [&](bool dark) { written.push_back(dark); });
    Parsed light("(<uint32 2>,)");
    mirror.on_read(light.v);
    for (const char* change : {
             "('org.freedesktop.appearance', 'color-scheme', <uint32 1>)",
             "('org.freedesktop.appearance', 'contrast', <uint32 1>)",
             "('org.freedesktop.appearance', 'color-scheme', <uint32 0>)",
             "('org.freedesktop.appearance', 'color-scheme', <uint32 9>)",
             "('org.freedesktop.appearance', 'color-scheme', <uint32 2>)",
         }) {
        Parsed p(change);
        mirror.on_change(p.v);
    }
    // No portal answer at all: nothing written.
    mirror.on_read(nullptr);
    // The read of 2 writes false and the change to 1 writes true. contrast writes nothing, 0 puts
    // back GTK's own true, 9 is no known scheme and writes nothing, and 2 writes false. The two
    // trues in a row show that a value equal to the last one is still written.
    EXPECT_EQ(written, (std::vector<bool>{false, true, true, false}));
}


// A settings portal of the test's own on a private session bus.
constexpr char kPortalXml[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

struct PrivateBus {
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    GDBusConnection* program = nullptr;
    GDBusConnection* portal = nullptr;
    PrivateBus() {
        // The daemon has to be up first, since connect() asks it for its address.
        g_test_dbus_up(bus);
        program = connect();
        portal = connect();
    }
    ~PrivateBus() {
        g_object_unref(program);
        g_object_unref(portal);
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }
    GDBusConnection* connect() {
        return g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    // Runs the main context until `done` holds, or for at most `ms`.
    template <class Done>
    static void run(Done done, int ms = 60000) {
        // The monotonic clock counts microseconds, so 300 ms becomes 300000. The iteration does
        // not block, so the deadline is checked even when no event comes. Running out of time is
        // not reported; the caller has to check the outcome.
        const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
        while (!done() && g_get_monotonic_time() < end)
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
};

TEST(DesktopScheme, FollowsAPortalOnTheBus) {
    PrivateBus b;
    std::vector<bool> written;
    SchemeMirror mirror(false, [&](bool dark) { written.push_back(dark); });

    // No portal yet: the read fails and GTK's own setting stands.
    follow_portal(b.program, &mirror);
    // A failed read writes nothing that could be waited for, so the context runs for a fixed 300
    // ms.
    PrivateBus::run([] { return false; }, 300);
    EXPECT_TRUE(written.empty());

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
    ASSERT_NE(node, nullptr);
    GDBusInterfaceVTable vtable{};
    // The handler runs from the main context that run() turns, so a read is answered only while
    // the test is pumping.
    vtable.method_call = +[](GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant* params, GDBusMethodInvocation* call, gpointer) {
        const char* ns = nullptr;
        const char* key = nullptr;
        g_variant_get(params, "(&s&s)", &ns, &key);
        if (std::string(ns) == "org.freedesktop.appearance" && std::string(key) == "color-scheme")
            // As older portals answer: the value in a second variant.
            g_dbus_method_invocation_return_value(
                call, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(1))));
        else
            g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.portal.Error.NotFound", "none");
    };
    guint object = g_dbus_connection_register_object(b.portal, "/org/freedesktop/portal/desktop",
                                                     node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
    ASSERT_NE(object, 0u);
    // The name is asked for after the object is registered, so a caller that finds the name also
    // finds the object behind it.
    GVariant* owned = g_dbus_connection_call_sync(
        b.portal, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);

    // GTK's own value here is dark, which no preference puts back.
    std::vector<bool> followed_written;
    SchemeMirror followed(true, [&](bool dark) { followed_written.push_back(dark); });
    follow_portal(b.program, &followed);
    PrivateBus::run([&] { return !followed_written.empty(); });
    // The portal's 1 arrives as true. The first mirror has still written nothing: its failed read
    // is not made up for when the portal turns up.
    ASSERT_EQ(followed_written, (std::vector<bool>{true}));
    EXPECT_TRUE(written.empty());

    // Each signal is followed by a colour-scheme change both mirrors hear, so
    // that one not heard shows as a missing entry, never as a wait.
    const auto change = [&](const char* ns, const char* key, guint32 value) {
        g_dbus_connection_emit_signal(b.portal, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", ns, key, g_variant_new_uint32(value)), nullptr);
        // Emitting only queues the message; the flush sends it off before the wait begins.
        g_dbus_connection_flush_sync(b.portal, nullptr, nullptr);
    };
    // The counts are totals since the start. Once they are reached, another 100 ms lets a surplus
    // write show up before the lists are compared.
    const auto heard = [&](size_t first, size_t second) {
        PrivateBus::run([&] { return written.size() >= first && followed_written.size() >= second; });
        PrivateBus::run([] { return false; }, 100);
    };
    change("org.freedesktop.appearance", "color-scheme", 2);
    heard(1, 2);
    // Neither of these two may write. The 0 after them sends each mirror to its own start value,
    // false for the first and true for the second, so the totals grow by one, to 2 and 3.
    change("org.freedesktop.appearance", "contrast", 1);
    change("org.gnome.desktop.interface", "color-scheme", 1);
    change("org.freedesktop.appearance", "color-scheme", 0);
    heard(2, 3);
    EXPECT_EQ(followed_written, (std::vector<bool>{true, false, true}));
    // The mirror that found no portal still follows its signals once one is there.
    EXPECT_EQ(written, (std::vector<bool>{false, false}));

    g_dbus_connection_unregister_object(b.portal, object);
    g_dbus_node_info_unref(node);
}

}  // namespace
}  // namespace host
