/*
 * Reads a package from disk into a manifest, text parts and assets, and turns those into one JSON
 * reply. open_package works in stages: it checks the declared sizes and the names of the entries
 * first, then unpacks them one by one under a shared byte budget. is_text_entry picks the route of
 * an entry: text goes to the parts or the manifest as UTF-8, other data becomes a data URL typed
 * by part_mime_type. open_document_json then moves the result into the reply.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "container/base64.h"
#include "container/package.h"
#include "entry_reader.h"
#include "plain_reason.h"
#include "xml/text.h"
#include "zip/limits.h"
#include "zip/package.h"

namespace qiro::container {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The text after the last "." of the final component, lower-cased in ASCII;
// a component that begins with its only "." has none.
std::string extension_of(std::string_view name) {
    // Only the final component counts, so a dot in a folder name gives no extension: "a.b/c" has
    // none, "x/Photo.JPG" gives "jpg", and "x/name." gives an empty one.
    size_t slash = name.rfind('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(last.substr(dot + 1));
    for (char& c : ext) c = lower(c);
    return ext;
}

}  // namespace

bool is_text_entry(std::string_view name) {
    // The folder outranks the extension: "assets/app.js" is kept as an asset, while "app.js" is
    // text. The prefix is matched with its case, the extension without.
    if (name.starts_with("assets/")) return false;
    std::string ext = extension_of(name);
    for (std::string_view t : {"js", "htm", "html", "css", "txt", "svg", "json"})
        if (ext == t) return true;
    return false;
}

std::string part_mime_type(std::string_view name) {
    if (!xml::is_valid_utf8(name)) return "application/octet-stream";
    static const std::pair<std::string_view, std::string_view> types[] = {
        {"png", "image/png"},   {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},   {"webp", "image/webp"},   {"svg", "image/svg+xml"},
        {"woff2", "font/woff2"}, {"woff", "font/woff"},   {"ttf", "font/ttf"},
        {"otf", "font/otf"},    {"mp3", "audio/mpeg"},    {"mp4", "video/mp4"},
    };
    std::string ext = extension_of(name);
    for (const auto& [e, type] : types)
        if (ext == e) return std::string(type);
    return "application/octet-stream";
}

result<opened_package> open_package(const std::string& path, bool large) {
    const zip::package_limits limits =
        large ? zip::own_document_anyway_limits() : zip::own_document_limits();

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
    // The descriptor has to stay open until the last read_entry call below. Declared before
    // `opened`, this guard is destroyed after it, on each return path from here on.
    struct closer {
        int fd;
        ~closer() { ::close(fd); }
    } close_at_end{fd};
    auto opened = zip::package::open_fd(fd, path);
    if (!opened) {
        const zip::error& e = opened.error();
        if (e.fault == zip::fault::io) return fail("cannot open " + path + ": " + e.message);
        return fail("not a document: " + e.message);
    }
    const zip::package& pkg = *opened;

    // Every declared size before any data is unpacked.
    if (auto report = zip::check_package_limits(pkg, limits)) {
        if (!report->is_size_refusal()) return fail("not a document: " + report->text());
        if (large) return fail(report->text() + " That is over the limit for a file opened anyway.");
        return fail("too large: " + report->text());
    }
    for (const auto& e : pkg.entries())
        if (zip::entry_name_issue(e.name) != zip::name_issue::none)
            return fail("not a document: it holds a part whose name is not usable (" +
                        xml::repair_utf8(e.name.substr(0, 200)) + ")");

    opened_package out;
    out.path = path;
    uint64_t budget = limits.total_limit;
    std::string bytes;
    for (size_t i = 0; i < pkg.entries().size(); ++i) {
        const zip::entry& e = pkg.entries()[i];
        if (e.name == "mimetype") continue;
        // An entry may use its own limit or what is left of the total, whichever is less: with a
        // total of 100 and 70 already unpacked, a part allowed 50 gets a cap of 30.
        uint64_t cap = std::min(zip::part_size_limit(limits, e.name), budget);
        entry_read got = read_entry(fd, e, cap, bytes);
        if (got.over_cap) return fail(zip::package_report::part_too_large_unsized(e.name, cap).text());
        if (got.over_ratio) return fail("not a document: " + got.failure);
        if (!got.failure.empty()) return fail(e.name + " could not be read: " + got.failure);
        // The budget is unsigned and would wrap to a huge value below zero, so no more than what
        // is left is taken off.
        budget -= std::min<uint64_t>(budget, bytes.size());

        if (is_text_entry(e.name)) {
            std::string text = xml::is_valid_utf8(bytes) ? std::move(bytes) : xml::repair_utf8(bytes);
            // The move above leaves `bytes` in an unspecified state, so it gets a known empty
            // value before the next entry uses it.
            bytes = std::string();
            if (e.name == "manifest.json") {
                try {
                    out.manifest = Json::parse(text);
                    out.manifest_error.reset();
                } catch (const std::exception& ex) {
                    // A manifest that does not parse does not end the open: the reason is kept
                    // beside the parts and assets, which are still returned.
                    out.manifest_error = "manifest.json is damaged: " + plain_reason(ex);
                }
            } else {
                out.parts[e.name] = std::move(text);
            }
        } else {
            std::string url = "data:" + part_mime_type(e.name) + ";base64,";
            // Base64 makes 4 characters of each 3 bytes begun: 10 bytes take (10 + 2) / 3 * 4 =
            // 16. Reserving this first keeps the string from regrowing as it is filled.
            url.reserve(url.size() + (bytes.size() + 2) / 3 * 4);
            append_base64(url, bytes);
            out.assets[e.name] = std::move(url);
        }
    }
    return out;
}

Json open_document_json(opened_package&& opened) {
    Json reply = Json::object();
    reply["manifest"] = std::move(opened.manifest);
    Json parts = Json::object();
    for (auto& [name, text] : opened.parts) parts[name] = std::move(text);
    Json assets = Json::object();
    for (auto& [name, url] : opened.assets) assets[name] = std::move(url);
    reply["parts"] = std::move(parts);
    reply["assets"] = std::move(assets);
    reply["path"] = std::move(opened.path);
    // The member is present either way, null when there is no error, so a reader of the reply need
    // not test whether it exists.
    if (opened.manifest_error)
        reply["manifest_error"] = std::move(*opened.manifest_error);
    else
        reply["manifest_error"] = nullptr;
    return reply;
}

}  // namespace qiro::container
