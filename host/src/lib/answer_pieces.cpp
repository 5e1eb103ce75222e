/*
 * Cuts a long answer into pieces, deflates them and holds an answer until its pieces are fetched
 * by id and index. The list from piece_bounds is one longer than the number of pieces, so piece i
 * spans bounds[i] to bounds[i + 1]. An answer may be packed ahead by deflate_pieces; otherwise add
 * only cuts it and keeps the text. entries_ and next_ are shared between calls under mu_.
 */
#include "lib/answer_pieces.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace host {

// With piece_size 4 and the six bytes of "abcéd", the cut at 4 falls inside é and steps back to 3,
// giving 0, 3, 6. Empty text gives 0, 0: one empty piece.
std::vector<std::size_t> piece_bounds(std::string_view text, std::size_t piece_size) {
    std::vector<std::size_t> bounds{0};
    std::size_t at = 0;
    while (text.size() - at > piece_size) {
        std::size_t cut = at + piece_size;
        // Step back over continuation bytes to the start of a sequence.
        while (cut > at && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        // No sequence start was found within the piece, so it is cut at full size; otherwise the
        // outer loop would never advance.
        if (cut == at) cut = at + piece_size;
        bounds.push_back(cut);
        at = cut;
    }
    bounds.push_back(text.size());
    return bounds;
}

std::optional<std::string> deflate_piece(std::string_view piece) {
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) return std::nullopt;
    // deflateBound covers the worst case, so a single Z_FINISH call suffices and any status but
    // Z_STREAM_END is a failure.
    std::string out(deflateBound(&z, static_cast<uLong>(piece.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    // Pieces asked for together wait side by side: each keeps only its size.
    out.shrink_to_fit();
    return out;
}

std::shared_ptr<const PackedPieces> deflate_pieces(std::string_view text, std::size_t piece_size,
                                                   unsigned threads) {
    if (text.size() <= kReplyLimit) return nullptr;
    auto out = std::make_shared<PackedPieces>();
    out->bounds = piece_bounds(text, piece_size);
    std::size_t count = out->bounds.size() - 1;
    out->packed.resize(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // next++ gives each index to one worker and packed already has its full size, so workers
        // write separate strings without a lock.
        for (std::size_t i; (i = next++) < count && !failed;) {
            auto piece = deflate_piece(text.substr(out->bounds[i], out->bounds[i + 1] - out->bounds[i]));
            if (piece) out->packed[i] = std::move(*piece);
            else failed = true;
        }
    };
    std::vector<std::thread> pool;
    // This thread is one of the n: 8 threads for 3 pieces means two started and this one.
    unsigned n = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
    try {
        for (unsigned k = 1; k < n; ++k) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // fewer threads: this one does the rest
    }
    work();
    for (auto& t : pool) t.join();
    if (failed) return nullptr;
    return out;
}

std::pair<std::string, std::size_t> AnswerPieces::add(std::shared_ptr<const std::string> text,
                                                      std::size_t piece_size,
                                                      std::shared_ptr<const PackedPieces> packed) {
    Entry e;
    if (packed) {
        e.bounds = packed->bounds;
        e.packed = std::move(packed);
    } else {
        e.bounds = piece_bounds(*text, piece_size);
    }
    e.text = std::move(text);
    std::size_t count = e.bounds.size() - 1;
    std::lock_guard lock(mu_);
    std::string id = std::to_string(next_++);
    entries_[id] = std::move(e);
    return {id, count};
}

std::optional<AnswerPieces::Piece> AnswerPieces::take(const std::string& id, std::size_t index) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(id);
    // Three bounds mean two pieces, so index 2 is refused: 2 + 1 >= 3.
    if (it == entries_.end() || index + 1 >= it->second.bounds.size()) return std::nullopt;
    Entry& e = it->second;
    Piece p{e.text, e.bounds[index], e.bounds[index + 1] - e.bounds[index], e.packed, index};
    // p is made first because erase destroys what e refers to.
    if (++e.taken >= e.bounds.size() - 1) entries_.erase(it);
    return p;
}

std::size_t AnswerPieces::pending() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

void AnswerPieces::clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
}

std::optional<std::pair<std::string, std::size_t>> parse_piece_path(std::string_view path) {
    if (path.substr(0, kPiecePrefix.size()) != kPiecePrefix) return std::nullopt;
    path.remove_prefix(kPiecePrefix.size());
    std::size_t slash = path.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= path.size()) return std::nullopt;
    std::size_t index = 0;
    for (char c : path.substr(slash + 1)) {
        // The limit is tested before each multiplication, so a long run of digits is refused
        // before index can overflow. "7/12" after the prefix gives id "7" and index 12.
        if (c < '0' || c > '9' || index > 100000000) return std::nullopt;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return std::make_pair(std::string(path.substr(0, slash)), index);
}

}  // namespace host
