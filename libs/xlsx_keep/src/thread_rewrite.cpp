// The kept threaded-comments part made to follow the notes, one pass over
// the tokenizer: every event is copied as it was read except the comments
// whose notes are gone (removed), the `ref` of each kept comment (its
// note's cell now) and, for a comment whose text changed, the text and its
// mentions, which are moved to where the mentioned words now stand.
#include <functional>
#include <vector>

#include "xlsx_keep/threads.h"
#include "xlsx_keep/xml_tests.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/writer.h"

namespace qiro::xlsx_keep {

namespace {

struct table_entry {
    std::string_view id;
    const std::string* ref = nullptr;
    const std::optional<std::string>* text = nullptr;
};

// Comment id to its thread's cell and its new text, a later entry of an id
// replacing an earlier one; open addressing over one array, as a part may
// hold a hundred thousand comments.
class comment_table {
  public:
    explicit comment_table(const std::vector<PreparedThread>& threads) {
        size_t count = 0;
        for (const auto& t : threads) count += t.comments.size();
        size_t size = 16;
        while (size < count * 2) size *= 2;
        mask_ = size - 1;
        slots_.assign(size, none);
        entries_.reserve(count);
        refs_.reserve(threads.size());
        for (const auto& t : threads) {
            refs_.push_back(cell_reference(t.at.first, t.at.second));
            for (const auto& c : t.comments) put(table_entry{c.id, &refs_.back(), &c.text});
        }
    }
    const table_entry* find(std::string_view id) const {
        for (size_t i = std::hash<std::string_view>{}(id) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i] == none) return nullptr;
            if (entries_[slots_[i]].id == id) return &entries_[slots_[i]];
        }
    }

  private:
    static constexpr uint32_t none = UINT32_MAX;
    void put(const table_entry& e) {
        for (size_t i = std::hash<std::string_view>{}(e.id) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i] == none) {
                slots_[i] = static_cast<uint32_t>(entries_.size());
                entries_.push_back(e);
                return;
            }
            if (entries_[slots_[i]].id == e.id) {
                entries_[slots_[i]] = e;
                return;
            }
        }
    }
    std::vector<std::string> refs_;
    std::vector<table_entry> entries_;
    std::vector<uint32_t> slots_;
    size_t mask_ = 0;
};

// A code point at s[i] of valid UTF-8 (the part and the notes are
// repaired before they come here); i moves past it.
uint32_t next_code_point(std::string_view s, size_t& i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    uint32_t c = b(i);
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > s.size()) {
        i = s.size();
        return 0xFFFD;
    }
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    i += len;
    return cp;
}

void append_units(std::u16string& out, uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

void append_utf16(std::u16string& out, std::string_view s) {
    for (size_t i = 0; i < s.size();) append_units(out, next_code_point(s, i));
}

// The new text as it stands once written: the characters the writer's
// escaping drops are not counted.
std::u16string written_units(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = next_code_point(s, i);
        bool dropped = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
        if (!dropped) append_units(out, cp);
    }
    return out;
}

std::optional<uint64_t> read_count(std::optional<std::string> v) {
    if (!v) return std::nullopt;
    std::string_view s = *v;
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(ch - '0');
    }
    return n;
}

struct mention {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;  // name, bytes as read
    std::optional<uint64_t> start, length;
};

mention collect_mention(const xml::event& ev) {
    mention m{std::string(ev.name), {}, std::nullopt, std::nullopt};
    xml::attribute_cursor cur(ev.body);
    xml::attribute a;
    while (cur.next_any(a))
        if (!a.malformed) m.attrs.emplace_back(std::string(a.name), std::string(a.raw));
    m.start = read_count(attr_value_exact(ev.body, "startIndex"));
    m.length = read_count(attr_value_exact(ev.body, "length"));
    return m;
}

// The surviving mentions of one `mentions` element, their starts found in
// the new text one after the other.
std::string reanchored(const std::vector<mention>& found, const std::u16string& old_text,
                       const std::u16string& new_text) {
    std::string out;
    size_t from = 0;
    for (const auto& m : found) {
        if (!m.start || !m.length || *m.length == 0 || *m.start > old_text.size() ||
            *m.length > old_text.size() - *m.start)
            continue;
        std::u16string_view word = std::u16string_view(old_text).substr(*m.start, *m.length);
        if (word.size() > new_text.size() || from > new_text.size() - word.size()) continue;
        size_t at = std::u16string_view(new_text).find(word, from);
        if (at == std::u16string_view::npos) continue;
        from = at + word.size();
        out += "<" + m.name;
        for (const auto& [name, raw] : m.attrs)
            out += " " + (name == "startIndex" ? "startIndex=\"" + std::to_string(at) + "\"" : raw);
        out += "/>";
    }
    if (out.empty()) return out;
    return "<mentions>" + out + "</mentions>";
}

