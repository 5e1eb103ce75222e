// xlsx_write BOOK.json OUT.xlsx: the export of one book record, as the
// page sends it, to a file. On failure the sentence goes to stderr; what
// was left out of the kept parts goes to stdout, one sentence a line.

#include <cstdio>
#include <fstream>
#include <iostream>

#include "exchange/book.h"
#include "xlsx_export/write_workbook.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: xlsx_write BOOK.json OUT.xlsx\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    // The book goes into the command's arguments as the page sends them.
    std::streamoff size = in.tellg();
    std::string args = "{\"book\":";
    size_t head = args.size();
    args.resize(head + static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(args.data() + head, size)) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    args += "}";
    auto book = exchange::read_export_book(args);
    if (!book) {
        std::cerr << book.err().message << "\n";
        return 1;
    }
    std::vector<std::string> left_out = book->dropped;
    auto written = qiro::xlsx_export::write_workbook_xlsx(argv[2], *book, &left_out);
    if (!written) {
        std::cerr << written.message() << "\n";
        return 1;
    }
    for (const auto& s : left_out) std::cout << s << "\n";
    return 0;
}
