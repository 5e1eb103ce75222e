/*
 * Turns the argument list into a CommandLine, which holds either the arguments of a conversion or
 * the status and text the program should end with; nothing here prints or exits. The first word
 * picks help, version or convert. For convert, a pass over the raw arguments settles the order and
 * wording of the usual errors, then CLI11 assigns the values, and last come the checks on the
 * values themselves. One option table drives both the first pass and the help text, so it has to
 * agree with the options registered with CLI11.
 */
#include "command_line.h"

#include <job_protocol/text.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>
#include <variant>

namespace converter {

namespace {

constexpr const char* kAbout =
    "Convert Word, Excel, PowerPoint and QiroOffice files, and write PDF, without opening a "
    "window";
constexpr const char* kConvertAbout =
    "Convert one file (convert IN OUT) or many (convert --to pdf FILE_OR_FOLDER...)";
constexpr const char* kHelpAbout = "Print this message or the help of the given subcommand(s)";
constexpr const char* kPathsHelp = "IN OUT, or with --to the files and folders to convert";

// The options of convert in the order of its help; value "" marks a flag.
struct OptionSpec {
    std::string_view name;
    std::string_view value;
    std::string_view help;
    std::string_view note;  // the annotation after the help
};
// An option must stand here and be registered in parse_convert: a name missing from the table is
// refused as unknown before CLI11 sees it. The array size must match the number of rows, since a
// larger one would add blank entries to the help.
constexpr std::array<OptionSpec, 11> kOptions{{
    {"--to", "TO",
     "The format to write for every input (pdf, docx, docq, xlsx, wbkq, csv, pptx, dekq, "
     "lyoq); the batch form",
     ""},
    {"--out-dir", "OUT_DIR", "Write the results in this folder instead of beside each input", ""},
    {"--recursive", "", "Go into the folders of a batch", ""},
    {"--force", "", "Replace an output that exists; without it the file is skipped", ""},
    {"--pages", "PAGES", "PDF output: the pages to write, such as 1-3,5", ""},
    {"--paper", "PAPER",
     "PDF output: paper for a document that names none (A4, A5, A3, Letter, Legal, Tabloid); A4 "
     "when neither says",
     ""},
    {"--backgrounds", "BACKGROUNDS",
     "PDF output: print page and slide backgrounds (on or off; the document's own setting when "
     "not given)",
     "[possible values: on, off]"},
    {"--notes", "", "PDF output of slides: notes pages, the slide above and its notes below", ""},
    {"--sheet", "SHEET",
     "csv output of a workbook: the sheet's name or number from 1, or all (a file for each); the "
     "first sheet by default",
     ""},
    {"--jobs", "JOBS", "Files converted at the same time", "[default: one per processor, as memory allows]"},
    {"--timeout", "TIMEOUT", "Seconds an app may take for one file", "[default: 120]"},
}};

const OptionSpec* find_option(std::string_view name) {
    // Matches whole names, so an abbreviation such as "--forc" is unknown. The pointer returned
    // leads into the constant table and stays valid for the whole run.
    for (const auto& o : kOptions)
        if (o.name == name) return &o;
    return nullptr;
}

// "--to <TO>" or "--force", as messages name an option.
std::string shown(const OptionSpec& o) {
    std::string s(o.name);
    if (!o.value.empty()) s += " <" + std::string(o.value) + ">";
    return s;
}

// Rows of two columns, the second aligned two spaces past the widest first.
std::string table(const std::vector<std::pair<std::string, std::string>>& rows) {
    // The first pass finds the widest left cell and the second pads to it. With "convert" and
    // "help" the width is 7, so "help" is followed by 7 - 4 + 2 = 5 spaces and "convert" by 2.
    std::size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.first.size());
    std::string out;
    for (const auto& r : rows)
        out += "  " + r.first + std::string(width - r.first.size() + 2, ' ') + r.second + "\n";
    return out;
}

std::string top_usage(const std::string& program) { return "Usage: " + program + " <COMMAND>"; }
std::string convert_usage(const std::string& program) {
    return "Usage: " + program + " convert [OPTIONS] <PATHS>...";
}

// The convert member stays empty, which marks the result as the end of the program; status 2
// stands for wrong usage and the text goes to the error stream.
CommandLine usage_error(const std::string& message, const std::string& usage) {
    CommandLine c;
    c.status = 2;
    c.err = "error: " + message + "\n\n" + usage + "\n\nFor more information, try '--help'.\n";
    return c;
}

// Status keeps its default of 0 and the text goes to standard output, so help that was asked for
// counts as success.
CommandLine shown_text(std::string text) {
    CommandLine c;
    c.out = std::move(text);
    return c;
}

// Decimal digits with an optional "+", within 64 bits; else the reason.
std::variant<std::uint64_t, std::string> read_count(std::string_view text) {
    if (text.empty()) return std::string("cannot parse integer from empty string");
    std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    // A lone "+" leaves nothing to read and gets the same reason as a wrong character. A minus
    // sign fails in the loop, so "-1" is refused and does not wrap to a huge number.
    if (digits.empty()) return std::string("invalid digit found in string");
    std::uint64_t value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::string("invalid digit found in string");
        unsigned d = static_cast<unsigned>(ch - '0');
        // Tests before multiplying, because the product could wrap unnoticed. With value
        // 1844674407370955161, a next digit of 5 gives exactly the largest 64-bit number and
        // passes; with 6 the limit drops to 1844674407370955160 and the text is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            return std::string("number too large to fit in target type");
        value = value * 10 + d;
    }
    return value;
}

