#include "shell/caption.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace host {

namespace {

// The page's edge strips, as its style sheet sizes them.
constexpr double kEdge = 6;    // top and bottom strips' height
constexpr double kSide = 5;    // side strips' width
constexpr double kCorner = 14; // corners' length along the edge

// Without a compositor GTK draws a solid frame in the window; the page draws
// its own outline there instead. With one, the shadow and its resize margin
// stay, and the corners follow the page's.
constexpr char kCss[] =
    "window.qiro-caption.solid-csd decoration { margin: 0; padding: 0; border: none; box-shadow: none; }\n"
    "window.qiro-caption.csd decoration { border-radius: 8px; }\n"
    "window.qiro-caption.maximized decoration, window.qiro-caption.tiled decoration { border-radius: 0; }\n";

bool maximized(const CaptionWindow& c) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(c.window));
    if (!g) return false;
    auto s = gdk_window_get_state(g);
    return (s & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
}

void tell_state(CaptionWindow& c) {
    if (!c.emit) return;
    Json j = Json::object();
    j["maximized"] = maximized(c);
    j["active"] = gtk_window_is_active(c.window) != FALSE;
    c.emit("window-state", j);
}

std::optional<GdkWindowEdge> edge_at(double x, double y, double w, double h) {
    if (y < kEdge || y >= h - kEdge) {
        bool top = y < kEdge;
        if (x < kCorner) return top ? GDK_WINDOW_EDGE_NORTH_WEST : GDK_WINDOW_EDGE_SOUTH_WEST;
        if (x >= w - kCorner) return top ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_SOUTH_EAST;
        return top ? GDK_WINDOW_EDGE_NORTH : GDK_WINDOW_EDGE_SOUTH;
    }
    if (y >= kCorner && y < h - kCorner) {
        if (x < kSide) return GDK_WINDOW_EDGE_WEST;
        if (x >= w - kSide) return GDK_WINDOW_EDGE_EAST;
    }
    return std::nullopt;
}

// Records the press for a move the page may start, and starts a resize
// itself in the edge strips; every other press goes on to the page.
gboolean on_press(GtkWidget* view, GdkEventButton* e, gpointer data) {
    auto* c = static_cast<CaptionWindow*>(data);
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_2BUTTON_PRESS) return FALSE;
    c->press = CaptionWindow::Press{e->button, e->x_root, e->y_root, e->time};
    if (!c->integrated || e->button != GDK_BUTTON_PRIMARY || e->type != GDK_BUTTON_PRESS || maximized(*c))
        return FALSE;
    GdkWindow* own = gtk_widget_get_window(view);
    if (!own) return FALSE;
    int ox = 0, oy = 0;
    gdk_window_get_origin(own, &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(view, &a);
    if (!gtk_widget_get_has_window(view)) {
        ox += a.x;
        oy += a.y;
    }
    auto edge = edge_at(e->x_root - ox, e->y_root - oy, a.width, a.height);
    if (!edge) return FALSE;
    c->press.reset();
    gtk_window_begin_resize_drag(c->window, *edge, int(e->button), int(e->x_root), int(e->y_root), e->time);
    return TRUE;
}

gboolean on_release(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* c = static_cast<CaptionWindow*>(data);
    if (c->press && c->press->button == e->button) c->press.reset();
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    if (e->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_FOCUSED))
        tell_state(*static_cast<CaptionWindow*>(data));
    return FALSE;
}

void on_active(GObject*, GParamSpec*, gpointer data) { tell_state(*static_cast<CaptionWindow*>(data)); }

void on_view_size(GtkWidget*, GdkRectangle* a, gpointer data) {
    auto* c = static_cast<CaptionWindow*>(data);
    if (a->width == c->width && a->height == c->height) return;
    c->width = a->width;
    c->height = a->height;
    if (!c->emit) return;
    Json j = Json::object();
    j["width"] = a->width;
    j["height"] = a->height;
    c->emit("window-resized", j);
}

