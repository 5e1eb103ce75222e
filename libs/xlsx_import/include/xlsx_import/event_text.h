#pragma once
// Text events of a part added to a text as XML reads them.

#include <string>
#include <string_view>

namespace qiro::xlsx_import {

// XML reads a line end written as CR LF or a lone CR as LF. A reference
// ("&#13;") arrives as a text of its one character and stays a CR.
inline void append_event_text(std::string& out, std::string_view t) {
    if (t == "\r" || t.find('\r') == std::string_view::npos) {
        out += t;
        return;
    }
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\r') out += t[i];
        else if (i + 1 >= t.size() || t[i + 1] != '\n') out += '\n';
    }
}

}  // namespace qiro::xlsx_import
