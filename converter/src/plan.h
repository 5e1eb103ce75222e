#pragma once
// The command line's paths turned into conversions to run and files refused.
#include <job_protocol/format.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace converter {

using job_protocol::Family;
using job_protocol::Format;

struct PlanItem {
    std::string input;             // as typed, or as the folder walk found it
    std::string output;            // the file to write
    bool may_make_folder = false;  // only with --out-dir
    Family family = Family::qirosheet;
    Format from = Format::docq;
    Format to = Format::docq;
};

struct PlanRefusal {
    std::string input;
    std::string message;
    std::string code;  // "missing", "unknown-type", "same-output" or a route's
};

struct Plan {
    std::vector<PlanItem> items;
    std::vector<PlanRefusal> refusals;
};

// A message that stops the run (status 2).
struct PlanStop {
    std::string message;
};

// IN OUT: exactly one item, or why not.
std::variant<PlanItem, PlanStop> plan_single(const std::string& in, const std::string& out);

// The batch form: every argument in the order typed, folders walked.
std::variant<Plan, PlanStop> plan_inputs(const std::vector<std::string>& paths, Format to,
                                         const std::optional<std::string>& out_dir, bool recursive);

// Appends the files of `folder` in walk order (names by byte order, depth
// first; names beginning "." or "~$" passed over; links followed, a folder
// already on the walk's path not entered again). Answers the message of the
// first folder that cannot be read.
std::optional<std::string> walk_folder(const std::string& folder, bool recursive,
                                       std::vector<std::string>& files);

}  // namespace converter
