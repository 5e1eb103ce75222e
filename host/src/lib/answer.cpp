/*
 * Builds each answer through json_text, which sets ok_ and the shared text, or fail, which sets
 * only the sentence and leaves the text pointer null.
 */
#include "lib/answer.h"

namespace host {

Answer Answer::value(const Json& v) {
    try {
        return json_text(v.dump());
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
}

Answer Answer::json_text(std::string text) {
    Answer a;
    a.ok_ = true;
    a.text_ = std::make_shared<const std::string>(std::move(text));
    return a;
}

Answer Answer::fail(std::string sentence) {
    Answer a;
    a.failure_ = std::move(sentence);
    return a;
}

}  // namespace host
