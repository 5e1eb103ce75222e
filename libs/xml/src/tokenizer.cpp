/*
 * Cuts a document into events by looking at the first bytes of each token, over either a whole
 * document in memory or a window refilled from a source. next() asks scan() for one token; a
 * scanner answers done, fail, or more when the token runs past the bytes at hand, and then next()
 * calls fill() and scans the same token again. Positions are kept as offsets, since a refill moves
 * the bytes. A stack of open names checks end tags and gives the depth, and a parallel stack of
 * namespace bindings is trimmed as elements close.
 */
#include "xml/tokenizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "chars.h"
#include "xml/attributes.h"

namespace qiro::xml {

using chars::is;

namespace {

// The first occurrence of `pat` in [from, end), or nullptr.
const char* find(const char* from, const char* end, std::string_view pat) {
    // memchr is given just the places where the whole pattern still fits, so memcmp cannot read
    // past the end.
    while (from + pat.size() <= end) {
        const void* hit =
            std::memchr(from, pat[0], static_cast<size_t>(end - from) - pat.size() + 1);
        if (!hit) return nullptr;
        const char* h = static_cast<const char*>(hit);
        if (std::memcmp(h, pat.data(), pat.size()) == 0) return h;
        from = h + 1;
    }
    return nullptr;
}

// Where a search for `pat` from `from` resumes once bytes after `end` arrive:
// a match can only begin in the last pat.size() - 1 bytes looked at.
size_t resume_search(const char* s, const char* from, const char* end, std::string_view pat) {
    // Keeps back a possible beginning of the pattern: for "-->" the last two bytes are looked at
    // again, since they may be "--" with the '>' still to come.
    const char* back = end - std::min(static_cast<size_t>(end - from), pat.size() - 1);
    return static_cast<size_t>(back - s);
}

// Whether the available bytes [s, e) could still become `pat` once more arrive.
bool starts_as(const char* s, const char* e, std::string_view pat) {
    // Compares the shorter of the two lengths, so "<!" passes for each of the '<!' constructs.
    // Callers must check the length before they take a match as complete.
    size_t n = std::min(static_cast<size_t>(e - s), pat.size());
    return std::memcmp(s, pat.data(), n) == 0;
}

// Whether "xmlns" is anywhere in a tag's body.
bool has_xmlns(std::string_view body) {
    if (body.size() < 5) return false;
    const char* p = body.data();
    const char* last = p + body.size() - 4;  // past the last place it could begin
    while ((p = chars::find_char(p, last, 'x')) != last) {
        // A hit inside a value counts too; it costs only a walk by bind_namespaces, which looks at
        // the names.
        if (std::memcmp(p, "xmlns", 5) == 0) return true;
        ++p;
    }
    return false;
}

std::string quoted(std::string_view name) {
    std::string out = "<";
    // A name can be as long as the token limit allows, so messages take its first 200 bytes.
    out.append(name.substr(0, 200));
    out += '>';
    return out;
}

}  // namespace

std::string_view name_prefix(std::string_view qname) {
    size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
}

bool is_name(std::string_view s) {
    if (s.empty() || !is(s[0], chars::name_start)) return false;
    for (char c : s)
        if (!is(c, chars::name_char)) return false;
    return true;
}

// With eof_ set from the start no scanner waits for bytes and fill() has nothing to do, so the
// window is never allocated and views point into the caller's document.
tokenizer::tokenizer(std::string_view document, options opts)
    : data_(document.data()), end_(document.size()), eof_(true), opts_(opts) {}

tokenizer::tokenizer(byte_source& source, options opts) : source_(&source), opts_(opts) {
    // The order matters, as each limit builds on the one before. max_token ends up at least 64,
    // which lets scan_reference see its full 64 bytes and keeps the upper bound of the clamp, at
    // least 32, above the lower. A text piece of at most half of max_token means a long run is
    // handed out before the window limit can stop it.
    opts_.window = std::max<size_t>(opts_.window, 64);
    opts_.max_token = std::max(opts_.max_token, opts_.window);
    opts_.text_piece = std::clamp<size_t>(opts_.text_piece, 16, opts_.max_token / 2);
    window_.resize(opts_.window);
    data_ = window_.bytes;
}

tokenizer::window_buffer::~window_buffer() { std::free(bytes); }

void tokenizer::window_buffer::resize(size_t n) {
    // As a vector would: out of memory is no answer a caller could act on.
    void* grown = std::realloc(bytes, n);
    // The old block is untouched when realloc fails and still belongs to `bytes`, so the
    // destructor frees it.
    if (!grown) throw std::bad_alloc();
    bytes = static_cast<char*>(grown);
    size = n;
}

// Records the error and returns step::fail, so a scanner can report and leave in one expression.
// next() tests error_ first, which makes an error final.
tokenizer::step tokenizer::fail(error_code code, uint64_t at, std::string message) {
    error_.code = code;
    error_.offset = at;
    error_.message = std::move(message);
    return step::fail;
}

// Makes room and reads once from the source. False means error_ has been set; true may also mean
// that the source has ended, so next() scans again with eof_ set and the scanner decides. Moving
// or growing the window ends the life of views given out earlier.
bool tokenizer::fill() {
    if (!source_ || eof_) return true;
    // Drops consumed bytes first, so the window grows only when a single token fills it. With pos_
    // 8000 and end_ 8192, 192 bytes move to the front and base_ rises by 8000, leaving base_ +
    // pos_ unchanged.
    if (pos_ > 0) {
        std::memmove(window_.bytes, window_.bytes + pos_, end_ - pos_);
        base_ += pos_;
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == window_.size) {
        if (window_.size >= opts_.max_token) {
            fail(error_code::token_too_long, base_,
                 "A tag, comment or CDATA section is longer than " +
                     std::to_string(opts_.max_token) + " bytes.");
            return false;
        }
        window_.resize(std::min(window_.size * 2, opts_.max_token));
    }
    // realloc may have moved the block, so data_ is set again before any scanner uses it.
    data_ = window_.bytes;
    auto got = source_->read(std::span<char>(window_.bytes + end_, window_.size - end_));
    if (got.failed) {
        fail(error_code::read_failed, base_ + end_, source_->failure());
        return false;
    }
    // A short read is fine and is followed by another if the token needs it; a size of 0 is taken
    // as the end.
    if (got.size == 0)
        eof_ = true;
    else
        end_ += std::min(got.size, window_.size - end_);
    return true;
}

bool tokenizer::next(event& out) {
    if (error_.code != error_code::none) return false;
    // Answers end again without counting it, at the same offset as the first time.
    if (done_) {
        out = event{};
        out.offset = base_ + end_;
        return true;
    }
    // Bindings of an element that has just ended, or of an empty element.
    if (!bindings_.empty() && bindings_.back().depth > open_starts_.size())
        pop_bindings(static_cast<uint32_t>(open_starts_.size()));
    if (!started_) {
        // The source may hand over a few bytes at a time, so reading goes on until a byte-order
        // mark can be told or the document ends.
        while (end_ - pos_ < 4 && !eof_)
            if (!fill()) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(data_ + pos_);
        size_t n = end_ - pos_;
        if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            // The mark is stepped over but still counts in offsets: the first event after it
            // starts at 3.
            pos_ += 3;
            bom_ = true;
        } else if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
            fail(error_code::not_utf8, 0, "The document is in UTF-16 or UTF-32, not UTF-8.");
            return false;
        }
        started_ = true;
    }
    for (;;) {
        step s = scan(out);
        if (s == step::done) {
            ++events_;
            return true;
        }
        if (s == step::fail) return false;
        // The scanner wanted more bytes and there are none, so the token can never be completed.
        if (eof_) {
            fail(error_code::unexpected_end, base_ + pos_, "The document ends inside markup.");
            return false;
        }
        if (!fill()) return false;
    }
}

