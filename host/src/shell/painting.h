#pragma once
// How the web view paints, chosen before any thread starts: Skia's CPU
// painting where the only GL is Mesa's software one.
namespace host {
void choose_painting();
}  // namespace host
