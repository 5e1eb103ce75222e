#pragma once
// Large texts the page hands the host as the body of a request to the page's
// own scheme instead of inside a command's message, which the main loop would
// have to take apart whole: the page posts each text (in parts) to
// kUploadPrefix, the host keeps the body under a fresh unguessable token and
// answers it, and a command then names the token. A token is good once, for
// a short while, and only in the window that took the upload.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <exchange/book.h>

namespace host {

// The path under the page's scheme that takes uploads (POST only).
inline constexpr std::string_view kUploadPrefix = "/.upload/";
// The same for a piece of a long cell list, whose records are read as it is
// kept, before the call that names it comes.
inline constexpr std::string_view kUploadCells = "/.upload/cells";
// One request body: the page sends parts of a few MB.
inline constexpr std::size_t kUploadPartLimit = std::size_t(64) << 20;
// Every upload waiting together; a recovery copy is read back up to 1 GiB.
inline constexpr std::size_t kUploadsLimit = std::size_t(1) << 30;
// An upload not named by a command within this time is dropped.
inline constexpr std::chrono::seconds kUploadLife{120};
// How long a command waits for a part the page named itself that has not
// come yet: the page posts its parts before the call, which may still pass them.
inline constexpr std::chrono::seconds kUploadWait{20};

class Uploads {
public:
    using Clock = std::chrono::steady_clock;

    explicit Uploads(std::size_t part_limit = kUploadPartLimit, std::size_t total_limit = kUploadsLimit,
                     Clock::duration life = kUploadLife, Clock::duration wait = kUploadWait)
        : part_limit_(part_limit), total_limit_(total_limit), life_(life), wait_(wait) {}
    std::size_t part_limit() const { return part_limit_; }

    // Keeps `bytes` and answers its token, or a failure sentence when the
    // body is larger than the part limit or the uploads waiting would pass
    // the total limit. Uploads older than their life are dropped first.
    struct Added {
        std::string token;
        std::string failure;  // empty on success
        bool too_large = false;
    };
    // With `name` (one the page made, see page_named), the upload is kept
    // under that name instead of a fresh token.
    Added add(std::string bytes, Clock::time_point now = Clock::now(),
              std::shared_ptr<exchange::CellRun> ahead = nullptr, const std::string& name = {});
    // A part the page named that could not be kept: a command naming it
    // fails with `failure`.
    void refuse(const std::string& name, std::string failure, Clock::time_point now = Clock::now());

    // The texts named by `tokens`, joined in order and taken out of the store
    // (every named one, whether or not the others are known); a failure
    // sentence for an unknown, expired or repeated token, or the sentence a
    // named part was refused with. A part the page named that is not here
    // yet is waited for, at most the wait given at construction; the caller
    // runs off the main loop.
    struct Taken {
        std::string text;
        std::string failure;  // empty on success
        std::vector<exchange::RunAt> ahead;  // the runs read ahead, by place in `text`
    };
    Taken take(const std::vector<std::string>& tokens, Clock::time_point now = Clock::now());

    std::size_t pending() const;
    std::size_t bytes() const;
    // Calls waiting for a part the page named.
    std::size_t waiting() const;
    // Drops every upload: the page that took them went away.
    void clear();

private:
    struct Entry {
        std::string bytes;
        Clock::time_point at;
        std::shared_ptr<exchange::CellRun> ahead;
        std::string failure;  // a named part refused
    };
    void sweep(Clock::time_point now);  // with mu_ held
    const std::size_t part_limit_, total_limit_;
    const Clock::duration life_, wait_;
    mutable std::mutex mu_;
    std::condition_variable came_;
    std::map<std::string, Entry> entries_;
    std::size_t bytes_ = 0;
    std::size_t waiting_ = 0;
};

// A token of 128 random bits as 32 hex digits; none when the system gives no
// random bytes.
std::optional<std::string> upload_token();
// Whether `name` is one the page made for a part it posts before its call:
// "p" and 32 lowercase hex digits (128 random bits).
bool page_named(std::string_view name);

// The failure sentences, for callers and tests.
inline constexpr std::string_view kUploadUnknown =
    "the text sent ahead for this command is unknown or has expired; nothing was written";
std::string upload_too_large(std::size_t limit);

}  // namespace host
