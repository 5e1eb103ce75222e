#include <ctime>

#include "lifecycle/lifecycle_commands.h"

namespace host {

std::string utc_now_text() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

Answer now_iso(Call&) { return Answer::value(utc_now_text()); }

}  // namespace host