// Fills in the fields common to all events and consumes the token. The depth is the size of the
// stack at this moment, so a start tag must be emitted before its name is pushed and an end tag
// after its name is popped; both then report the depth of their parent. Clearing pending_ lets the
// next token start from its own first byte.
void tokenizer::emit(event& ev, xml::kind k, size_t len) {
    ev.kind = k;
    ev.raw = std::string_view(data_ + pos_, len);
    ev.offset = base_ + pos_;
    ev.depth = static_cast<uint32_t>(open_starts_.size());
    pos_ += len;
    pending_ = {};
}

tokenizer::step tokenizer::scan(event& ev) {
    // Running out of bytes between tokens is the only place where a document can end properly.
    if (pos_ == end_) return eof_ ? finish(ev) : step::more;
    char c = data_[pos_];
    if (c == '<') return scan_markup(ev);
    if (c == '&') return scan_reference(ev);
    return scan_text(ev);
}

tokenizer::step tokenizer::finish(event& ev) {
    if (!open_starts_.empty()) {
        // Names lie end to end, so the innermost one runs from the last start to the end of the
        // string.
        std::string_view top = std::string_view(open_names_).substr(open_starts_.back());
        return fail(error_code::unclosed_element, base_ + end_,
                    "The document ends inside the element " + quoted(top) + ".");
    }
    done_ = true;
    ev = event{};
    ev.offset = base_ + end_;
    return step::done;
}