// The checks CLI11 makes in its own way or not at all, in the order the
// arguments come: unknown options, a value joined to a flag, a missing
// value, a repeated option, help. Answers the end of the program, if any.
std::optional<CommandLine> check_convert_shape(const std::vector<std::string>& args,
                                               std::size_t from, const std::string& program) {
    // The keys are the names in the constant table and not views of the arguments, so "--to=pdf"
    // and "--to docx" count as the same option.
    std::map<std::string_view, int> seen;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") break;
        // Paths pass through here, and so does a single "-", which is treated as an ordinary
        // argument.
        if (arg.size() < 2 || arg[0] != '-') continue;
        std::string_view name = arg;
        std::optional<std::string_view> joined;
        // Cuts at the first "=" only, so a value may contain more of them. For a word with one
        // dash nothing is cut, and "-x=1" is looked up, and refused, as a whole.
        if (auto eq = name.find('='); eq != std::string_view::npos && name.starts_with("--")) {
            joined = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Position decides: "--help --bogus" prints the help, while "--bogus --help" reports the
        // unknown option, because the loop answers the first thing it meets.
        if (name == "-h" || name == "--help") return shown_text(convert_help(program));
        const OptionSpec* o = find_option(name);
        if (!o)
            return usage_error("unexpected argument '" + job_protocol::utf8_text(arg) + "' found",
                               convert_usage(program));
        if (++seen[o->name] > 1)
            return usage_error("the argument '" + shown(*o) + "' cannot be used multiple times",
                               convert_usage(program));
        if (o->value.empty()) {
            if (joined)
                return usage_error("unexpected value '" + job_protocol::utf8_text(*joined) +
                                       "' for '" + shown(*o) + "' found; no more were expected",
                                   convert_usage(program));
            continue;
        }
        // An empty joined value, as in "--to=", still counts as a value here.
        if (joined) continue;
        // A following word that starts with a dash is taken for the next option and not for a
        // value. So "--jobs -1" reports a missing value, while "--jobs=-1" passes this check and
        // is refused later by read_count.
        bool has_value = i + 1 < args.size() && !(args[i + 1].size() >= 2 && args[i + 1][0] == '-');
        if (!has_value)
            return usage_error("a value is required for '" + shown(*o) + "' but none was supplied",
                               convert_usage(program));
        ++i;
    }
    return std::nullopt;
}

