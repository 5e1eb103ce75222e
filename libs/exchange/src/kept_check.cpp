#include "kept_check.h"

#include <algorithm>
#include <cctype>

namespace exchange::detail {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool name_start(unsigned char ch) {
    return std::isalpha(ch) || ch == '_' || ch == ':' || ch >= 0x80;
}
bool name_char(unsigned char ch) {
    return name_start(ch) || std::isdigit(ch) || ch == '-' || ch == '.';
}

// A small one-pass checker; open element names live on a heap stack, so
// deep nesting costs memory, not C++ stack.
class xml_checker {
  public:
    explicit xml_checker(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}

    bool check(bool document) {
        if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF") p_ += 3;
        int roots = 0;
        while (p_ < end_) {
            if (*p_ != '<') {
                const char* t = p_;
                if (!text()) return false;
                if (document && open_.empty() && !blank(t, p_)) return false;
                continue;
            }
            if (starts("<!--")) {
                if (!skip_past(4, "-->")) return false;
            } else if (starts("<![CDATA[")) {
                if (document && open_.empty()) return false;
                if (!skip_past(9, "]]>")) return false;
            } else if (starts("<?")) {
                if (!skip_past(2, "?>")) return false;
            } else if (starts("<!")) {
                return false;  // no document types, no entity declarations
            } else if (starts("</")) {
                p_ += 2;
                std::string_view n;
                if (!name(&n) || open_.empty() || open_.back() != n) return false;
                open_.pop_back();
                ws();
                if (p_ >= end_ || *p_ != '>') return false;
                ++p_;
            } else {
                if (document && open_.empty() && roots++) return false;
                if (!start_tag()) return false;
            }
        }
        return open_.empty() && (!document || roots == 1);
    }

  private:
    bool starts(std::string_view s) const {
        return static_cast<std::size_t>(end_ - p_) >= s.size() &&
               std::string_view(p_, s.size()) == s;
    }
    bool skip_past(std::size_t skip, std::string_view close) {
        std::string_view rest(p_ + skip, static_cast<std::size_t>(end_ - p_) - skip);
        auto at = rest.find(close);
        if (at == std::string_view::npos) return false;
        p_ += skip + at + close.size();
        return true;
    }
    static bool blank(const char* a, const char* b) {
        for (; a < b; ++a)
            if (*a != ' ' && *a != '\t' && *a != '\r' && *a != '\n') return false;
        return true;
    }
    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
    }
    bool name(std::string_view* n) {
        const char* s = p_;
        if (p_ >= end_ || !name_start(static_cast<unsigned char>(*p_))) return false;
        while (p_ < end_ && name_char(static_cast<unsigned char>(*p_))) ++p_;
        *n = std::string_view(s, static_cast<std::size_t>(p_ - s));
        return true;
    }
    bool reference() {
        // p_ at '&'
        ++p_;
        const char* s = p_;
        while (p_ < end_ && *p_ != ';' && p_ - s < 12) ++p_;
        if (p_ >= end_ || *p_ != ';') return false;
        std::string_view r(s, static_cast<std::size_t>(p_ - s));
        ++p_;
        if (r == "amp" || r == "lt" || r == "gt" || r == "quot" || r == "apos") return true;
        if (r.size() >= 2 && r[0] == '#') {
            bool hex = r[1] == 'x';
            std::string_view d = r.substr(hex ? 2 : 1);
            if (d.empty()) return false;
            return std::all_of(d.begin(), d.end(), [&](char ch) {
                return hex ? std::isxdigit(static_cast<unsigned char>(ch)) != 0
                           : std::isdigit(static_cast<unsigned char>(ch)) != 0;
            });
        }
        return false;
    }
    bool text() {
        while (p_ < end_ && *p_ != '<') {
            if (*p_ == '&') {
                if (!reference()) return false;
            } else {
                ++p_;
            }
        }
        return true;
    }
    bool start_tag() {
        ++p_;
        std::string_view n;
        if (!name(&n)) return false;
        std::vector<std::string_view> attrs;
        for (;;) {
            const char* before = p_;
            ws();
            if (p_ >= end_) return false;
            if (*p_ == '>') {
                ++p_;
                open_.push_back(n);
                return true;
            }
            if (*p_ == '/') {
                ++p_;
                if (p_ >= end_ || *p_ != '>') return false;
                ++p_;
                return true;
            }
            if (p_ == before) return false;  // attributes are set apart by space
            std::string_view a;
            if (!name(&a)) return false;
            if (std::find(attrs.begin(), attrs.end(), a) != attrs.end()) return false;
            attrs.push_back(a);
            ws();
            if (p_ >= end_ || *p_ != '=') return false;
            ++p_;
            ws();
            if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return false;
            char q = *p_++;
            while (p_ < end_ && *p_ != q) {
                if (*p_ == '<') return false;
                if (*p_ == '&') {
                    if (!reference()) return false;
                } else {
                    ++p_;
                }
            }
            if (p_ >= end_) return false;
            ++p_;
        }
    }

