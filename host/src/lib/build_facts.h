#pragma once
// What the build recorded about itself, for the About page. The source is
// written by the build (host/tools/build_facts.cmake).
#include <string>

namespace host {

struct BuildFacts {
    std::string suite_version;
    std::string release;      // empty for a development build
    std::string build;        // the count of commits; empty without history
    std::string commit;       // 10 hexadecimal digits, or empty
    std::string commit_date;  // ISO 8601, or empty
    bool modified;            // uncommitted changes, or a status that failed
    std::string git_state;    // "from git", "clean, from .release-commit", or "git failed: " + the reason
    std::string built;        // ISO 8601 from SOURCE_DATE_EPOCH, else empty
    std::string target;       // the compiler's target triple
    std::string profile;      // the build type in lower case
};

const BuildFacts& build_facts();

}  // namespace host
