// Kept threads tied to the notes the export writes: each thread finds its
// note at its own cell, or the note moved with the same text, and its
// comments' texts are cut from that note's text as the user left it.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "xlsx_keep/threads.h"

namespace qiro::xlsx_keep {

namespace {

using cell = std::pair<uint32_t, uint32_t>;

uint64_t key_of(uint32_t c, uint32_t r) { return (uint64_t(c) << 32) | r; }

bool continues(std::string_view s, size_t at) {
    return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
}

std::string marker_of(const exchange::ThreadComment& c) { return c.who.empty() ? std::string() : c.who + ": "; }

// The comments' texts cut from a changed note; nothing when some comment
// cannot be found in it again.
std::optional<std::vector<PreparedComment>> split_note(std::string_view n,
                                                      const std::vector<exchange::ThreadComment>& comments) {
    std::vector<size_t> starts;
    std::vector<std::string> markers;
    for (size_t i = 0; i < comments.size(); ++i) {
        std::string m = marker_of(comments[i]);
        if (i == 0) {
            if (!n.starts_with(m)) return std::nullopt;
            starts.push_back(0);
        } else {
            if (m.empty()) return std::nullopt;
            size_t from = starts.back() + markers.back().size();
            if (from > n.size() || continues(n, from)) return std::nullopt;
            size_t found = n.find("\n" + m, from);
            if (found == std::string_view::npos) return std::nullopt;
            starts.push_back(found + 1);
        }
        markers.push_back(std::move(m));
    }
    std::vector<PreparedComment> out;
    for (size_t i = 0; i < comments.size(); ++i) {
        size_t begin = starts[i] + markers[i].size();
        size_t end = i + 1 < comments.size() ? starts[i + 1] - 1 : n.size();
        std::string text;
        if (begin < end && end <= n.size() && !continues(n, begin) && !continues(n, end))
            text = std::string(n.substr(begin, end - begin));
        PreparedComment pc{comments[i].id, std::nullopt};
        if (text != comments[i].text) pc.text = std::move(text);
        out.push_back(std::move(pc));
    }
    return out;
}

// Note texts to the cells holding them that no thread holds, in column
// then row order, each list with how far it has been given out. Cells of
// threads are taken only by their own threads, so the lists are only ever
// taken from the front.
class moved_notes {
  public:
    moved_notes(const SheetNotes& notes, const std::unordered_set<uint64_t>& thread_cells)
        : notes_(notes), thread_cells_(thread_cells) {}

    std::optional<cell> take(std::string_view text) {
        if (!built_) build();
        auto it = index_.find(text);
        if (it == index_.end() || it->second.next == it->second.cells.size()) return std::nullopt;
        return it->second.cells[it->second.next++];
    }

  private:
    struct list {
        std::vector<cell> cells;
        size_t next = 0;
    };
    void build() {
        built_ = true;
        index_.reserve(notes_.size());
        for (const auto& [at, text] : notes_)
            if (!thread_cells_.contains(key_of(at.first, at.second))) index_[text].cells.push_back(at);
    }
    const SheetNotes& notes_;
    const std::unordered_set<uint64_t>& thread_cells_;
    std::unordered_map<std::string_view, list> index_;
    bool built_ = false;
};

}  // namespace

bool is_thread_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char ch : id) {
        bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                  ch == '{' || ch == '}';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::vector<PreparedThread>> prepare_kept_items(const exchange::Opaque& opaque,
                                                              std::string_view sheet,
                                                              const SheetNotes& notes) {
    auto of_sheet = [&](const exchange::OpaqueItem& item) { return item.kind == "threads" && item.sheet == sheet; };
    std::unordered_set<uint64_t> thread_cells;
    bool any = false;
    for (const auto& item : opaque.items) {
        if (!of_sheet(item)) continue;
        any = true;
        for (const auto& t : item.threads) thread_cells.insert(key_of(t.c, t.r));
    }
    if (!any) return std::nullopt;

    std::unordered_set<uint64_t> used;
    moved_notes moved(notes, thread_cells);
    std::vector<PreparedThread> out;
    for (const auto& item : opaque.items) {
        if (!of_sheet(item)) continue;
        bool kept = item.part && std::any_of(opaque.parts.begin(), opaque.parts.end(),
                                             [&](const exchange::OpaquePart& p) { return p.path == *item.part; });
        if (!kept || item.threads.empty()) return std::nullopt;
        for (const auto& t : item.threads) {
            if (!is_thread_id(t.id)) return std::nullopt;
            for (const auto& c : t.comments)
                if (!is_thread_id(c.id)) return std::nullopt;

            std::optional<cell> at;
            auto own = notes.find({t.c, t.r});
            if (own != notes.end() && !used.contains(key_of(t.c, t.r))) at = own->first;
            else at = moved.take(t.text);
            if (!at) continue;
            used.insert(key_of(at->first, at->second));
            const std::string& n = notes.find(*at)->second;

            PreparedThread p{t.id, n, {}, {t.c, t.r}, *at};
            if (n == t.text) {
                for (const auto& c : t.comments) p.comments.push_back({c.id, std::nullopt});
            } else if (t.comments.empty()) {
                return std::nullopt;
            } else if (auto split = split_note(n, t.comments)) {
                p.comments = std::move(*split);
            } else {
                std::string first = marker_of(t.comments.front());
                std::string_view text = n;
                if (text.starts_with(first)) text.remove_prefix(first.size());
                p.comments.push_back({t.comments.front().id, std::string(text)});
            }
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::string cell_reference(uint32_t column, uint32_t row) {
    std::string letters;
    for (uint64_t n = uint64_t(column) + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + std::to_string(uint64_t(row) + 1);
}

std::string threaded_note_text(std::string_view note) {
    std::string out =
        "[Threaded comment]\n\nYour version of Excel allows you to read this threaded comment; however, any edits "
        "to it will get removed if the file is opened in a newer version of Excel. Learn more: "
        "https://go.microsoft.com/fwlink/?linkid=870924\n\nComment:\n    ";
    for (char ch : note) {
        out += ch;
        if (ch == '\n') out += "    ";
    }
    return out;
}

std::string threaded_note_author(std::string_view thread_id) { return "tc=" + std::string(thread_id); }

}  // namespace qiro::xlsx_keep
