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

bool page_named(std::string_view name) {
    if (name.size() != 33 || name[0] != 'p') return false;
    for (char c : name.substr(1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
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

Uploads::Added Uploads::add(std::string bytes, Clock::time_point now, std::shared_ptr<exchange::CellRun> ahead,
                            const std::string& name) {
    if (bytes.size() > part_limit_) return {{}, upload_too_large(part_limit_), true};
    auto token = page_named(name) ? std::optional<std::string>(name) : upload_token();
    static constexpr const char* unnamed = "the host could not make a name for the text sent ahead; nothing was kept";
    if (!token) return {{}, unnamed};
    std::lock_guard lock(mu_);
    sweep(now);
    if (entries_.count(*token)) return {{}, unnamed};
    if (bytes_ + bytes.size() > total_limit_) return {{}, upload_too_large(total_limit_), true};
    bytes_ += bytes.size();
    entries_[*token] = Entry{std::move(bytes), now, std::move(ahead), {}};
    came_.notify_all();
    return {std::move(*token), {}};
}

void Uploads::refuse(const std::string& name, std::string failure, Clock::time_point now) {
    if (!page_named(name)) return;
    std::lock_guard lock(mu_);
    sweep(now);
    // A name already kept stays as it is: the part under it was not this one.
    if (entries_.count(name)) return;
    entries_[name] = Entry{{}, now, nullptr, std::move(failure)};
    came_.notify_all();
}

Uploads::Taken Uploads::take(const std::vector<std::string>& tokens, Clock::time_point now) {
    std::unique_lock lock(mu_);
    sweep(now);
    auto here = [&] {
        for (const auto& t : tokens)
            if (page_named(t) && !entries_.count(t)) return false;
        return true;
    };
    if (!here()) {
        ++waiting_;
        came_.wait_for(lock, wait_, here);
        --waiting_;
    }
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
    for (const auto& n : found)
        if (!n.mapped().failure.empty()) return {{}, n.mapped().failure};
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

std::size_t Uploads::waiting() const {
    std::lock_guard lock(mu_);
    return waiting_;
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
