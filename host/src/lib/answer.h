#pragma once
// What a command body gives back: one JSON answer, or one plain sentence.
#include <memory>
#include <string>

#include "lib/json.h"

namespace host {
struct PackedPieces;
}

namespace host {

class Answer {
public:
    // Writes the value as compact JSON now; a value that cannot be written
    // (text that is not UTF-8) becomes the writer's failure.
    static Answer value(const Json& v);
    static Answer null() { return value(Json(nullptr)); }
    // JSON text a body wrote itself, for answers too large to build twice.
    static Answer json_text(std::string text);
    static Answer fail(std::string sentence);

    // Sends the answer through the message reply whatever its size (for
    // measuring the reply against the pieces).
    Answer& whole() {
        whole_ = true;
        return *this;
    }
    bool is_whole() const { return whole_; }

    // The text's pieces deflated already (an answer made before it was
    // asked for), served as they stand.
    Answer& with_pieces(std::shared_ptr<const PackedPieces> packed) {
        pieces_ = std::move(packed);
        return *this;
    }
    const std::shared_ptr<const PackedPieces>& pieces() const { return pieces_; }

    bool ok() const { return ok_; }
    // The answer's JSON text; empty on failure.
    const std::shared_ptr<const std::string>& text() const { return text_; }
    const std::string& failure() const { return failure_; }

private:
    bool ok_ = false;
    bool whole_ = false;
    std::shared_ptr<const std::string> text_;
    std::shared_ptr<const PackedPieces> pieces_;
    std::string failure_;
};

}  // namespace host
