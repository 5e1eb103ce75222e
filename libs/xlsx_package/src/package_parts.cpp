/*
 * Counts chosen elements in one part of a package, and tells whether a path opens as a zip package
 * in which xl/workbook.xml is found.
 */
#include "xlsx_package/package_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include "import_state/part_ops.h"
#include "xml/tokenizer.h"
#include "zip/zip_end.h"

namespace qiro::xlsx {

uint64_t count_elements(const zip::package& pkg, std::string_view part,
                        std::initializer_list<std::string_view> names) {
    uint64_t n = 0;
    import::read_part_events(pkg, part, [&](const import::part_event& ev) {
        if (ev.what != import::part_event::kind::start) return;
        std::string_view local = xml::local_name(ev.name);
        for (auto name : names)
            if (local == name) {
                ++n;
                // One start tag counts once even when names repeats an entry.
                break;
            }
    });
    return n;
}

bool open_xlsx_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool found = false;
    // The end of the zip is checked before the package is opened; a file that fails gives false,
    // and the descriptor is still closed below.
    if (zip::check_zip_end_file(fd)) {
        // The package keeps a descriptor of its own; it closes with the scope.
        auto pkg = zip::package::open_fd(fd, path);
        found = pkg && import::part_key(*pkg, "xl/workbook.xml").has_value();
    }
    ::close(fd);
    return found;
}

}  // namespace qiro::xlsx
