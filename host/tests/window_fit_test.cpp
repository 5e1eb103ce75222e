#include <gtest/gtest.h>

#include <map>

#include "lib/window_fit.h"

using namespace host;

TEST(FitLimits, ScaleFactors) {
    struct Case {
        double scale;
        std::uint32_t w, h, margin;
    } cases[] = {
        {1, 720, 480, 96},   {1.5, 1080, 720, 144}, {2, 1440, 960, 192},
        {1.25, 900, 600, 120}, {1.33, 957, 638, 127}, {0, 0, 0, 0},
        {-1, 0, 0, 0},      {1e12, 4294967295u, 4294967295u, 4294967295u},
    };
    for (const auto& c : cases) {
        FitLimits l = fit_limits(c.scale);
        EXPECT_EQ(l.min.w, c.w) << c.scale;
        EXPECT_EQ(l.min.h, c.h) << c.scale;
        EXPECT_EQ(l.margin, c.margin) << c.scale;
    }
}

TEST(FitWindow, Cases) {
    struct Case {
        const char* what;
        bool wayland;
        Size inner, outer, monitor;
        double scale;
        FitAction action;
        Size size;
    } cases[] = {
        {"fits: nothing to do", false, {1360, 860}, {1360, 890}, {1920, 1080}, 1, FitAction::none, {}},
        {"larger than the monitor: shrinks to the monitor less the frame", false, {1360, 860}, {1370, 900},
         {1280, 800}, 1, FitAction::resize_and_centre, {1270, 760}},
        {"only the height is too big", false, {1360, 860}, {1360, 890}, {1600, 800}, 1,
         FitAction::resize_and_centre, {1360, 770}},
        {"tiny monitor: stops at the minimum", false, {1360, 860}, {1360, 860}, {640, 400}, 1,
         FitAction::resize_and_centre, {720, 480}},
        {"tiny monitor, window already smaller than the minimum: keeps its size", false, {600, 400},
         {600, 400}, {500, 300}, 1, FitAction::none, {}},
        {"Wayland: the margin comes off, maximized instead of centred", true, {1360, 860}, {1360, 860},
         {1400, 900}, 1, FitAction::resize_and_maximize, {1304, 804}},
        {"Wayland, fits with the margin", true, {1360, 860}, {1360, 860}, {1920, 1080}, 1, FitAction::none, {}},
        {"scale 1.5: minimum 1080 x 720", false, {2040, 1290}, {2040, 1290}, {1000, 700}, 1.5,
         FitAction::resize_and_centre, {1080, 720}},
        {"scale 1.5 under Wayland: margin 144", true, {2040, 1290}, {2040, 1290}, {2100, 1400}, 1.5,
         FitAction::resize_and_maximize, {1956, 1256}},
        {"frame larger than the monitor floors at 0", false, {1360, 860}, {3000, 3000}, {1280, 800}, 1,
         FitAction::resize_and_centre, {720, 480}},
        {"outer smaller than inner counts as no frame", false, {1360, 860}, {100, 100}, {1280, 800}, 1,
         FitAction::resize_and_centre, {1280, 800}},
    };
    for (const auto& c : cases) {
        FitLimits l = fit_limits(c.scale);
        Fit f = fit_window_to_monitor(c.wayland, c.inner, c.outer, c.monitor, l.min, l.margin);
        EXPECT_EQ(f.action, c.action) << c.what;
        if (c.action != FitAction::none) {
            EXPECT_EQ(f.size.w, c.size.w) << c.what;
            EXPECT_EQ(f.size.h, c.size.h) << c.what;
        }
    }
}

TEST(FitWindow, CentreRoundsDownAndFloorsAtZero) {
    Point p = centre_position({100, 50}, {1281, 801}, {10, 40}, {1000, 600});
    EXPECT_EQ(p.x, 100 + 135);  // (1281 - 1010) / 2 = 135.5 down
    EXPECT_EQ(p.y, 50 + 80);    // (801 - 640) / 2 = 80.5 down
    Point over = centre_position({-1920, 0}, {640, 400}, {0, 0}, {720, 480});
    EXPECT_EQ(over.x, -1920);
    EXPECT_EQ(over.y, 0);
}

TEST(IsWayland, Environment) {
    struct Case {
        std::optional<std::string> backend, display;
        bool wayland;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, "wayland-0", true},
        {std::nullopt, "", false},
        {"x11", "wayland-0", false},
        {" x11 ", "wayland-0", false},
        {"x11,wayland", "wayland-0", false},
        {"\tx11\t,wayland", "wayland-0", false},
        {"wayland,x11", "wayland-0", true},
        {"X11", "wayland-0", true},
        {"x11x", "wayland-0", true},
        {"", "wayland-0", true},
        {"\xff", "wayland-0", true},   // not Unicode: empty, defers to WAYLAND_DISPLAY
        {"wayland", "\xff", false},   // not Unicode: not set
        {"wayland", std::nullopt, false},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::optional<std::string>> env{{"GDK_BACKEND", c.backend},
                                                               {"WAYLAND_DISPLAY", c.display}};
        bool got = is_wayland([&](const char* name) { return env[name]; });
        EXPECT_EQ(got, c.wayland) << c.backend.value_or("<unset>") << " / " << c.display.value_or("<unset>");
    }
}