// A kept comment's tag with its `ref` made `ref`; the attributes keep their
// order and form, and one that cannot be read is left out.
void write_with_ref(std::string& out, const xml::event& ev, std::string_view ref) {
    xml::attribute_cursor cur(ev.body);
    xml::attribute a;
    bool malformed = false;
    std::string_view value;
    while (cur.next_any(a)) {
        if (a.malformed) malformed = true;
        else if (a.name == "ref" && value.data() == nullptr) value = a.value;
    }
    if (!malformed) {
        // As it stood, spaces and all, but for the value of `ref`.
        if (value.data() == nullptr) {
            out.append(ev.raw);
            return;
        }
        size_t at = static_cast<size_t>(value.data() - ev.raw.data());
        out.append(ev.raw.substr(0, at)).append(ref).append(ev.raw.substr(at + value.size()));
        return;
    }
    out.append("<").append(ev.name);
    xml::attribute_cursor again(ev.body);
    while (again.next_any(a)) {
        if (a.malformed) continue;
        out.append(" ");
        if (a.name == "ref") out.append("ref=\"").append(ref).append("\"");
        else out.append(a.raw);
    }
    out.append(ev.kind == xml::kind::empty_tag ? "/>" : ">");
}

// A comment's id as written, when it needs no unescaping; else unescaped.
std::string_view comment_id(std::string_view attrs, std::string& unescaped) {
    xml::attribute_cursor cur(attrs);
    xml::attribute a;
    while (cur.next_any(a)) {
        if (a.malformed || a.name != "id") continue;
        if (a.value.find('&') == std::string_view::npos) return a.value;
        unescaped = attr_value_exact(attrs, "id").value_or("");
        return unescaped;
    }
    return {};
}

}  // namespace

std::optional<std::string> rewrite_threaded_comments(std::string_view part,
                                                     const std::vector<PreparedThread>& threads) {
    const comment_table table(threads);

    std::string out;
    out.reserve(part.size() + part.size() / 16);
    xml::writer w(out);
    xml::tokenizer tok(part);
    xml::event ev;

    uint32_t removed = 0;        // depth inside a removed comment
    bool open = false;           // a kept comment is open
    const std::string* new_text = nullptr;
    uint32_t replaced = 0;       // depth inside a replaced text
    std::u16string old_text;
    bool in_mentions = false;
    uint32_t mention_skip = 0;   // depth inside a collected mention's content
    std::vector<mention> found;

    for (;;) {
        if (!tok.next(ev)) return std::nullopt;
        if (ev.kind == xml::kind::doctype) return std::nullopt;
        if (ev.kind == xml::kind::end) {
            if (removed || replaced || mention_skip || in_mentions) return std::nullopt;
            return std::optional<std::string>(std::move(out));
        }
        bool start = ev.kind == xml::kind::start_tag;
        bool tag = start || ev.kind == xml::kind::empty_tag;
        if (removed) {
            if (start) ++removed;
            else if (ev.kind == xml::kind::end_tag) --removed;
            continue;
        }
        if (replaced) {
            if (start) ++replaced;
            else if (ev.kind == xml::kind::end_tag && --replaced == 0) w.copy(ev);
            else if (ev.kind == xml::kind::text) append_utf16(old_text, ev.body);
            else if (ev.kind == xml::kind::entity_ref || ev.kind == xml::kind::char_ref) {
                if (auto s = xml::reference_text(ev)) append_utf16(old_text, *s);
            }
            continue;
        }
        if (mention_skip) {
            if (start) ++mention_skip;
            else if (ev.kind == xml::kind::end_tag) --mention_skip;
            continue;
        }
        if (in_mentions) {
            if (tag && xml::local_name(ev.name) == "mention") {
                found.push_back(collect_mention(ev));
                if (start) mention_skip = 1;
            } else if (ev.kind == xml::kind::end_tag && xml::local_name(ev.name) == "mentions") {
                in_mentions = false;
                w.raw(reanchored(found, old_text, written_units(*new_text)));
                found.clear();
            } else if (start) {
                mention_skip = 1;
            }
            continue;
        }
        std::string_view local = tag || ev.kind == xml::kind::end_tag ? xml::local_name(ev.name) : std::string_view();
        if (tag && local == "threadedComment") {
            std::string unescaped;
            const table_entry* entry = table.find(comment_id(ev.body, unescaped));
            if (!entry) {
                if (start) removed = 1;
                continue;
            }
            write_with_ref(out, ev, *entry->ref);
            if (start) {
                open = true;
                new_text = *entry->text ? &**entry->text : nullptr;
                old_text.clear();
            }
            continue;
        }
        if (open && start && local == "text" && new_text) {
            w.copy(ev);
            w.raw(xml::escape_xml_text(*new_text));
            replaced = 1;
            continue;
        }
        if (open && new_text && tag && local == "mentions") {
            if (start) in_mentions = true;
            continue;
        }
        if (open && ev.kind == xml::kind::end_tag && local == "threadedComment") {
            open = false;
            new_text = nullptr;
            old_text.clear();
        }
        w.copy(ev);
    }
}

}  // namespace qiro::xlsx_keep
