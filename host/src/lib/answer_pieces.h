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

// Answers up to this size go through the reply itself.
inline constexpr std::size_t kReplyLimit = 1 << 20;
// About this much per piece; a cut never splits a UTF-8 sequence.
inline constexpr std::size_t kPieceSize = 10 << 20;

// Offsets where pieces begin, ending with text.size().
std::vector<std::size_t> piece_bounds(std::string_view text, std::size_t piece_size);

// A piece as the page receives it: zlib-wrapped deflate at the fastest level
// (the page inflates it with DecompressionStream("deflate")); nothing when
// zlib fails.
std::optional<std::string> deflate_piece(std::string_view piece);

class AnswerPieces {
public:
    struct Piece {
        std::shared_ptr<const std::string> text;
        std::size_t offset = 0, size = 0;
    };

    // Keeps the text and answers its id and piece count.
    std::pair<std::string, std::size_t> add(std::shared_ptr<const std::string> text,
                                            std::size_t piece_size = kPieceSize);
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
