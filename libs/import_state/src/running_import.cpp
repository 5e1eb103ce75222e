/*
 * Holds the state of the one import a process runs at a time: its stage text, cancel and large
 * flags, and cell counts by sheet. The import writes stages and counts while other threads may
 * read them or ask it to stop. The two flags and the observer are atomics, and the text and the
 * counts have a lock each. import_stage_begin comes first for every file, since it clears what the
 * last one left.
 */
#include "import_state/running_import.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qiro::import {

namespace {

struct running_import {
    std::mutex stage_lock;
    std::string stage;
    std::atomic<bool> cancel{false};
    std::atomic<bool> large{false};
    std::mutex notes_lock;
    std::unique_ptr<std::unordered_map<std::string, uint64_t>> notes;  // made on first use
    std::atomic<stage_observer> observer{nullptr};
};

// Lives for the whole process and is never freed, so a worker still running
// at exit never touches a destroyed mutex.
running_import& state() {
    static running_import* s = new running_import;
    return *s;
}

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // Where char is signed, a byte of 0x80 or more is negative and would pass the test for
        // control characters below.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace

// A cancel asked for before this call is lost. The fresh map keeps counts of an earlier file from
// showing up under equal sheet names.
void import_stage_begin(bool large) {
    auto& s = state();
    s.cancel.store(false);
    s.large.store(large);
    {
        std::lock_guard lock(s.notes_lock);
        s.notes = std::make_unique<std::unordered_map<std::string, uint64_t>>();
    }
    set_import_stage("Opening the file");
}

void set_import_stage(std::string_view text) {
    auto& s = state();
    {
        std::lock_guard lock(s.stage_lock);
        s.stage.assign(text);
    }
    // Called after the lock is released, so an observer may call import_stage without blocking
    // itself. The pointer is loaded once, so it cannot turn null between the test and the call.
    if (auto seen = s.observer.load()) seen(text);
}

void observe_import_stages(stage_observer observer) { state().observer.store(observer); }

std::string import_stage() {
    auto& s = state();
    std::lock_guard lock(s.stage_lock);
    return s.stage;
}

void import_note_put(std::string_view sheet, uint64_t count) {
    auto& s = state();
    std::lock_guard lock(s.notes_lock);
    if (!s.notes) s.notes = std::make_unique<std::unordered_map<std::string, uint64_t>>();
    (*s.notes)[std::string(sheet)] = count;
}

// A sheet that was not counted gives nullopt, which differs from a count of 0.
std::optional<uint64_t> import_note_get(std::string_view sheet) {
    auto& s = state();
    std::lock_guard lock(s.notes_lock);
    if (!s.notes) return std::nullopt;
    auto it = s.notes->find(std::string(sheet));
    if (it == s.notes->end()) return std::nullopt;
    return it->second;
}

bool cancel_requested() { return state().cancel.load(); }
bool large_requested() { return state().large.load(); }

std::string import_stage_command() { return json_string(import_stage()); }

// Only sets the flag and returns at once; the work ends when it next polls cancel_requested.
std::string cancel_import_command() {
    state().cancel.store(true);
    return "null";
}

// The index is printed as given. With a count of 12 noted for Data, 2 and 3 give "Reading sheet 2
// of 3: Data, about 12 cells".
std::string reading_sheet_stage(size_t index, size_t count, std::string_view name) {
    std::string out =
        "Reading sheet " + std::to_string(index) + " of " + std::to_string(count) + ": ";
    out.append(name);
    if (auto n = import_note_get(name)) out += ", about " + std::to_string(*n) + " cells";
    return out;
}

}  // namespace qiro::import
