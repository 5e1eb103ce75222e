#include "shell/painting.h"

#include <EGL/egl.h>
#include <dirent.h>

#include <cstdlib>
#include <cstring>

namespace host {

namespace {

constexpr char kCpuPainting[] = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// A DRM render node is what a GPU driver offers; without one Mesa renders
// in software.
bool has_render_node() {
    DIR* dir = opendir("/dev/dri");
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, "renderD", 7) == 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool software_gl_asked() {
    const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

// Skia paints the page through GL. On software GL (a virtual machine, a
// remote or virtual display) every new kind of drawing compiles its shader
// with LLVM on the paint thread, which holds the page's frames back for
// seconds while a workbook opens; Skia's own CPU painting draws the same page
// at once. A choice already in the environment stands. Set before any thread
// runs, since the environment is not safe to change beside readers.
void choose_painting(bool converting) {
    if (std::getenv(kCpuPainting)) return;
    if (!converting && has_render_node() && !software_gl_asked()) return;
    setenv(kCpuPainting, "1", 0);
}

// Mesa's GL drivers are one library linked with LLVM: loading it into this
// process, which holds some 190 libraries, takes 30 to 50 ms, once for GDK's
// GLX visuals and again for WebKit's EGL display. A hidden conversion's
// window draws nothing anyone sees and needs neither: GDK picks its visuals
// without GL, and the EGL loader, asked once now with no driver to load,
// keeps none for this process (WebKit then goes without it here). The web
// process, started later, finds the environment's drivers as before: it
// paints the page and cannot start without one. Choices in the environment
// stand.
void skip_window_gl() {
    setenv("GDK_GL", "disable", 0);
    constexpr char kVendors[] = "__EGL_VENDOR_LIBRARY_FILENAMES";
    if (std::getenv(kVendors) || std::getenv("__EGL_VENDOR_LIBRARY_DIRS")) return;
    setenv(kVendors, "", 1);
    (void)eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    unsetenv(kVendors);
}

}  // namespace host
