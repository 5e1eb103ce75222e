#pragma once
// Writing XML with no indentation: new elements escaped from plain text, and
// events of a read part copied back in their source form.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "xml/tokenizer.h"

namespace qiro::xml {

// Plain text made element content: '&', '<' and '>' escaped; tab, line feed
// and carriage return kept; other controls, U+FFFE and U+FFFF dropped, as
// XML cannot hold them. Quotes stay as they are.
std::string escape_xml_text(std::string_view text);

class writer {
  public:
    using attr = std::pair<std::string_view, std::string_view>;  // name, plain value

    explicit writer(std::string& out) : out_(out) {}

    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?> and CR LF, as Excel writes it.
    void declaration();
    void start(std::string_view name, std::initializer_list<attr> attrs = {});
    void empty(std::string_view name, std::initializer_list<attr> attrs = {});
    void end(std::string_view name);
    void text(std::string_view plain);
    // An event exactly as it was read.
    void copy(const event& ev) { out_.append(ev.raw); }
    void raw(std::string_view bytes) { out_.append(bytes); }

  private:
    void open_tag(std::string_view name, std::initializer_list<attr> attrs);
    std::string& out_;
};

}  // namespace qiro::xml
