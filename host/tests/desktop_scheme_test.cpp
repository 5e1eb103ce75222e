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
    explicit Parsed(const char* text) : v(g_variant_ref_sink(g_variant_new_parsed(text))) {}
    ~Parsed() { g_variant_unref(v); }
    GVariant* v;
};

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
    EXPECT_EQ(written, (std::vector<bool>{false, true, true, false}));
}

}  // namespace
}  // namespace host
