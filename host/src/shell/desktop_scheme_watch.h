#pragma once
// Follows the desktop's colour scheme through the settings portal for as long
// as the program runs; call once, after GTK is up.
namespace host {
void follow_desktop_scheme();
}  // namespace host
