#pragma once
// How the web view paints, chosen before any thread starts: Skia's CPU
// painting where the only GL is Mesa's software one.
namespace host {
// A conversion's page is painted only to be printed: always on the CPU.
void choose_painting(bool converting = false);
// A hidden conversion's window is never seen: this process starts no GL for it.
void skip_window_gl();
}  // namespace host
