/*
 * Turns a request into one of the embedded page files and its content type. request_path yields a
 * decoded path with a leading "/", the form the table's paths have; find_page matches it, falling
 * back to the start page, and unpack_page restores the bytes. The functions share no state and
 * leave the table as it is.
 */
#include "page/page_table.h"

#include <brotli/decode.h>

namespace host {

namespace {
const PageFile* exact(std::span<const PageFile> table, std::string_view path) {
    for (const auto& f : table)
        if (path == f.path) return &f;
    return nullptr;
}

bool ends_with(std::string_view s, std::string_view tail) {
    // The length test comes first: with a shorter `s` the subtraction would wrap and substr would
    // throw.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
}  // namespace

const PageFile* find_page(std::span<const PageFile> table, std::string_view path) {
    std::string p(path);
    if (const auto* f = exact(table, p)) return f;
    if (const auto* f = exact(table, p + ".html")) return f;
    // Without its trailing slashes "/docs/" leads to "/docs/index.html", not "/docs//index.html";
    // "/" becomes empty and so leads to "/index.html".
    std::string dir = p;
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    if (const auto* f = exact(table, dir + "/index.html")) return f;
    return exact(table, "/index.html");
}

std::optional<std::string> unpack_page(const PageFile& file) {
    std::string out(file.raw_size, '\0');
    // Goes in as the room in `out` and comes back as the bytes written, so a result shorter than
    // raw_size is refused too.
    std::size_t size = out.size();
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    if (BrotliDecoderDecompress(file.size, file.data, &size, dst) != BROTLI_DECODER_RESULT_SUCCESS ||
        size != file.raw_size)
        return std::nullopt;
    return out;
}

const char* page_content_type(std::string_view path) {
    struct Type {
        const char* ext;
        const char* type;
    };
    static const Type types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    };
    // The comparison is of exact endings with case, so ".js" does not catch "a.json" and "A.PNG"
    // gets the fallback type.
    for (const auto& t : types)
        if (ends_with(path, t.ext)) return t.type;
    return "application/octet-stream";
}

std::string request_path(std::string_view uri_path) {
    // Cut before decoding, so an escaped "%3F" stays in the path as "?" instead of starting a
    // query.
    std::string_view p = uri_path.substr(0, uri_path.find_first_of("?#"));
    std::string out;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < p.size(); ++i) {
        // An escape needs two hex digits after it; "%4" at the end or "%zz" is kept as written.
        if (p[i] == '%' && i + 2 < p.size()) {
            int a = hex(p[i + 1]), b = hex(p[i + 2]);
            if (a >= 0 && b >= 0) {
                out.push_back(static_cast<char>(a * 16 + b));
                // With the loop's own step this passes all three characters: "%41" gives 4 * 16 +
                // 1 = 65, "A".
                i += 2;
                continue;
            }
        }
        out.push_back(p[i]);
    }
    if (out.empty() || out[0] != '/') out.insert(out.begin(), '/');
    return out;
}

bool editor_only(std::string_view uri) {
    std::string_view rest = uri.substr(0, uri.find('#'));
    auto q = rest.find('?');
    if (q == std::string_view::npos) return false;
    rest.remove_prefix(q + 1);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        // The whole item must match: "a=1&editor" does, "editor=1" does not.
        if (rest.substr(0, amp) == "editor") return true;
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return false;
}

}  // namespace host
