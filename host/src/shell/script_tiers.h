#pragma once
// When JavaScriptCore's optimizing compiler takes up the page's code, chosen
// before any thread starts (the web process inherits it).
namespace host {
// A conversion's page: only code far hotter than by default is optimized.
void optimize_only_hot_scripts();
}  // namespace host