tokenizer::step tokenizer::scan_text(event& ev) {
    const char* s = data_ + pos_;
    const char* e = data_ + end_;
    const char* q = s;
    // Unrolled: text runs between tags are the bulk of a sheet part.
    while (e - q >= 4) {
        if (is(q[0], chars::text_stop)) goto found;
        if (is(q[1], chars::text_stop)) {
            q += 1;
            goto found;
        }
        if (is(q[2], chars::text_stop)) {
            q += 2;
            goto found;
        }
        if (is(q[3], chars::text_stop)) {
            q += 3;
            goto found;
        }
        q += 4;
    }
    while (q < e && !is(*q, chars::text_stop)) ++q;
found:
    size_t n = static_cast<size_t>(q - s);
    if (q == e && !eof_) {
        // Short runs wait for more bytes so that they come out whole. At the end of the input this
        // branch is not entered and whatever is left goes out.
        if (n < opts_.text_piece) return step::more;
        // A long run comes in pieces cut between UTF-8 sequences.
        size_t i = n - 1;
        while (i > 0 && n - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
        // The lead byte tells how long the last sequence should be. If 65536 bytes end in E2 82, i
        // is 65534 and 65534 + 3 passes n, so the piece stops at 65534 and the two bytes open the
        // next one.
        unsigned char lead = static_cast<unsigned char>(s[i]);
        size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + len > n) n = i;
    }
    // The caller may reuse one event for the whole document, so each scanner sets name and body
    // anew.
    ev.name = {};
    ev.body = std::string_view(s, n);
    emit(ev, kind::text, n);
    return step::done;
}

tokenizer::step tokenizer::scan_reference(event& ev) {
    const char* s = data_ + pos_;
    size_t avail = end_ - pos_;
    // Counts the '&' and the ';', so a name has at most 62 bytes. The limit keeps a stray '&' from
    // pulling the rest of the document into the window in search of a ';'.
    constexpr size_t longest = 64;
    const void* semi = std::memchr(s, ';', std::min(avail, longest));
    if (!semi) {
        if (avail < longest && !eof_) return step::more;
        return fail(error_code::bad_reference, base_ + pos_,
                    "An '&' in the text begins no entity or character reference.");
    }
    std::string_view name(s + 1, static_cast<size_t>(static_cast<const char*>(semi) - s - 1));
    xml::kind k;
    // Only the '#' and the presence of something after it are checked here; whether that is a
    // number is decided by char_ref_value or reference_text.
    if (!name.empty() && name[0] == '#') {
        if (name.size() < 2)
            return fail(error_code::bad_reference, base_ + pos_,
                        "A character reference has no number.");
        k = kind::char_ref;
    } else if (is_name(name)) {
        k = kind::entity_ref;
    } else {
        return fail(error_code::bad_reference, base_ + pos_,
                    "An '&' in the text begins no entity or character reference.");
    }
    ev.name = name;
    ev.body = {};
    // The two extra bytes are the '&' and the ';'.
    emit(ev, k, name.size() + 2);
    return step::done;
}

tokenizer::step tokenizer::scan_markup(event& ev) {
    if (end_ - pos_ < 2)
        return eof_ ? fail(error_code::unexpected_end, base_ + pos_,
                           "The document ends inside a tag.")
                    : step::more;
    // The second byte alone picks the scanner, which is why two bytes must be at hand.
    char c = data_[pos_ + 1];
    if (c == '/') return scan_end_tag(ev);
    if (c == '?') return scan_pi(ev);
    if (c == '!') return scan_bang(ev);
    if (is(c, chars::name_start)) return scan_start_tag(ev);
    return fail(error_code::bad_markup, base_ + pos_, "A '<' begins no tag.");
}

