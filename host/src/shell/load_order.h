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

// The web process alone starts GL (shell/painting.h), and Mesa's driver brings
// LLVM, loaded after every other library: each of its own lookups (some 9,000)
// would first pass over all of them, half of that process's loader time.
// Found beside those above, they come first for the web process only; the
// network process has no use for them. A few inline functions of the C++
// library that LLVM holds a copy of (the one definition rule makes each copy
// alike) are then LLVM's for every library that shares them.
inline constexpr const char* kPainterLoadFirst[] = {"libLLVM-15.so.1", "libz3.so.4"};

// The web view's processes are started with those of them this process has
// loaded named first (LD_PRELOAD, after any the environment already names),
// until `restore_web_process_loads`. Set before any thread starts; put back
// on the main loop once the web process has asked for the page, before
// anything else is started.
void order_web_process_loads();
// Adds kPainterLoadFirst for the web process, started next. They are found
// only beside kLoadFirst's, so LD_PRELOAD is already set by then and its value
// is replaced in place, while other threads may read the environment.
void order_painter_loads();
void restore_web_process_loads();

}  // namespace host
