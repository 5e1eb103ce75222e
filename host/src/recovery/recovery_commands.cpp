#include "recovery/recovery_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "lib/dispatch.h"

#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/path_text.h"
#include "recovery/recovery_files.h"
#include "recovery/recovery_locks.h"

namespace host {

namespace {

Json furniture_without_kept(const std::map<std::string, std::string>& furniture) {
    Json out = Json::object();
    for (const auto& [k, v] : furniture)
        if (k != "kept") out[k] = v;
    return out;
}

// The last-write time of a file of the user's own, or none.
std::optional<struct timespec> own_mtime(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !is_own_file(st)) return std::nullopt;
    return st.st_mtim;
}

bool later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Says once per document where its copy went instead, and why.
void note_private_copy(const std::string& id, const std::string& copy) {
    static std::mutex mu;
    static std::set<std::string> told;
    std::lock_guard lock(mu);
    if (!told.insert(id).second) return;
    std::fprintf(stderr,
                 "QiroSheet: the recovery copy of %s is kept in %s, because a file beside it that "
                 "another user could have put there is not the user's own; that file is left alone.\n",
                 id.c_str(), copy.c_str());
}

Answer read_saved(Call& call, const std::string& id) {
    auto folder = recovery_folder();
    if (!folder.ok()) return Answer::fail(folder.failure);
    if (auto refusal = check_recovery_id(call.allowed(), id)) return Answer::fail(*refusal);
    const std::string beside = id + ".recover";
    const std::string kept_away = private_copy_path(folder.path, id);
    struct stat st{};
    if (::lstat(beside.c_str(), &st) != 0 && ::lstat(kept_away.c_str(), &st) != 0) return Answer::null();
    auto lock = lock_copy(call.held(), lock_folder_of(folder.path), beside);
    if (auto* f = std::get_if<LockFailure>(&lock)) return Answer::fail(f->message);
    if (std::get<LockBusy>(lock).busy) return Answer::null();
    // Only the user's own copies are offered, the newer of the two places
    // when both hold one; what another user put beside the document is not.
    auto near = own_mtime(beside), away = own_mtime(kept_away);
    if (!near && !away) return Answer::null();
    const bool use_away = away && (!near || later(*away, *near));
    const std::string copy = use_away ? kept_away : beside;
    if (copy_is_stale(id, copy)) {
        remove_copy_files(copy);
        return Answer::null();
    }
    auto text = read_copy_text(copy);
    if (text.foreign) return Answer::null();
    if (!text.ok()) return Answer::fail(text.failure);
    auto record = parse_recovery(text.text);
    // A copy kept away names its document: one of another path is not this one's.
    if (!record || (use_away && record->at("id") != id)) {
        remove_copy_files(copy);
        return Answer::null();
    }
    attach_kept_text(*record, copy);
    return Answer::value(*record);
}

Answer read_unsaved(Call& call) {
    auto folder = recovery_folder();
    if (!folder.ok()) return Answer::fail(folder.failure);
    auto candidates = take_over_orphans(call.held(), folder.path, lock_folder_of(folder.path));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& c = candidates[i];
        auto text = read_copy_text(c);
        std::optional<Json> record;
        if (text.ok()) record = parse_recovery(text.text);
        if (record) {
            attach_kept_text(*record, c);
            for (std::size_t k = i + 1; k < candidates.size(); ++k) release_copy(call.held(), candidates[k]);
            return Answer::value(*record);
        }
        remove_copy_files(c);
        release_copy(call.held(), c);
    }
    return Answer::null();
}

}  // namespace

namespace {

// The texts of a copy the page sent ahead through its scheme: `uploads` maps
// "html", or a member of `furniture`, to the tokens of its parts in order.
// Every named upload is taken, so none stays behind a failed call.
struct CopyTexts {
    std::string html;
    std::map<std::string, std::string> furniture;
    std::string failure;
};

CopyTexts copy_texts(Call& call) {
    CopyTexts out;
    out.furniture = call.text_map("furniture");
    bool inline_html = call.has_arg("html");
    if (inline_html) out.html = call.text("html");
    if (!call.has_arg("uploads")) {
        if (!inline_html) out.failure = invalid_args("html", "write_recovery", missing_key("write_recovery", "html"));
        return out;
    }
    const Json& uploads = call.value("uploads");
    const char* shape = "invalid args `uploads` for command `write_recovery`: expected an object of token lists";
    if (!uploads.is_object()) {
        out.failure = shape;
        return out;
    }
    bool html_sent = false;
    for (const auto& [key, tokens] : uploads.items()) {
        bool good = false;
        auto taken = call.take_uploads(tokens, good);
        if (!out.failure.empty()) continue;
        if (!good) {
            out.failure = shape;
        } else if (!taken.failure.empty()) {
            out.failure = taken.failure;
        } else if (valid_utf8_prefix(taken.text) != taken.text.size()) {
            out.failure = "the text sent ahead for this command is not UTF-8 text; nothing was written";
        } else if (key == "html") {
            html_sent = true;
            out.html = std::move(taken.text);
        } else {
            out.furniture[key] = std::move(taken.text);
        }
    }
    if (out.failure.empty() && html_sent == inline_html)
        out.failure = inline_html ? "write_recovery takes the copy's cells either in the call or sent ahead, not both"
                                  : invalid_args("html", "write_recovery", missing_key("write_recovery", "html"));
    return out;
}

}  // namespace