tokenizer::step tokenizer::scan_start_tag(event& ev) {
    const char* s = data_ + pos_;
    const char* e = data_ + end_;
    // Ends the scan for want of bytes. It saves where to go on and which quote is open, so a tag
    // that spans many refills is read once rather than again from its '<'.
    auto incomplete = [&](const char* p, char quote) {
        if (eof_)
            return fail(error_code::unexpected_end, base_ + pos_,
                        pending_.name_end ? "The document ends inside the tag " +
                                                quoted(std::string_view(s + 1, pending_.name_end - 1)) + "."
                                          : std::string("The document ends inside a tag."));
        pending_.at = static_cast<size_t>(p - s);
        pending_.quote = quote;
        return step::more;
    };
    // The first scan starts behind the '<'; a resumed one starts at the first byte not yet seen,
    // which may still lie in the name.
    const char* p = s + std::max<size_t>(pending_.at, 1);
    if (!pending_.name_end) {
        while (p < e && is(*p, chars::name_char)) ++p;
        if (p == e) return incomplete(p, 0);
        if (!is(*p, chars::space) && *p != '/' && *p != '>')
            return fail(error_code::bad_name, base_ + pos_ + (p - s),
                        "A tag name holds a character no name may hold.");
        // Measured from the '<': in <row r="1"> it is 4 and the name has 3 bytes. A value of 0
        // means the name has not ended yet.
        pending_.name_end = static_cast<size_t>(p - s);
    }
    std::string_view name(s + 1, pending_.name_end - 1);
    const char* attrs = s + pending_.name_end;
    char quote = pending_.quote;
    for (;;) {
        // Everything up to the matching quote is skipped, so the '>' in <a b="x>y"> does not end
        // the tag.
        if (quote) {
            const char* close = chars::find_char(p, e, quote);
            if (close == e) return incomplete(e, quote);
            p = close + 1;
            quote = 0;
        }
        while (p < e && !is(*p, chars::tag_stop)) ++p;
        if (p == e) return incomplete(p, 0);
        char c = *p;
        if (c == '>') break;
        if (c == '<')
            return fail(error_code::bad_markup, base_ + pos_ + (p - s),
                        "The tag " + quoted(name) + " is not closed before the next '<'.");
        // Of the bytes that stop the loop above, only the two quotes are left at this point.
        quote = c;
        ++p;
    }
    // The '/' counts only right before the '>'. In <a/> the attribute bytes are just that '/', and
    // the body leaves it out.
    bool empty = p > attrs && p[-1] == '/';
    ev.name = name;
    ev.body = std::string_view(attrs, static_cast<size_t>((empty ? p - 1 : p) - attrs));
    emit(ev, empty ? kind::empty_tag : kind::start_tag, static_cast<size_t>(p + 1 - s));
    // Taken before the push, so a start tag and an empty tag give their bindings the same depth,
    // one more than that of the parent.
    uint32_t own_depth = static_cast<uint32_t>(open_starts_.size()) + 1;
    if (!empty) {
        if (open_starts_.size() >= opts_.max_depth)
            return fail(
                error_code::too_deep, ev.offset,
                "Elements are nested more than " + std::to_string(opts_.max_depth) + " deep.");
        push_element(name);
    }
    // xmlns="" alone takes eight bytes, so shorter bodies skip the search, and most tags never pay
    // for an attribute walk. The body is still in place here because nothing has refilled the
    // window since it was cut.
    if (ev.body.size() >= 8 && has_xmlns(ev.body)) bind_namespaces(ev.body, own_depth);
    return step::done;
}

void tokenizer::push_element(std::string_view name) {
    // The start must be taken before the name is appended.
    open_starts_.push_back(static_cast<uint32_t>(open_names_.size()));
    open_names_.append(name);
}

tokenizer::step tokenizer::scan_end_tag(event& ev) {
    const char* s = data_ + pos_;
    const char* e = data_ + end_;
    // End tags keep no resume point: after a refill the name is read again from its first byte.
    const char* p = s + 2;
    while (p < e && is(*p, chars::name_char)) ++p;
    const char* name_end = p;
    while (p < e && is(*p, chars::space)) ++p;
    if (p == e)
        return eof_ ? fail(error_code::unexpected_end, base_ + pos_,
                           "The document ends inside an end tag.")
                    : step::more;
    std::string_view name(s + 2, static_cast<size_t>(name_end - s - 2));
    // White space may stand between the name and the '>', as in </a >, but not before the name.
    if (*p != '>' || !is_name(name))
        return fail(error_code::bad_markup, base_ + pos_, "An end tag is not written as </name>.");
    if (open_starts_.empty())
        return fail(error_code::stray_end_tag, base_ + pos_,
                    "The end tag </" + std::string(name.substr(0, 200)) + "> closes no element.");
    // This view points into open_names_, so it is used for the check and the message before the
    // name is cut off below.
    std::string_view top = std::string_view(open_names_).substr(open_starts_.back());
    if (top != name)
        return fail(error_code::mismatched_end_tag, base_ + pos_,
                    "The end tag </" + std::string(name.substr(0, 200)) +
                        "> does not match the start tag " + quoted(top) + ".");
    // Cuts the name off while its start is still on the stack, then drops the start.
    open_names_.resize(open_starts_.back());
    open_starts_.pop_back();
    ev.name = name;
    ev.body = {};
    emit(ev, kind::end_tag, static_cast<size_t>(p + 1 - s));
    return step::done;
}

