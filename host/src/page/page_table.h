#pragma once
// The page files carried inside the program: each file of the page folder
// compressed with brotli at build time, served from memory.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct PageFile {
    const char* path;  // under the page folder, with a leading "/"
    const unsigned char* data;
    std::size_t size;
    std::size_t raw_size;
};

// The table compiled into this program (generated at build time).
std::span<const PageFile> page_files();

// A requested path: itself, then path + ".html", then path + "/index.html",
// then the start page; null only when the table has no start page.
const PageFile* find_page(std::span<const PageFile> table, std::string_view path);

// The file's bytes unpacked; none when they do not unpack to their size.
std::optional<std::string> unpack_page(const PageFile& file);

// The Content-Type for a page path, by its extension.
const char* page_content_type(std::string_view path);

// The path of a request URI's path part: query and fragment dropped, percent
// escapes decoded.
std::string request_path(std::string_view uri_path);

// Whether a request asks for a script only the editor around the sheet needs:
// its query holds the item "editor". A hidden conversion's page is answered an
// empty script for it.
bool editor_only(std::string_view uri);

}  // namespace host
