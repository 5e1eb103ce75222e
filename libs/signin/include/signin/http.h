#pragma once
// One request over libcurl: a fresh handle each time, no redirect followed,
// certificates checked against the system's, a time limit for the whole.
#include <base/result.h>

#include <cstddef>
#include <optional>
#include <string>

namespace qiro::signin {

inline constexpr const char* kUserAgent = "QiroOffice/0.1.0";
// The most of an answer's body that is read.
inline constexpr std::size_t kMaxBody = 8u << 20;

struct HttpRequest {
    bool post = false;
    std::string url;
    std::optional<std::string> bearer;     // Authorization: Bearer <token>
    std::optional<std::string> json_body;  // sent as application/json
    long timeout_ms = 30000;
};

struct HttpAnswer {
    unsigned status = 0;
    std::string body;
};

struct HttpError {
    enum Kind { start, timed_out, unreachable, too_much } kind;
    std::string detail;  // libcurl's own words
};

using HttpResult = qiro::basic_result<HttpAnswer, HttpError>;

// libcurl's process-wide set-up; call once before any thread sends.
void start_http();

HttpResult send(const HttpRequest& request);

}  // namespace qiro::signin