Answer write_recovery(Call& call) {
    const std::string& id = call.text("id");
    // The texts sent ahead are taken first: a refused call leaves none behind.
    CopyTexts texts = copy_texts(call);
    if (auto refusal = check_recovery_id(call.allowed(), id)) return Answer::fail(*refusal);
    if (!texts.failure.empty()) return Answer::fail(texts.failure);
    auto copy = recovery_copy_path(id);
    if (!copy.ok()) return Answer::fail(copy.failure);
    auto folder = recovery_folder();
    if (!folder.ok()) return Answer::fail(folder.failure);
    // Whoever holds the lock, the write goes on: the last write wins.
    (void)lock_copy(call.held(), lock_folder_of(folder.path), copy.path);

    const auto& furniture = texts.furniture;
    std::string text = recovery_text(id, call.value("manifest"), texts.html, furniture_without_kept(furniture),
                                     utc_now_text());
    auto write_at = [&](const std::string& at) -> std::optional<std::string> {
        const std::string kept_file = at + ".kept";
        if (auto kept = furniture.find("kept"); kept != furniture.end()) {
            if (!kept->second.empty()) {
                if (auto why = write_copy_file(kept_file, kept->second)) return why;
            } else if (own_file_state(kept_file) != OwnFile::foreign) {
                ::unlink(kept_file.c_str());
            }
        }
        return write_copy_file(at, text);
    };
    if (id.empty()) {
        if (auto why = write_at(copy.path)) return Answer::fail(*why);
        return Answer::value(lossy_text(copy.path));
    }
    // Beside the document unless a file there is not the user's own, or the
    // folder will not let the user replace it (another user's, in a sticky
    // folder); then in the user's private folder.
    const std::string away = private_copy_path(folder.path, id);
    auto foreign = [](const std::string& at) {
        return own_file_state(at) == OwnFile::foreign || own_file_state(at + ".kept") == OwnFile::foreign;
    };
    bool beside_ok = !foreign(copy.path);
    std::optional<std::string> why;
    if (beside_ok) {
        why = write_at(copy.path);
        if (why && (*why == std::strerror(EPERM) || *why == std::strerror(EACCES)) && foreign(copy.path)) beside_ok = false;
    }
    if (!beside_ok) {
        // The kept text written beside is gone with the place: the page sends
        // it again only when it changes, so it moves along with the copy.
        if (own_file_state(copy.path + ".kept") == OwnFile::ours && !furniture.count("kept")) {
            auto kept = read_copy_text(copy.path + ".kept");
            if (kept.ok()) (void)write_copy_file(away + ".kept", kept.text);
        }
        why = write_at(away);
        if (!why) note_private_copy(id, away);
    }
    if (why) return Answer::fail(*why);
    // One copy per document: the one in the other place is older now.
    const std::string other = beside_ok ? away : copy.path;
    if (own_file_state(other) != OwnFile::absent || own_file_state(other + ".kept") != OwnFile::absent)
        remove_copy_files(other);
    return Answer::value(lossy_text(beside_ok ? copy.path : away));
}

Answer read_recovery(Call& call) {
    const std::string& id = call.text("id");
    return id.empty() ? read_unsaved(call) : read_saved(call, id);
}

Answer clear_recovery(Call& call) {
    const std::string& id = call.text("id");
    if (id.empty()) {
        auto list = held_unsaved_copies(call.held());
        auto own = recovery_copy_path(id);
        if (!own.ok()) return Answer::fail(own.failure);
        if (std::find(list.begin(), list.end(), own.path) == list.end()) list.push_back(own.path);
        for (const auto& c : list) {
            remove_copy_files(c);
            release_copy(call.held(), c);
        }
        return Answer::null();
    }
    if (auto refusal = check_recovery_id(call.allowed(), id)) return Answer::fail(*refusal);
    const std::string copy = id + ".recover";
    auto folder = recovery_folder();
    if (!folder.ok()) return Answer::fail(folder.failure);
    auto lock = lock_copy(call.held(), lock_folder_of(folder.path), copy);
    if (auto* f = std::get_if<LockFailure>(&lock)) return Answer::fail(f->message);
    if (std::get<LockBusy>(lock).busy) return Answer::null();
    remove_copy_files(copy);
    remove_copy_files(private_copy_path(folder.path, id));
    release_copy(call.held(), copy);
    return Answer::null();
}

}  // namespace host