tokenizer::step tokenizer::scan_pi(event& ev) {
    const char* s = data_ + pos_;
    const char* e = data_ + end_;
    // The search begins behind "<?", so its question mark cannot also serve as the one of the
    // closing "?>".
    const char* from = s + std::max<size_t>(pending_.at, 2);
    const char* close = find(from, e, "?>");
    if (!close) {
        if (eof_)
            return fail(error_code::unexpected_end, base_ + pos_,
                        "The document ends inside a processing instruction.");
        pending_.at = resume_search(s, from, e, "?>");
        return step::more;
    }
    const char* p = s + 2;
    while (p < close && is(*p, chars::name_char)) ++p;
    std::string_view target(s + 2, static_cast<size_t>(p - s - 2));
    // The target must be followed by white space or by the close, so <?a+b?> is refused.
    if (!is_name(target) || (p < close && !is(*p, chars::space)))
        return fail(error_code::bad_markup, base_ + pos_,
                    "A processing instruction has no proper target.");
    while (p < close && is(*p, chars::space)) ++p;
    ev.name = target;
    ev.body = std::string_view(p, static_cast<size_t>(close - p));
    emit(ev, kind::pi, static_cast<size_t>(close + 2 - s));
    return step::done;
}

tokenizer::step tokenizer::scan_bang(event& ev) {
    const char* s = data_ + pos_;
    const char* e = data_ + end_;
    // Used when a construct stops early. A resume point of 0 stands for the opener itself, and the
    // max() at each search moves it past the opener.
    auto incomplete = [&](const char* what, size_t resume_at = 0) {
        if (eof_)
            return fail(error_code::unexpected_end, base_ + pos_,
                        std::string("The document ends inside ") + what + ".");
        pending_.at = resume_at;
        return step::more;
    };
    if (starts_as(s, e, "<!--")) {
        if (e - s < 4) return incomplete("a comment");
        // Starting after all four bytes keeps the dashes of the opener out of the match, so <!-->
        // is not taken as a complete comment.
        const char* from = s + std::max<size_t>(pending_.at, 4);
        const char* close = find(from, e, "-->");
        if (!close) return incomplete("a comment", resume_search(s, from, e, "-->"));
        ev.name = {};
        ev.body = std::string_view(s + 4, static_cast<size_t>(close - s - 4));
        emit(ev, kind::comment, static_cast<size_t>(close + 3 - s));
        return step::done;
    }
    if (starts_as(s, e, "<![CDATA[")) {
        if (e - s < 9) return incomplete("a CDATA section");
        const char* from = s + std::max<size_t>(pending_.at, 9);
        const char* close = find(from, e, "]]>");
        if (!close) return incomplete("a CDATA section", resume_search(s, from, e, "]]>"));
        ev.name = {};
        ev.body = std::string_view(s + 9, static_cast<size_t>(close - s - 9));
        emit(ev, kind::cdata, static_cast<size_t>(close + 3 - s));
        return step::done;
    }
    if (starts_as(s, e, "<!DOCTYPE")) {
        if (e - s < 9) return incomplete("a document type declaration");
        // Only its end is looked for: quotes, comments and the internal subset
        // are stepped over, nothing inside is read. A refill resumes inside the
        // quoted literal or comment it stopped in ('-' stands for a comment).
        const char* what = "a document type declaration";
        const char* p = s + std::max<size_t>(pending_.at, 9);
        int brackets = pending_.brackets;
        char inside = pending_.quote;
        // Saves the bracket count and the open quote along with the position; without them a '>'
        // inside the subset could pass for the end after a refill.
        auto wait = [&](const char* at, char in) {
            pending_.brackets = brackets;
            pending_.quote = in;
            return incomplete(what, static_cast<size_t>(at - s));
        };
        for (;;) {
            if (inside == '-') {
                const char* q = find(p, e, "-->");
                if (!q) return wait(s + resume_search(s, p, e, "-->"), '-');
                p = q + 3;
            } else if (inside) {
                const void* q = std::memchr(p, inside, static_cast<size_t>(e - p));
                if (!q) return wait(e, inside);
                p = static_cast<const char*>(q) + 1;
            }
            inside = 0;
            // Also reached when a literal or comment closed on the last byte at hand, so nothing
            // is open in the saved state.
            if (p == e) return wait(p, 0);
            char c = *p;
            if (c == '"' || c == '\'') {
                inside = c;
                ++p;
                continue;
            }
            if (c == '<' && starts_as(p, e, "<!--")) {
                // Too few bytes to tell a comment from another declaration, so the wait is at the
                // '<' and the test is made again.
                if (e - p < 4) return wait(p, 0);
                inside = '-';
                p += 4;
                continue;
            }
            // In <!DOCTYPE a [<!ENTITY b "c">]> the first '>' is met with one bracket open and
            // passed over; the last one comes with none open and ends the event.
            if (c == '[') ++brackets;
            if (c == ']' && brackets > 0) --brackets;
            if (c == '>' && brackets == 0) break;
            ++p;
        }
        // A literal rather than a view of the window, since the word is the same for each DOCTYPE.
        ev.name = "DOCTYPE";
        ev.body = std::string_view(s + 9, static_cast<size_t>(p - s - 9));
        emit(ev, kind::doctype, static_cast<size_t>(p + 1 - s));
        return step::done;
    }
    return fail(error_code::bad_markup, base_ + pos_,
                "A '<!' begins no comment, CDATA section or DOCTYPE.");
}

