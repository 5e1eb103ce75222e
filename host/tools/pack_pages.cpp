// Build tool: compresses the page files with brotli into a C++ table.
// pack_pages OUT.cpp PAGE_ROOT FILE...
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: pack_pages OUT.cpp PAGE_ROOT FILE...\n";
        return 2;
    }
    std::string root = argv[2];
    if (!root.empty() && root.back() != '/') root += '/';
    std::ostringstream out;
    out << "// Generated at build time from the page folder; do not edit.\n"
           "#include \"page/page_table.h\"\n\nnamespace host {\nnamespace {\n";
    std::vector<std::string> paths;
    std::vector<std::pair<std::size_t, std::size_t>> sizes;
    for (int i = 3; i < argc; ++i) {
        std::string file = argv[i];
        if (file.compare(0, root.size(), root) != 0) {
            std::cerr << file << " is not under " << root << "\n";
            return 1;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "cannot read " << file << "\n";
            return 1;
        }
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> packed(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
        std::size_t packed_size = packed.size();
        if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                   raw.size(), reinterpret_cast<const uint8_t*>(raw.data()),
                                   &packed_size, packed.data())) {
            std::cerr << "cannot compress " << file << "\n";
            return 1;
        }
        out << "const unsigned char f" << paths.size() << "[] = {";
        for (std::size_t k = 0; k < packed_size; ++k) {
            if (k % 24 == 0) out << "\n";
            out << unsigned(packed[k]) << ",";
        }
        out << "};\n";
        paths.push_back("/" + file.substr(root.size()));
        sizes.emplace_back(packed_size, raw.size());
    }
    out << "const PageFile table[] = {\n";
    for (std::size_t i = 0; i < paths.size(); ++i)
        out << "    {\"" << paths[i] << "\", f" << i << ", " << sizes[i].first << ", "
            << sizes[i].second << "},\n";
    if (paths.empty()) out << "    {\"/index.html\", nullptr, 0, 0},\n";
    out << "};\n}  // namespace\n\nstd::span<const PageFile> page_files() { return {table, "
        << paths.size() << "}; }\n\n}  // namespace host\n";
    std::string text = out.str();
    // Leave the file alone when nothing changed, so nothing rebuilds.
    std::ifstream old(argv[1], std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (before == text) return 0;
    std::ofstream(argv[1], std::ios::binary) << text;
    return 0;
}
