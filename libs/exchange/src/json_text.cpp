#include "exchange/json_text.h"

#include <algorithm>

#include "json_out.h"
#include "json_reader.h"

namespace exchange {

using detail::json_reader;

json_text json_text::number(double v) {
    char buf[40];
    return json_text(std::string(buf, detail::format_double(v, buf)));
}

json_text json_text::integer(long long v) { return json_text(std::to_string(v)); }

json_text json_text::string(std::string_view s) {
    std::string out;
    {
        detail::text_sink sink{&out};
        detail::emit_string(sink, s);
    }
    return json_text(std::move(out));
}

json_text json_text::boolean(bool b) { return json_text(std::string(b ? "true" : "false")); }

json_text json_text::error_value(std::string_view code) {
    return object_of({{"error", string(code)}});
}

json_text json_text::object_of(std::vector<std::pair<std::string, json_text>> members) {
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "{";
    bool first = true;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
        if (!first) out.push_back(',');
        first = false;
        {
            detail::text_sink sink{&out};
            detail::emit_string(sink, members[i].first);
        }
        out.push_back(':');
        out += members[i].second.text_;
    }
    out.push_back('}');
    return json_text(std::move(out));
}

json_text json_text::array_of(const std::vector<json_text>& elements) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i) out.push_back(',');
        out += elements[i].text_;
    }
    out.push_back(']');
    return json_text(std::move(out));
}

result<json_text> json_text::parse(std::string_view text) {
    json_reader r(text);
    std::string out;
    if (!r.canonical_value(&out) || !r.at_end()) {
        if (!r.failed()) r.fail_syntax("trailing characters");
        return error{"JSON value", r.syntax_offset(), r.syntax_message()};
    }
    return json_text(std::move(out));
}

json_text::kind json_text::type() const {
    switch (text_[0]) {
        case 'n':
            return kind::null;
        case 't':
        case 'f':
            return kind::boolean;
        case '"':
            return kind::string;
        case '[':
            return kind::array;
        case '{':
            return kind::object;
        default:
            return kind::number;
    }
}

std::optional<bool> json_text::as_bool() const {
    if (type() != kind::boolean) return std::nullopt;
    return text_[0] == 't';
}

std::optional<double> json_text::as_number() const {
    if (type() != kind::number) return std::nullopt;
    json_reader r(text_);
    detail::number n;
    if (!r.read_number(&n)) return std::nullopt;
    switch (n.k) {
        case detail::number::kind::unsigned_int:
            return static_cast<double>(n.u);
        case detail::number::kind::signed_int:
            return static_cast<double>(n.i);
        default:
            return n.f;
    }
}

std::optional<std::string> json_text::as_string() const {
    if (type() != kind::string) return std::nullopt;
    json_reader r(text_);
    std::string s;
    if (!r.read_string(&s)) return std::nullopt;
    return s;
}

std::vector<std::pair<std::string, json_text>> json_text::members() const {
    std::vector<std::pair<std::string, json_text>> out;
    if (type() != kind::object) return out;
    json_reader r(text_);
    r.peek();
    r.begin_object();
    bool any;
    r.first_member(&any);
    while (any) {
        std::string_view k;
        r.read_key(&k);
        std::string key(k);
        r.skip_ws();
        const char* at = r.pos();
        r.skip_value();
        out.emplace_back(std::move(key),
                         json_text(std::string(at, static_cast<std::size_t>(r.pos() - at))));
        r.next_member(&any);
    }
    return out;
}

std::optional<json_text> json_text::member(std::string_view key) const {
    for (auto& [k, v] : members())
        if (k == key) return v;
    return std::nullopt;
}

std::vector<json_text> json_text::elements() const {
    std::vector<json_text> out;
    if (type() != kind::array) return out;
    json_reader r(text_);
    r.peek();
    r.begin_array();
    bool any;
    r.first_element(&any);
    while (any) {
        r.skip_ws();
        const char* at = r.pos();
        r.skip_value();
        out.push_back(json_text(std::string(at, static_cast<std::size_t>(r.pos() - at))));
        r.next_element(&any);
    }
    return out;
}

}  // namespace exchange
