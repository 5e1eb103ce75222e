#include <fsutil/replace_file.h>

#include "job_protocol/outcome.h"

namespace job_protocol {

Result<std::monostate> write_outcome_json(const std::string& path, const Outcome& outcome) {
    // The one safe replacement: a reader never sees half a result, and a
    // symlinked or narrowed result file keeps its link and its mode.
    if (auto w = qiro::fsutil::replace_file(path, outcome_to_json(outcome).dump()); !w)
        return Error{"cannot write the result " + path + ": " + w.reason()};
    return std::monostate{};
}

}  // namespace job_protocol
