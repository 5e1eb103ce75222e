#pragma once
// The dynamic loader looks each symbol up through the loaded libraries in
// order until one defines it. A few of WebKit's libraries bind tens of
// thousands of their own symbols at load (the speech voice alone some 31,000)
// and lie deep in that order, so each such lookup first passes over a hundred
// libraries. Named first, the same lookups end at once: about two fifths of
// each process's start instructions. Every symbol still binds where it did:
// no library that came before them defines one of theirs.
namespace host {

// The libraries to name first, by the file name the loader knows them by.
inline constexpr const char* kLoadFirst[] = {
    "libflite_cmu_time_awb.so.1", "libjavascriptcoregtk-4.1.so.0", "libepoxy.so.0",
    "libsqlite3.so.0",            "libyuv.so.0",                   "libflite.so.1",
};

// The web view's processes are started with those of them this process has
// loaded named first (LD_PRELOAD, after any the environment already names),
// until `restore_web_process_loads`. Set before any thread starts; put back
// on the main loop once the web process has asked for the page, before
// anything else is started.
void order_web_process_loads();
void restore_web_process_loads();

}  // namespace host