std::string setting_text(const char* name) {
    gchar* v = nullptr;
    GtkSettings* s = gtk_settings_get_default();
    if (s) g_object_get(s, name, &v, nullptr);
    std::string out = v ? v : "";
    g_free(v);
    return out;
}

std::map<std::string, std::string> load_icons(CaptionWindow& c) {
    static const std::pair<const char*, const char*> names[] = {
        {"minimise", "window-minimize-symbolic"},
        {"maximise", "window-maximize-symbolic"},
        {"restore", "window-restore-symbolic"},
        {"close", "window-close-symbolic"},
    };
    std::map<std::string, std::string> out;
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (!theme) return out;
    int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(c.window)));
    for (const auto& [key, icon] : names) {
        GdkPixbuf* pix = gtk_icon_theme_load_icon_for_scale(theme, icon, 16, scale, GTK_ICON_LOOKUP_FORCE_SIZE,
                                                            nullptr);
        if (!pix) continue;
        gchar* buf = nullptr;
        gsize len = 0;
        if (gdk_pixbuf_save_to_buffer(pix, &buf, &len, "png", nullptr, nullptr) && buf)
            out[key] = std::string(buf, len);
        g_free(buf);
        g_object_unref(pix);
    }
    return out;
}

}  // namespace

void caption_prepare(CaptionWindow& c, GtkWindow* window, WebKitWebView* view, bool integrated) {
    c.window = window;
    c.view = view;
    c.integrated = integrated;
    if (!integrated) return;
    static bool styled = false;
    if (!styled) {
        styled = true;
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window)), "qiro-caption");
    // A titlebar that is never shown: the window draws its own decorations
    // (shadow, resize margin) but has no caption of its own. The frame is
    // chosen before the window is realised, since changing it later would
    // unrealise the web view.
    GtkWidget* none = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_window_set_titlebar(window, none);
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    GdkVisual* rgba = screen ? gdk_screen_get_rgba_visual(screen) : nullptr;
    if (screen && rgba && gdk_screen_is_composited(screen)) {
        c.see_through = true;
        gtk_widget_set_visual(GTK_WIDGET(window), rgba);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
}

void caption_hook(CaptionWindow& c) {
    GtkWidget* view = GTK_WIDGET(c.view);
    gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), &c);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), &c);
    g_signal_connect(view, "size-allocate", G_CALLBACK(on_view_size), &c);
    g_signal_connect(c.window, "window-state-event", G_CALLBACK(on_window_state), &c);
    g_signal_connect(c.window, "notify::is-active", G_CALLBACK(on_active), &c);
}

bool caption_op(CaptionWindow& c, const std::string& op) {
    if (!c.window) return op == "minimize" || op == "toggle-maximize" || op == "close" || op == "start-drag" ||
                          op == "listen-window";
    if (op == "minimize") {
        gtk_window_iconify(c.window);
    } else if (op == "toggle-maximize") {
        if (maximized(c)) gtk_window_unmaximize(c.window);
        else gtk_window_maximize(c.window);
    } else if (op == "close") {
        // Through the delete event, so the page's close guard decides.
        gtk_window_close(c.window);
    } else if (op == "start-drag") {
        if (c.press) {
            auto p = *c.press;
            c.press.reset();
            gtk_window_begin_move_drag(c.window, int(p.button), int(p.x_root), int(p.y_root), p.time);
        }
    } else if (op == "listen-window") {
        tell_state(c);
    } else {
        return false;
    }
    return true;
}

CaptionFacts caption_facts(CaptionWindow& c, bool icons) {
    CaptionFacts f;
    f.integrated = c.integrated;
    f.see_through = c.see_through;
    f.theme = setting_text("gtk-theme-name");
    f.layout = setting_text("gtk-decoration-layout");
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    f.desktop = desktop ? desktop : "";
    if (icons && c.window) {
        if (!c.icons) c.icons = load_icons(c);
        f.icons = *c.icons;
    }
    return f;
}

}  // namespace host
