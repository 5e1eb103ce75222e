#include "lib/uploads.h"

#include <sys/random.h>

#include <cerrno>
#include <set>

#include "base/large_pages.h"

namespace host {

std::optional<std::string> upload_token() {
    unsigned char raw[16];
    std::size_t got = 0;
    while (got < sizeof raw) {
        ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof raw);
    for (unsigned char c : raw) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

std::string upload_too_large(std::size_t limit) {
    return "the text sent ahead is larger than the host takes (" + std::to_string(limit >> 20) +
           " MB); nothing was kept";
}

void Uploads::sweep(Clock::time_point now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (now - it->second.at >= life_) {
            bytes_ -= it->second.bytes.size();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

Uploads::Added Uploads::add(std::string bytes, Clock::time_point now, std::shared_ptr<exchange::CellRun> ahead) {
    if (bytes.size() > part_limit_) return {{}, upload_too_large(part_limit_), true};
    auto token = upload_token();
    if (!token) return {{}, "the host could not make a name for the text sent ahead; nothing was kept"};
    std::lock_guard lock(mu_);
    sweep(now);
    if (bytes_ + bytes.size() > total_limit_) return {{}, upload_too_large(total_limit_), true};
    bytes_ += bytes.size();
    entries_[*token] = Entry{std::move(bytes), now, std::move(ahead)};
    return {std::move(*token), {}};
}

Uploads::Taken Uploads::take(const std::vector<std::string>& tokens, Clock::time_point now) {
    std::lock_guard lock(mu_);
    sweep(now);
    std::vector<std::map<std::string, Entry>::node_type> found;
    std::set<std::string> seen;
    bool whole = !tokens.empty();
    for (const auto& t : tokens) {
        if (!seen.insert(t).second) {
            whole = false;
            continue;
        }
        auto node = entries_.extract(t);
        if (node.empty()) {
            whole = false;
            continue;
        }
        bytes_ -= node.mapped().bytes.size();
        found.push_back(std::move(node));
    }
    if (!whole) return {{}, std::string(kUploadUnknown)};
    std::vector<exchange::RunAt> ahead;
    std::size_t size = 0;
    for (const auto& n : found) {
        if (n.mapped().ahead) ahead.push_back({size, n.mapped().ahead});
        size += n.mapped().bytes.size();
    }
    if (found.size() == 1) return {std::move(found.front().mapped().bytes), {}, std::move(ahead)};
    std::string text;
    text.reserve(size);
    qiro::advise_large_pages(text.data(), text.capacity());
    for (auto& n : found) {
        text += n.mapped().bytes;
        n.mapped().bytes = std::string();
    }
    return {std::move(text), {}, std::move(ahead)};
}

std::size_t Uploads::pending() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

std::size_t Uploads::bytes() const {
    std::lock_guard lock(mu_);
    return bytes_;
}

void Uploads::clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
    bytes_ = 0;
}

}  // namespace host
