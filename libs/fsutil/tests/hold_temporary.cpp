// Begins replacing PATH, writes into its temporary file, prints the
// temporary's path and waits to be killed: what a save stopped half way
// leaves behind.
//   fsutil_hold_temporary PATH

#include <unistd.h>

#include <cstdio>

#include "fsutil/replace_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fsutil_hold_temporary PATH\n");
        return 2;
    }
    auto r = qiro::fsutil::file_replacement::begin(argv[1]);
    if (!r || !r->write("half of a workbook")) return 1;
    std::printf("%s\n", r->temporary_path().c_str());
    std::fflush(stdout);
    for (;;) ::pause();
}
