#pragma once
// Placing the main window on its monitor, and telling Wayland from X11.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace host {

struct Size {
    std::uint32_t w = 0, h = 0;
};

// The limits for a scale factor: 720·s × 480·s and the Wayland margin 96·s,
// each truncated toward zero and clamped to 0..4294967295.
struct FitLimits {
    Size min;
    std::uint32_t margin = 0;
};
FitLimits fit_limits(double scale);

enum class FitAction { none, resize_and_centre, resize_and_maximize };

struct Fit {
    FitAction action = FitAction::none;
    Size size;  // the new inner size
};

// All sizes in physical pixels; every subtraction floors at 0. The window
// never grows: it shrinks to the monitor's room, never below the minimum or
// its current size, whichever is smaller.
Fit fit_window_to_monitor(bool wayland, Size inner, Size outer, Size monitor, Size min,
                          std::uint32_t margin);

struct Point {
    std::int64_t x = 0, y = 0;
};
// Where the outer top-left corner goes to centre the resized window.
Point centre_position(Point monitor_pos, Size monitor, Size frame, Size inner);

// Whether the window system is Wayland, from GDK_BACKEND and WAYLAND_DISPLAY.
using EnvRead = std::function<std::optional<std::string>(const char* name)>;
bool is_wayland(const EnvRead& env);
bool is_wayland();

}  // namespace host
