#pragma once
// The command line of qirooffice: one command, convert, and its options.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace converter {

inline constexpr const char* kProgramName = "qirooffice";
inline constexpr const char* kProgramVersion = "0.1.0";

enum class OnOff { on, off };

struct ConvertArgs {
    std::vector<std::string> paths;  // operating-system paths, any bytes
    std::optional<std::string> to;
    std::optional<std::string> out_dir;
    bool recursive = false;
    bool force = false;
    std::optional<std::string> pages;
    std::optional<std::string> paper;
    std::optional<OnOff> backgrounds;
    bool notes = false;
    std::optional<std::string> sheet;
    // Absent: as many as the machine fits (machine_jobs).
    std::optional<std::uint64_t> jobs;
    std::uint64_t timeout = 120;
};

// What the parse came to: the arguments of a run, or the end of the program
// with the status and the text for each stream (help, version, usage error).
struct CommandLine {
    std::optional<ConvertArgs> convert;
    int status = 0;
    std::string out;
    std::string err;
};

// `args` as main receives them, the program's own path first.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The help texts; `program` is the file name the program was started as.
std::string top_help(const std::string& program);
std::string convert_help(const std::string& program);

}  // namespace converter
