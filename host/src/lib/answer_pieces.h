#pragma once
// Large answers travel to the page in pieces fetched from the page's own
// scheme instead of through the message reply, which is slow and copies the
// text several times for answers of many megabytes. The answer's text is kept
// once; each piece is a view into it.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Answers up to this size go through the reply itself: one message costs the
// page far less than fetching the same text in 8 KiB reads (a million
// imported cells, some 14 MB, reach the page about 0.1 s sooner).
inline constexpr std::size_t kReplyLimit = 32 << 20;
// About this much per piece; a cut never splits a UTF-8 sequence.
inline constexpr std::size_t kPieceSize = 10 << 20;

// Offsets where pieces begin, ending with text.size().
std::vector<std::size_t> piece_bounds(std::string_view text, std::size_t piece_size);

// A piece as the page receives it: zlib-wrapped deflate at the fastest level
// (the page inflates it with DecompressionStream("deflate")); nothing when
// zlib fails.
std::optional<std::string> deflate_piece(std::string_view piece);

// Every piece of a text deflated ahead of its fetch, side by side on up to
// `threads` threads: for an answer made before the page asked for it.
struct PackedPieces {
    std::vector<std::size_t> bounds;  // as piece_bounds gives them
    std::vector<std::string> packed;  // one per piece, as deflate_piece gives it
};
// Nothing when the text needs no pieces or zlib fails.
std::shared_ptr<const PackedPieces> deflate_pieces(std::string_view text, std::size_t piece_size = kPieceSize,
                                                   unsigned threads = 4);

class AnswerPieces {
public:
    struct Piece {
        std::shared_ptr<const std::string> text;
        std::size_t offset = 0, size = 0;
        // The piece deflated already, when the answer came so; else null.
        std::shared_ptr<const PackedPieces> packed;
        std::size_t index = 0;
    };

    // Keeps the text and answers its id and piece count. With `packed` (the
    // text's pieces deflated ahead, cut at piece_size) they are served as
    // they stand.
    std::pair<std::string, std::size_t> add(std::shared_ptr<const std::string> text,
                                            std::size_t piece_size = kPieceSize,
                                            std::shared_ptr<const PackedPieces> packed = nullptr);
    // Piece `index` of answer `id`; the answer is dropped once its last piece
    // has been taken.
    std::optional<Piece> take(const std::string& id, std::size_t index);
    std::size_t pending() const;
    // Drops every answer still waiting; a page that went away never takes its pieces.
    void clear();

private:
    struct Entry {
        std::shared_ptr<const std::string> text;
        std::vector<std::size_t> bounds;
        std::shared_ptr<const PackedPieces> packed;
        std::size_t taken = 0;
    };
    mutable std::mutex mu_;
    std::map<std::string, Entry> entries_;
    unsigned long long next_ = 1;
};

// The path under the page's scheme where piece `index` of `id` is served.
inline constexpr std::string_view kPiecePrefix = "/.answer/";
// Parses "/.answer/ID/INDEX".
std::optional<std::pair<std::string, std::size_t>> parse_piece_path(std::string_view path);

}  // namespace host