    const char* p_;
    const char* end_;
    std::vector<std::string_view> open_;
};

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

bool is_relative_package_name(std::string_view name) {
    if (name.empty() || name.size() > 1024) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        std::string_view seg = name.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (unsigned char ch : seg)
            if (ch < 0x20 || ch == '\\' || ch == ':' || ch == 0x7F) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool is_written_name(std::string_view name) {
    static const char* const exact[] = {
        "[content_types].xml",        "_rels/.rels",         "docprops/core.xml",
        "docprops/app.xml",           "docprops/custom.xml", "xl/workbook.xml",
        "xl/_rels/workbook.xml.rels", "xl/styles.xml",       "xl/sharedstrings.xml",
        "xl/calcchain.xml",           "xl/theme/theme1.xml",
    };
    static const char* const under[] = {"xl/worksheets/", "xl/drawings/", "xl/media/", "xl/tables/",
                                        "xl/comments"};
    std::string n = lower(name);
    for (const char* e : exact)
        if (n == e) return true;
    for (const char* u : under)
        if (n.rfind(u, 0) == 0) return true;
    return false;
}

bool decode_base64_strict(std::string_view text, std::string* out) {
    auto value = [](char ch) -> int {
        if (ch >= 'A' && ch <= 'Z') return ch - 'A';
        if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
        if (ch >= '0' && ch <= '9') return ch - '0' + 52;
        if (ch == '+') return 62;
        if (ch == '/') return 63;
        return -1;
    };
    if (text.size() % 4) return false;
    out->clear();
    out->reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        int v[4];
        for (int k = 0; k < 4 - pad; ++k) {
            v[k] = value(text[i + static_cast<std::size_t>(k)]);
            if (v[k] < 0) return false;
        }
        std::uint32_t n = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12);
        if (pad < 2) n |= static_cast<std::uint32_t>(v[2] << 6);
        if (pad < 1) n |= static_cast<std::uint32_t>(v[3]);
        // the bits a shorter group leaves unused must be zero
        if (pad == 2 && (v[1] & 0x0F)) return false;
        if (pad == 1 && (v[2] & 0x03)) return false;
        out->push_back(static_cast<char>(n >> 16));
        if (pad < 2) out->push_back(static_cast<char>((n >> 8) & 0xFF));
        if (pad < 1) out->push_back(static_cast<char>(n & 0xFF));
    }
    return true;
}

bool is_well_formed_xml(std::string_view xml, bool document) {
    return xml_checker(xml).check(document);
}

void admit_kept(Opaque& opaque, std::vector<std::string>* dropped) {
    std::vector<OpaquePart> parts;
    for (auto& part : opaque.parts) {
        std::string why;
        std::string bytes;
        std::string lp = lower(part.path);
        if (!is_relative_package_name(part.path)) {
            why = "its name is not a relative name inside the package";
        } else if (is_written_name(part.path)) {
            why = "the workbook writer makes a part of that name itself";
        } else if (!decode_base64_strict(part.data, &bytes)) {
            why = "its data is not base64";
        } else if ((ends_with(lp, ".xml") || ends_with(lp, ".rels")) &&
                   !is_well_formed_xml(bytes, true)) {
            why = "it is not well-formed XML";
        }
        if (why.empty()) {
            parts.push_back(std::move(part));
        } else {
            dropped->push_back("the kept part " + quoted(part.path) + " was left out: " + why +
                               ".");
        }
    }
    opaque.parts = std::move(parts);

    std::vector<OpaqueItem> items;
    for (auto& item : opaque.items) {
        std::string why;
        if (item.part && !is_relative_package_name(*item.part)) {
            why = "the part it names is not a relative name inside the package";
        } else if (item.xml && !is_well_formed_xml(*item.xml, false)) {
            why = "its XML is not well-formed";
        }
        if (why.empty()) {
            items.push_back(std::move(item));
        } else {
            std::string where = item.sheet ? " of sheet " + quoted(*item.sheet) : "";
            dropped->push_back("a kept " + quoted(item.kind) + " item" + where +
                               " was left out: " + why + ".");
        }
    }
    opaque.items = std::move(items);
}

}  // namespace exchange::detail
