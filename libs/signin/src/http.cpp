/*
 * Performs one blocking HTTP exchange per call, on a libcurl handle that lives no longer than the
 * call. Options are set first, and a failure there ends the call before anything is sent. Then the
 * transfer runs while the write callback gathers the body, and libcurl's result code is sorted
 * into the kinds of HttpError. An answer with an error status such as 401 or 500 still counts as
 * an answer, and judging it is left to the caller.
 */
#include "signin/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace qiro::signin {

namespace {

struct Sink {
    std::string body;
    bool too_much = false;
};

// libcurl calls this for each piece of the body. Returning fewer bytes than were given aborts the
// transfer with a write error, and too_much lets send tell that from a network failure. The size
// is tested before appending, so body never grows beyond kMaxBody.
size_t take(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    if (sink->body.size() + n > kMaxBody) {
        sink->too_much = true;
        return 0;  // stops the transfer
    }
    sink->body.append(data, n);
    return n;
}

// Owns the handle and the header list. libcurl keeps only a pointer to the list, so it has to last
// until the transfer is over.
struct Easy {
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Easy() {
        if (headers) curl_slist_free_all(headers);
        if (h) curl_easy_cleanup(h);
    }
};

}  // namespace

void start_http() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResult send(const HttpRequest& request) {
    Easy easy;
    if (!easy.h) return HttpError{HttpError::start, "libcurl could not make a handle"};
    Sink sink;
    CURLcode rc = CURLE_OK;
    // The first option that fails stays in rc and the later ones are skipped, so one check at the
    // end is enough. curl_easy_setopt is variadic and converts nothing, hence the 1L and
    // curl_off_t values.
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(easy.h, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, request.timeout_ms);
    set(CURLOPT_PROTOCOLS_STR, "https,http");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // A proxy would see a plain request to this computer, token and all.
    set(CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBody));
    set(CURLOPT_WRITEFUNCTION, take);
    set(CURLOPT_WRITEDATA, &sink);
    if (request.bearer) {
        std::string line = "Authorization: Bearer " + *request.bearer;
        easy.headers = curl_slist_append(easy.headers, line.c_str());
    }
    if (request.post) {
        set(CURLOPT_POST, 1L);
        // A POST without JSON sends an empty body of size 0. The size has to be set before
        // CURLOPT_COPYPOSTFIELDS, which uses it to know how much to copy.
        const std::string& body = request.json_body ? *request.json_body : std::string();
        if (request.json_body)
            easy.headers = curl_slist_append(easy.headers, "Content-Type: application/json");
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set(CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    if (easy.headers) set(CURLOPT_HTTPHEADER, easy.headers);
    if (rc != CURLE_OK) return HttpError{HttpError::start, curl_easy_strerror(rc)};

    rc = curl_easy_perform(easy.h);
    // This comes first because a transfer stopped by take would otherwise be reported as
    // unreachable. CURLE_FILESIZE_EXCEEDED covers a site that announces too large a length.
    if (sink.too_much || rc == CURLE_FILESIZE_EXCEEDED)
        return HttpError{HttpError::too_much, curl_easy_strerror(rc)};
    if (rc == CURLE_OPERATION_TIMEDOUT) return HttpError{HttpError::timed_out, curl_easy_strerror(rc)};
    if (rc != CURLE_OK) return HttpError{HttpError::unreachable, curl_easy_strerror(rc)};
    long status = 0;
    curl_easy_getinfo(easy.h, CURLINFO_RESPONSE_CODE, &status);
    return HttpAnswer{static_cast<unsigned>(status & 0xffff), std::move(sink.body)};
}

}  // namespace qiro::signin
