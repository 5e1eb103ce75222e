#include "xml/writer.h"

#include "xml/text.h"

namespace qiro::xml {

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
