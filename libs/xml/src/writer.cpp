/*
 * Appends XML markup to out_ as calls arrive, and offers escape_xml_text for escaping a string on
 * its own. Both start and empty build on open_tag, which leaves the tag unfinished for them to
 * close with > or />. Nothing records open elements, so the caller must pair each start with an
 * end of the same name.
 */
#include "xml/writer.h"

#include "xml/text.h"

namespace qiro::xml {

std::string escape_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '\t':
            case '\n':
            case '\r': out += static_cast<char>(c); continue;
            default: break;
        }
        // XML 1.0 allows no other control character below 0x20, not even as a reference, so these
        // are dropped rather than escaped.
        if (c < 0x20) continue;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            // Skips two bytes here and the third through the loop's own ++i.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

void writer::declaration() {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
}

void writer::open_tag(std::string_view name, std::initializer_list<attr> attrs) {
    out_ += '<';
    out_.append(name);
    for (const auto& [k, v] : attrs) {
        out_ += ' ';
        out_.append(k);
        out_ += "=\"";
        out_ += escape_attribute(v);
        out_ += '"';
    }
}

void writer::start(std::string_view name, std::initializer_list<attr> attrs) {
    open_tag(name, attrs);
    out_ += '>';
}

void writer::empty(std::string_view name, std::initializer_list<attr> attrs) {
    open_tag(name, attrs);
    out_ += "/>";
}

void writer::end(std::string_view name) {
    out_ += "</";
    out_.append(name);
    out_ += '>';
}

void writer::text(std::string_view plain) { out_ += escape_text(plain); }

}  // namespace qiro::xml