CommandLine parse_convert(const std::vector<std::string>& args, std::size_t from,
                          const std::string& program) {
    // Has to come before CLI11 parses, so that these errors keep their own wording and order.
    if (auto end = check_convert_shape(args, from, program)) return *end;

    ConvertArgs a;
    // Kept as optional text, so that an option that was not given can be told from one given an
    // empty or wrong value.
    std::optional<std::string> backgrounds, jobs, timeout;
    CLI::App app{kConvertAbout, "convert"};
    // Called without a name, this removes CLI11's built-in help option; help has been answered by
    // the check above.
    app.set_help_flag();
    app.add_option("PATHS", a.paths);
    app.add_option("--to", a.to);
    app.add_option("--out-dir", a.out_dir);
    app.add_flag("--recursive", a.recursive)->disable_flag_override();
    app.add_flag("--force", a.force)->disable_flag_override();
    app.add_option("--pages", a.pages);
    app.add_option("--paper", a.paper);
    app.add_option("--backgrounds", backgrounds);
    app.add_flag("--notes", a.notes)->disable_flag_override();
    app.add_option("--sheet", a.sheet);
    // Read as text: CLI11's own unsigned reading takes hexadecimal, octal and "-1".
    app.add_option("--jobs", jobs);
    app.add_option("--timeout", timeout);
    // Repeats are errors for all options at first; the next line then exempts the positional
    // paths, of which there may be many. In the opposite order this loop would overwrite that
    // exemption.
    for (auto* o : app.get_options()) o->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    app.get_option("PATHS")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

    // CLI11 reads "--jobs=" as "--jobs" taking the next argument; it is the empty value.
    std::vector<std::string> rest;
    // Once "--" has been met, the rest are paths, and a file named "--x=" must stay whole.
    bool ended = false;
    for (std::size_t i = from; i < args.size(); ++i) {
        ended = ended || args[i] == "--";
        if (!ended && args[i].starts_with("--") && args[i].back() == '=') {
            rest.push_back(args[i].substr(0, args[i].size() - 1));
            rest.emplace_back();
        } else {
            rest.push_back(args[i]);
        }
    }
    // CLI11's parse over a vector consumes it from the back, so the arguments go in with the last
    // one first. Without this the paths would arrive in reverse, and IN and OUT would change
    // places.
    std::reverse(rest.begin(), rest.end());
    try {
        app.parse(rest);
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what(), convert_usage(program));
    }

    // Reached by a call such as "convert --to pdf", where each option is complete but no file is
    // named.
    if (a.paths.empty())
        return usage_error("the following required arguments were not provided:\n  <PATHS>...",
                           convert_usage(program));
    // These values are text and must be valid UTF-8. The paths and the output folder are left out
    // on purpose: file names may hold any bytes.
    for (const auto* text : {&a.to, &a.pages, &a.paper, &a.sheet})
        if (*text && !job_protocol::is_valid_utf8(**text))
            return usage_error("invalid UTF-8 was detected", convert_usage(program));
    if (backgrounds) {
        // The comparison is exact, so "ON" is refused like any other word.
        if (*backgrounds == "on") {
            a.backgrounds = OnOff::on;
        } else if (*backgrounds == "off") {
            a.backgrounds = OnOff::off;
        } else {
            return usage_error(
                "invalid value '" + job_protocol::utf8_text(*backgrounds) +
                    "' for '--backgrounds <BACKGROUNDS>'\n  [possible values: on, off]",
                convert_usage(program));
        }
    }
    // a.jobs is optional and cannot be a plain target in the loop, so its number is read here
    // first. a.timeout can be written directly and keeps its default of 120 when the option is
    // absent.
    std::uint64_t given_jobs = 0;
    for (auto [text, target, name] : {std::tuple{&jobs, &given_jobs, "--jobs <JOBS>"},
                                      std::tuple{&timeout, &a.timeout, "--timeout <TIMEOUT>"}}) {
        if (!*text) continue;
        auto count = read_count(**text);
        if (auto* reason = std::get_if<std::string>(&count))
            return usage_error("invalid value '" + job_protocol::utf8_text(**text) + "' for '" +
                                   name + "': " + *reason,
                               convert_usage(program));
        *target = std::get<std::uint64_t>(count);
    }
    // Zero is accepted at this point; run_convert refuses it for jobs, and raises a timeout of 0
    // to 1 second.
    if (jobs) a.jobs = given_jobs;
    CommandLine c;
    c.convert = std::move(a);
    return c;
}

}  // namespace

std::string top_help(const std::string& program) {
    return std::string(kAbout) + "\n\n" + top_usage(program) + "\n\nCommands:\n" +
           table({{"convert", kConvertAbout}, {"help", kHelpAbout}}) + "\nOptions:\n" +
           table({{"-h, --help", "Print help"}, {"-V, --version", "Print version"}});
}

std::string convert_help(const std::string& program) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& o : kOptions) {
        std::string help(o.help);
        if (!o.note.empty()) help += " " + std::string(o.note);
        // The four spaces stand where "-h, " stands in the help row, so the long names line up in
        // one column.
        rows.emplace_back("    " + shown(o), help);
    }
    rows.emplace_back("-h, --help", "Print help");
    return std::string(kConvertAbout) + "\n\n" + convert_usage(program) + "\n\nArguments:\n" +
           table({{"<PATHS>...", kPathsHelp}}) + "\nOptions:\n" + table(rows);
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    // Usage lines name the program as it was started: "/opt/bin/qo" gives "qo". The built-in name
    // is the fallback when the first argument is missing or empty; the version line uses the
    // built-in name regardless.
    std::string program = kProgramName;
    if (!args.empty() && !args[0].empty()) {
        auto slash = args[0].rfind('/');
        program = job_protocol::utf8_text(slash == std::string::npos ? args[0]
                                                                     : args[0].substr(slash + 1));
    }
    // A bare call shows the same help as "--help", but on the error stream and with status 2, so a
    // script notices that nothing was done.
    if (args.size() <= 1) {
        CommandLine c;
        c.status = 2;
        c.err = top_help(program);
        return c;
    }
    const std::string& first = args[1];
    // Reading starts at index 2, past the program path and the word convert.
    if (first == "convert") return parse_convert(args, 2, program);
    if (first == "-h" || first == "--help") return shown_text(top_help(program));
    if (first == "-V" || first == "--version")
        return shown_text(std::string(kProgramName) + " " + kProgramVersion + "\n");
    if (first == "help") {
        if (args.size() == 2) return shown_text(top_help(program));
        if (args[2] == "convert" && args.size() == 3) return shown_text(convert_help(program));
        if (args[2] == "help" && args.size() == 3) return shown_text(top_help(program));
        return usage_error("unrecognized subcommand '" + job_protocol::utf8_text(args[2]) + "'",
                           "Usage: " + program + " help [COMMAND]...");
    }
    // A lone "-" is too short to count as an option and falls through to the subcommand message.
    if (first.size() >= 2 && first[0] == '-')
        return usage_error("unexpected argument '" + job_protocol::utf8_text(first) + "' found",
                           top_usage(program));
    return usage_error("unrecognized subcommand '" + job_protocol::utf8_text(first) + "'",
                       top_usage(program));
}

}  // namespace converter
