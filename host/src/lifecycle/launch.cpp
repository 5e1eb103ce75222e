// launch_document: the document on the command line, which is also how
// "Open with" and a double click hand a file over.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/path_text.h"

namespace host {

namespace {

// What File > Open reads, and the tables: every file the program can open
// opens when it is handed over.
bool accepted_at_launch(const std::string& arg) {
    auto name = file_name(arg);
    auto ext = name ? extension_of(*name) : std::nullopt;
    if (!ext) return false;
    for (const char* e : {"wbkq", "xlsx", "xlsm", "xls", "xlsb", "ods", "csv", "tsv"})
        if (equal_ascii_nocase(*ext, e)) return true;
    return false;
}

bool regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

LaunchChoice launch_choice(const std::vector<std::string>& args,
                           const std::function<bool(const std::string&)>& is_regular_file) {
    for (const auto& a : args)
        if (accepted_at_launch(a) && is_regular_file(a)) return {a, std::nullopt};
    for (const auto& a : args) {
        if (a.empty() || a[0] == '-' || accepted_at_launch(a) || !is_regular_file(a)) continue;
        std::string name = lossy_text(file_name(a).value_or(a));
        return {std::nullopt, name + " was not opened: QiroSheet opens .wbkq, .xlsx, .xlsm, .xls, .xlsb and .ods "
                                     "workbooks and .csv and .tsv tables"};
    }
    return {};
}

std::vector<std::string> program_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < all.size()) {
        std::size_t end = all.find('\0', i);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(i, end - i));
        i = end + 1;
    }
    if (!args.empty()) args.erase(args.begin());
    return args;
}

Answer launch_document(Call& call) {
    LaunchChoice c = launch_choice(program_arguments(), regular_file);
    if (c.failure) return Answer::fail(*c.failure);
    if (!c.path) return Answer::null();
    allow_path(call.allowed(), *c.path);
    return Answer::value(lossy_text(*c.path));
}

}  // namespace host