// Records the xmlns attributes of one tag. Prefixes and values are copied into ns_text_ because
// the window that holds them is soon reused, and they are kept as offsets because a growing string
// may move. With ns_text_ empty, xmlns:p="u" appends "pu" and stores the prefix at 0 and the value
// at 1, each of length 1.
void tokenizer::bind_namespaces(std::string_view attrs, uint32_t depth) {
    attribute_cursor cur(attrs);
    attribute a;
    while (cur.next(a)) {
        std::string_view prefix;
        if (a.name == "xmlns")
            prefix = {};
        else if (a.name.size() > 6 && a.name.substr(0, 6) == "xmlns:")
            prefix = a.name.substr(6);
        else
            continue;
        binding b;
        b.prefix_at = static_cast<uint32_t>(ns_text_.size());
        b.prefix_len = static_cast<uint32_t>(prefix.size());
        ns_text_.append(prefix);
        b.uri_at = static_cast<uint32_t>(ns_text_.size());
        b.uri_len = static_cast<uint32_t>(a.value.size());
        ns_text_.append(a.value);
        b.depth = depth;
        bindings_.push_back(b);
    }
}

// Depths never fall from the bottom of the stack to the top, so looking at the last binding is
// enough. Each one's text starts at its prefix, so cutting there removes the value with it. next()
// calls this one step late, which keeps the bindings of an element usable at its end tag and at an
// empty tag.
void tokenizer::pop_bindings(uint32_t depth) {
    while (!bindings_.empty() && bindings_.back().depth > depth) {
        ns_text_.resize(bindings_.back().prefix_at);
        bindings_.pop_back();
    }
}

std::optional<std::string_view> tokenizer::namespace_uri(std::string_view prefix) const {
    if (prefix == "xml") return std::string_view("http://www.w3.org/XML/1998/namespace");
    std::string_view text(ns_text_);
    // Goes from the newest binding to the oldest, so an inner declaration hides an outer one of
    // the same prefix.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (text.substr(it->prefix_at, it->prefix_len) == prefix) {
            // An empty value takes a prefix out of use and hides outer bindings of it. For the
            // default namespace the answer is an empty view, not none.
            if (it->uri_len == 0 && !prefix.empty()) return std::nullopt;
            return text.substr(it->uri_at, it->uri_len);
        }
    return std::nullopt;
}

std::optional<std::string_view> tokenizer::element_namespace(std::string_view qname) const {
    // A name without a colon has an empty prefix, the same key that bind_namespaces stores for a
    // plain xmlns.
    return namespace_uri(name_prefix(qname));
}

}  // namespace qiro::xml
