// xlsx_dump PATH [--large]: the host's import of a workbook file, as the
// import command runs it, with the reply as JSON on standard output (exit 0)
// or the failure sentence on standard error (exit 1).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "xlsx_import/import_workbook.h"

int main(int argc, char** argv) {
    std::string path;
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0) large = true;
        else if (path.empty()) path = argv[i];
        else path.clear(), argc = 0;
    }
    if (path.empty()) {
        std::fputs("usage: xlsx_dump PATH [--large]\n", stderr);
        return 2;
    }
    // Readers of old formats may warn on standard error; only the sentence goes there.
    std::fflush(stderr);
    int saved = ::dup(2);
    int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && quiet >= 0) ::dup2(quiet, 2);
    auto reply = qiro::xlsx_import::import_reply(path, large);
    std::fflush(stderr);
    if (saved >= 0 && quiet >= 0) ::dup2(saved, 2);
    if (!reply) {
        std::fprintf(stderr, "%s\n", reply.sentence().c_str());
        return 1;
    }
    std::fwrite(reply->data(), 1, reply->size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
