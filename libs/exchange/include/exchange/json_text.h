#pragma once
// A JSON value the exchange carries without looking inside (a cell's style or
// value, a rule's look), held as compact canonical text: no spaces, object
// keys once each in ascending byte order (the last occurrence wins), strings
// with the fewest escapes, and U+FFFD for anything that is not UTF-8. Equal
// values have equal text, so the text can key a table of distinct styles.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/result.h"

namespace exchange {

class json_text {
  public:
    enum class kind { null, boolean, number, string, array, object };

    json_text() : text_("null") {}

    static json_text number(double v);  // not finite: null
    static json_text integer(long long v);
    static json_text string(std::string_view s);
    static json_text boolean(bool b);
    static json_text object() { return json_text(std::string("{}")); }
    // {"error": code}, the typed form of a formula error
    static json_text error_value(std::string_view code);
    // Builds an object from members in any order (repeated keys: the last).
    static json_text object_of(std::vector<std::pair<std::string, json_text>> members);
    static json_text array_of(const std::vector<json_text>& elements);
    // Checks and canonicalizes any JSON text (nesting capped at 256 levels).
    static result<json_text> parse(std::string_view text);

    const std::string& text() const { return text_; }
    kind type() const;
    bool is_null() const { return text_ == "null"; }

    std::optional<bool> as_bool() const;
    std::optional<double> as_number() const;
    std::optional<std::string> as_string() const;
    // Members of an object in ascending key order; empty for anything else.
    std::vector<std::pair<std::string, json_text>> members() const;
    std::optional<json_text> member(std::string_view key) const;
    std::vector<json_text> elements() const;

    bool operator==(const json_text&) const = default;

    // For the readers, which produce canonical text themselves.
    static json_text adopt_canonical(std::string text) { return json_text(std::move(text)); }

  private:
    explicit json_text(std::string t) : text_(std::move(t)) {}
    std::string text_;
};

}  // namespace exchange
