#pragma once
// A streaming XML pull tokenizer for package parts.
//
// One pass over the bytes, no allocation per token: every event is a set of
// views into the tokenizer's window, valid until the next call to next().
// Every event keeps its exact source bytes in `raw`, so a writer that copies
// events it does not understand reproduces the part byte for byte.
//
// What it never does: read a DTD, expand an entity or fetch anything. A
// DOCTYPE is one opaque event; an entity or character reference is an event
// of its own and is resolved only when the caller asks (see text.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::xml {

enum class kind : uint8_t {
    start_tag,   // <a ...>
    empty_tag,   // <a .../>, one event; readers that want a pair add the end themselves
    end_tag,     // </a>, checked against its start tag
    text,        // character data, never holding '&'; long runs come in pieces
    cdata,       // <![CDATA[...]]>, body is the content
    comment,     // <!--...-->, body is the content
    pi,          // <?target data?>, the XML declaration included
    doctype,     // <!DOCTYPE ...>, kept as bytes and never processed
    entity_ref,  // &name;, name is "name"
    char_ref,    // &#65; or &#x41;, name is "#65" or "#x41"
    end,         // the end of the document
};

struct event {
    xml::kind kind = kind::end;
    std::string_view raw;   // the event exactly as it stands in the source
    std::string_view name;  // qualified tag name, PI target, reference name
    std::string_view body;  // a tag's attribute bytes, text, CDATA or comment content, PI data
    uint64_t offset = 0;    // byte offset of raw from the start of the document
    uint32_t depth = 0;     // elements open around the event (a start tag counts its parent's)
};

enum class error_code : uint8_t {
    none,
    unexpected_end,      // the document stops inside markup
    bad_markup,          // something after '<' that is no XML construct
    bad_name,            // a tag name that is not an XML name
    bad_reference,       // an '&' that begins no well-formed reference
    mismatched_end_tag,  // </b> closes <a>
    stray_end_tag,       // an end tag with no element open
    unclosed_element,    // the document ends with elements open
    too_deep,            // more nested elements than the limit
    token_too_long,      // one tag, comment or CDATA section beyond the window limit
    not_utf8,            // a UTF-16 or UTF-32 byte-order mark
    read_failed,         // the byte source failed
};

struct error {
    error_code code = error_code::none;
    uint64_t offset = 0;  // where in the document the fault was found
    std::string message;  // one plain sentence
};

// Where a streaming tokenizer gets its bytes: a capped part reader, a file.
class byte_source {
  public:
    virtual ~byte_source() = default;
    struct result {
        size_t size = 0;  // bytes written; 0 with failed false is the end
        bool failed = false;
    };
    virtual result read(std::span<char> into) = 0;
    // The reason of the last failed read, in words for a message.
    virtual std::string failure() const { return "the data could not be read"; }
};

struct options {
    size_t window = 8192;           // first window of a streaming tokenizer
    size_t max_token = 64u << 20;   // largest single tag, comment, CDATA or PI
    uint32_t max_depth = 10000;     // deepest element nesting accepted
    size_t text_piece = 64u << 10;  // text runs longer than this come in pieces
};

class tokenizer {
  public:
    // The whole document in memory; the views point into `document`.
    explicit tokenizer(std::string_view document, options opts = {});
    // A document read from `source` as it is needed; `source` must outlive this.
    explicit tokenizer(byte_source& source, options opts = {});

    tokenizer(const tokenizer&) = delete;
    tokenizer& operator=(const tokenizer&) = delete;

    // The next event. False at an error, which error() then describes; after
    // an end event every further call answers end again.
    bool next(event& out);

    const xml::error& last_error() const { return error_; }

    // The namespace bound to `prefix` ("" for the default namespace) at the
    // current event, or none. The answer is the raw attribute value.
    std::optional<std::string_view> namespace_uri(std::string_view prefix) const;
    // The namespace of a qualified element name at the current event; an
    // unprefixed name takes the default namespace.
    std::optional<std::string_view> element_namespace(std::string_view qname) const;

    // Events answered so far, the end counted once.
    uint64_t events() const { return events_; }
    // Bytes of the document consumed so far.
    uint64_t position() const { return base_ + pos_; }
    bool had_bom() const { return bom_; }

  private:
    enum class step : uint8_t { done, more, fail };

    step scan(event& ev);
    step scan_text(event& ev);
    step scan_reference(event& ev);
    step scan_markup(event& ev);
    step scan_start_tag(event& ev);
    step scan_end_tag(event& ev);
    step scan_bang(event& ev);
    step scan_pi(event& ev);
    step finish(event& ev);
    step fail(error_code code, uint64_t at, std::string message);
    bool fill();
    void emit(event& ev, xml::kind k, size_t len);
    void push_element(std::string_view name);
    void bind_namespaces(std::string_view attrs, uint32_t depth);
    void pop_bindings(uint32_t depth);

    const char* data_ = nullptr;
    size_t pos_ = 0;     // start of the next token in data_
    size_t end_ = 0;     // bytes available in data_
    uint64_t base_ = 0;  // document offset of data_[0]
    bool eof_ = false;
    bool bom_ = false;
    bool started_ = false;
    bool done_ = false;
    byte_source* source_ = nullptr;
    // The streaming window, grown with realloc: a large block moves by having
    // its pages remapped, not copied, so a long token costs one pass.
    struct window_buffer {
        char* bytes = nullptr;
        size_t size = 0;
        window_buffer() = default;
        window_buffer(const window_buffer&) = delete;
        window_buffer& operator=(const window_buffer&) = delete;
        ~window_buffer();
        void resize(size_t n);  // the new bytes are left unset
    } window_;
    options opts_;
    xml::error error_;
    uint64_t events_ = 0;

    // Open elements: their names laid end to end, and where each starts.
    std::string open_names_;
    std::vector<uint32_t> open_starts_;

    // How far the token at pos_ has been scanned when it waited for more
    // bytes, so that a refill resumes there instead of at its first byte
    // (offsets from pos_; all zero when no token is pending).
    struct pending_scan {
        size_t at = 0;        // the first byte not yet looked at
        size_t name_end = 0;  // a start tag: where its name ends, once known
        char quote = 0;       // inside a quoted value opened with this quote
        int brackets = 0;     // a DOCTYPE: open '[' of its internal subset
    } pending_;

    struct binding {
        uint32_t prefix_at, prefix_len, uri_at, uri_len, depth;
    };
    std::string ns_text_;
    std::vector<binding> bindings_;
};

// "a" of "x:a", "a" of "a". Inline, since readers ask it of every tag.
inline std::string_view local_name(std::string_view qname) {
    for (size_t i = 0; i < qname.size(); ++i)
        if (qname[i] == ':') return qname.substr(i + 1);
    return qname;
}
// "x" of "x:a", "" of "a".
std::string_view name_prefix(std::string_view qname);
// Whether `s` is an XML name (ASCII rules; bytes from 0x80 up count as name characters).
bool is_name(std::string_view s);

}  // namespace qiro::xml
