// Kept threads tied to the notes the export writes: each thread finds its
// note at its own cell, or the note moved with the same text, and its
// comments' texts are cut from that note's text as the user left it.
#include <algorithm>
#include <string_view>
#include <functional>
#include <vector>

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

// The cells of a sheet's threads, sorted, each with whether a thread has
// taken it as its own.
class thread_cells {
  public:
    void add(uint32_t c, uint32_t r) { keys_.push_back(key_of(c, r)); }
    void seal() {
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        used_.assign(keys_.size(), false);
    }
    bool contains(uint64_t key) const { return std::binary_search(keys_.begin(), keys_.end(), key); }
    // Takes the cell once; false when it was taken.
    bool take(uint64_t key) {
        size_t at = static_cast<size_t>(std::lower_bound(keys_.begin(), keys_.end(), key) - keys_.begin());
        if (at == keys_.size() || keys_[at] != key || used_[at]) return false;
        used_[at] = true;
        return true;
    }

  private:
    std::vector<uint64_t> keys_;
    std::vector<bool> used_;
};

// Note texts to the cells holding them that no thread holds, in column
// then row order. Cells of threads are taken only by their own threads, so
// each text's cells are only ever taken from the front: the cells of one
// text are chained, and the chain's head moves on as they are given out.
// One open-addressed table of chain heads, built on first use, so that
// threads whose notes stayed cost nothing here.
class moved_notes {
  public:
    using note = std::pair<const cell, std::string>;
    moved_notes(const SheetNotes& notes, const thread_cells& threads) : notes_(notes), threads_(threads) {}

    const note* take(std::string_view text) {
        if (!built_) build();
        size_t h = std::hash<std::string_view>{}(text);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            uint32_t k = slots_[i];
            if (k == none) return nullptr;
            if (hashes_[k] != h || order_[k]->second != text) continue;
            uint32_t at = heads_[k];
            if (at == none) return nullptr;
            heads_[k] = next_[at];
            return order_[at];
        }
    }

  private:
    static constexpr uint32_t none = UINT32_MAX;
    void build() {
        built_ = true;
        size_t n = notes_.size();
        order_.reserve(n);
        for (const auto& nt : notes_)
            if (!threads_.contains(key_of(nt.first.first, nt.first.second))) order_.push_back(&nt);
        size_t size = 16;
        while (size < order_.size() * 2) size *= 2;
        mask_ = size - 1;
        slots_.assign(size, none);
        hashes_.resize(order_.size());
        next_.assign(order_.size(), none);
        heads_.assign(order_.size(), none);
        tails_.assign(order_.size(), none);
        for (uint32_t k = 0; k < order_.size(); ++k) {
            const std::string& text = order_[k]->second;
            size_t h = hashes_[k] = std::hash<std::string_view>{}(text);
            for (size_t i = h & mask_;; i = (i + 1) & mask_) {
                uint32_t first = slots_[i];
                if (first == none) {
                    slots_[i] = k;
                    heads_[k] = tails_[k] = k;
                    break;
                }
                if (hashes_[first] == h && order_[first]->second == text) {
                    next_[tails_[first]] = k;
                    tails_[first] = k;
                    break;
                }
            }
        }
    }
    const SheetNotes& notes_;
    const thread_cells& threads_;
    std::vector<const note*> order_;  // the notes no thread holds, in column then row order
    std::vector<size_t> hashes_;
    std::vector<uint32_t> next_;
    std::vector<uint32_t> heads_, tails_;  // of the chain a text's first note starts
    std::vector<uint32_t> slots_;
    size_t mask_ = 0;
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
    thread_cells cells;
    bool any = false;
    size_t count = 0;
    for (const auto& item : opaque.items) {
        if (!of_sheet(item)) continue;
        any = true;
        count += item.threads.size();
        for (const auto& t : item.threads) cells.add(t.c, t.r);
    }
    if (!any) return std::nullopt;
    cells.seal();

    moved_notes moved(notes, cells);
    std::vector<PreparedThread> out;
    out.reserve(count);
    for (const auto& item : opaque.items) {
        if (!of_sheet(item)) continue;
        bool kept = item.part && std::any_of(opaque.parts.begin(), opaque.parts.end(),
                                             [&](const exchange::OpaquePart& p) { return p.path == *item.part; });
        if (!kept || item.threads.empty()) return std::nullopt;
        for (const auto& t : item.threads) {
            if (!is_thread_id(t.id)) return std::nullopt;
            for (const auto& c : t.comments)
                if (!is_thread_id(c.id)) return std::nullopt;

            const moved_notes::note* note = nullptr;
            auto own = notes.find({t.c, t.r});
            if (own != notes.end() && cells.take(key_of(t.c, t.r))) note = &*own;
            else note = moved.take(t.text);
            if (!note) continue;
            const std::string& n = note->second;

            PreparedThread p{t.id, n, {}, {t.c, t.r}, note->first};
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
