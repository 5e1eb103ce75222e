#pragma once
// The desktop's colour scheme as the settings portal states it, mirrored into
// GTK's prefer-dark setting. GTK 3 does not read the desktop's scheme itself,
// and the web view takes its dark colour scheme from that setting.
#include <gio/gio.h>
#include <glib.h>

#include <functional>
#include <optional>

namespace host {

// org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
enum class DesktopScheme { no_preference, dark, light };

// The scheme in the answer to the portal's Read, "(v)", whose variant older
// portals nest once more; none when it holds no scheme this program knows.
std::optional<DesktopScheme> scheme_from_read(GVariant* reply);

// The scheme a SettingChanged signal, "(ssv)", carries when it is the
// appearance's colour scheme; none for any other setting.
std::optional<DesktopScheme> scheme_from_change(GVariant* params);

// Dark sets GTK's prefer-dark, light clears it, and no preference puts back
// the value GTK had of its own at start. Answers not understood change
// nothing, so without a portal GTK's own settings stand.
class SchemeMirror {
public:
    SchemeMirror(bool gtk_own, std::function<void(bool prefer_dark)> set_prefer_dark)
        : own_(gtk_own), set_(std::move(set_prefer_dark)) {}
    void on_read(GVariant* reply);
    void on_change(GVariant* params);

private:
    void apply(std::optional<DesktopScheme> scheme);
    bool own_;
    std::function<void(bool)> set_;
};

// Follows the settings portal on `bus`: subscribes to its SettingChanged,
// then reads the colour scheme once, both answered on the main context into
// `mirror`, which must last as long as the connection. With no portal on the
// bus the read fails and nothing is written.
void follow_portal(GDBusConnection* bus, SchemeMirror* mirror);

}  // namespace host
