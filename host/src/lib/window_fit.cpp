#include "lib/window_fit.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host {

namespace {
std::uint32_t clamp_u32(double v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(std::trunc(v));
}

std::uint32_t sub0(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }
}  // namespace

FitLimits fit_limits(double scale) {
    return FitLimits{Size{clamp_u32(720 * scale), clamp_u32(480 * scale)}, clamp_u32(96 * scale)};
}

Fit fit_window_to_monitor(bool wayland, Size inner, Size outer, Size monitor, Size min,
                          std::uint32_t margin) {
    std::uint32_t frame_w = sub0(outer.w, inner.w), frame_h = sub0(outer.h, inner.h);
    std::uint32_t room_w = monitor.w, room_h = monitor.h;
    if (wayland) {
        room_w = sub0(monitor.w, margin);
        room_h = sub0(monitor.h, margin);
    }
    std::uint32_t new_w = std::max(std::min(sub0(room_w, frame_w), inner.w), std::min(inner.w, min.w));
    std::uint32_t new_h = std::max(std::min(sub0(room_h, frame_h), inner.h), std::min(inner.h, min.h));
    if (new_w == inner.w && new_h == inner.h) return Fit{};
    return Fit{wayland ? FitAction::resize_and_maximize : FitAction::resize_and_centre, Size{new_w, new_h}};
}

Point centre_position(Point monitor_pos, Size monitor, Size frame, Size inner) {
    std::uint64_t used_w = std::uint64_t(frame.w) + inner.w, used_h = std::uint64_t(frame.h) + inner.h;
    std::uint64_t free_w = monitor.w > used_w ? monitor.w - used_w : 0;
    std::uint64_t free_h = monitor.h > used_h ? monitor.h - used_h : 0;
    return Point{monitor_pos.x + std::int64_t(free_w / 2), monitor_pos.y + std::int64_t(free_h / 2)};
}

namespace {
std::string trim_unicode_space(const std::string& s) {
    const char* b = s.c_str();
    const char* e = b + s.size();
    while (b < e && g_unichar_isspace(g_utf8_get_char(b))) b = g_utf8_next_char(b);
    while (e > b) {
        const char* prev = g_utf8_prev_char(e);
        if (!g_unichar_isspace(g_utf8_get_char(prev))) break;
        e = prev;
    }
    return std::string(b, e);
}

// A missing variable and one that is not valid Unicode both read as empty.
std::string unicode_or_empty(const std::optional<std::string>& v) {
    if (!v || !g_utf8_validate(v->data(), static_cast<gssize>(v->size()), nullptr)) return "";
    return *v;
}
}  // namespace

bool is_wayland(const EnvRead& env) {
    std::string backend = unicode_or_empty(env("GDK_BACKEND"));
    std::string first = trim_unicode_space(backend.substr(0, backend.find(',')));
    if (first == "x11") return false;
    return !unicode_or_empty(env("WAYLAND_DISPLAY")).empty();
}

bool is_wayland() {
    return is_wayland([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    });
}

}  // namespace host
