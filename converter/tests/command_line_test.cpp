// The command line: what it accepts, and every way it ends the program.
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace converter;

namespace {
// Splits a line at white space and puts a program path in front, as argv[0]. Splitting alone
// cannot yield an empty argument, so the word '' stands for one: "convert --jobs '' a b" gives six
// words, the fourth of them empty.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out{"/usr/bin/qirooffice"};
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w == "''" ? "" : w);
    return out;
}
}  // namespace

TEST(CommandLine, UsageErrorsEndWithStatusTwoAndNothingOnStandardOutput) {
    struct Case {
        std::string args;
        std::string message;  // the first line of standard error
    };
    // Neighbouring rows pin close variants: a repeated option is caught across its two spellings
    // (--to pdf, --to=csv), and --force after --pages is not swallowed as the page range. "-5"
    // between paths is an unknown option, not a path. 18446744073709551616 is 2^64, one more than
    // 64 bits hold.
    const Case cases[] = {
        {"convert", "error: the following required arguments were not provided:"},
        {"convert --force --force a b",
         "error: the argument '--force' cannot be used multiple times"},
        {"convert --to pdf --to=csv a",
         "error: the argument '--to <TO>' cannot be used multiple times"},
        {"convert --notes=true a b",
         "error: unexpected value 'true' for '--notes' found; no more were expected"},
        {"convert --bogus a b", "error: unexpected argument '--bogus' found"},
        {"convert -x a b", "error: unexpected argument '-x' found"},
        {"convert a -5 b", "error: unexpected argument '-5' found"},
        {"convert -V", "error: unexpected argument '-V' found"},
        {"convert a b --to", "error: a value is required for '--to <TO>' but none was supplied"},
        {"convert --pages --force a b",
         "error: a value is required for '--pages <PAGES>' but none was supplied"},
        {"convert --jobs 0x10 a b",
         "error: invalid value '0x10' for '--jobs <JOBS>': invalid digit found in string"},
        {"convert --jobs 010x a b",
         "error: invalid value '010x' for '--jobs <JOBS>': invalid digit found in string"},
        {"convert --jobs=-1 a b",
         "error: invalid value '-1' for '--jobs <JOBS>': invalid digit found in string"},
        {"convert --jobs= a b",
         "error: invalid value '' for '--jobs <JOBS>': cannot parse integer from empty string"},
        {"convert --jobs '' a b",
         "error: invalid value '' for '--jobs <JOBS>': cannot parse integer from empty string"},
        {"convert --jobs + a b",
         "error: invalid value '+' for '--jobs <JOBS>': invalid digit found in string"},
        {"convert --timeout 18446744073709551616 a b",
         "error: invalid value '18446744073709551616' for '--timeout <TIMEOUT>': number too large "
         "to fit in target type"},
        {"convert --backgrounds ON a b",
         "error: invalid value 'ON' for '--backgrounds <BACKGROUNDS>'"},
        {"frob", "error: unrecognized subcommand 'frob'"},
        {"--frob", "error: unexpected argument '--frob' found"},
        {"help frob", "error: unrecognized subcommand 'frob'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CommandLine cli = parse_command_line(words(c.args));
        EXPECT_FALSE(cli.convert);
        EXPECT_EQ(cli.status, 2);
        EXPECT_EQ(cli.out, "");
        // The first line alone is compared, since the text after it differs from error to error.
        // Without a newline find gives npos and the whole text is compared.
        EXPECT_EQ(cli.err.substr(0, cli.err.find('\n')), c.message);
        // The newline in front makes the usage start a line. The program is shown as qirooffice
        // although argv[0] is /usr/bin/qirooffice, so the folder must have been dropped.
        EXPECT_NE(cli.err.find("\nUsage: qirooffice "), std::string::npos) << cli.err;
        EXPECT_TRUE(cli.err.ends_with("\n\nFor more information, try '--help'.\n")) << cli.err;
    }
}

TEST(CommandLine, MessagesNameWhatTheyMean) {
    // With no path given the message lists what is missing, indented on a line of its own, and
    // shows the usage of the subcommand.
    auto paths = parse_command_line(words("convert"));
    EXPECT_NE(paths.err.find("provided:\n  <PATHS>...\n"), std::string::npos);
    EXPECT_NE(paths.err.find("Usage: qirooffice convert [OPTIONS] <PATHS>...\n"),
              std::string::npos);
    auto bg = parse_command_line(words("convert --backgrounds yes a b"));
    EXPECT_NE(bg.err.find("\n  [possible values: on, off]\n"), std::string::npos) << bg.err;
    // An unknown subcommand gets the usage of the program as a whole, as no subcommand's own would
    // fit.
    auto top = parse_command_line(words("frob"));
    EXPECT_NE(top.err.find("Usage: qirooffice <COMMAND>\n"), std::string::npos);
    // Text options must be UTF-8; paths need not be.
    auto bad = parse_command_line({"qirooffice", "convert", "--sheet", "a\xff", "a", "b"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "error: invalid UTF-8 was detected");
    // The byte 0xff never occurs in UTF-8, yet a Linux file name may hold it, so the path has to
    // arrive byte for byte.
    auto path = parse_command_line({"qirooffice", "convert", "a\xff.xlsx", "b.csv"});
    ASSERT_TRUE(path.convert);
    EXPECT_EQ(path.convert->paths[0], "a\xff.xlsx");
}

TEST(CommandLine, HelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool on_out;
        std::string begins;
    };
    const std::string top = "Convert Word, Excel, PowerPoint and QiroOffice files";
    const std::string conv = "Convert one file (convert IN OUT)";
    // Help that was asked for ends with 0 on standard output; a bare call gets the same text as an
    // error, status 2 on standard error. "convert --help" is answered although its missing paths
    // would be a usage error by themselves.
    const Case cases[] = {
        {{"./qo"}, 2, false, top},
        {{"./qo", "--help"}, 0, true, top},
        {{"./qo", "-h"}, 0, true, top},
        {{"./qo", "help"}, 0, true, top},
        {{"./qo", "help", "convert"}, 0, true, conv},
        {{"./qo", "convert", "--help"}, 0, true, conv},
        {{"./qo", "convert", "a", "-h"}, 0, true, conv},
        {{"./qo", "--version"}, 0, true, "qirooffice 0.1.0\n"},
        {{"./qo", "-V"}, 0, true, "qirooffice 0.1.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        CommandLine cli = parse_command_line(c.args);
        EXPECT_FALSE(cli.convert);
        EXPECT_EQ(cli.status, c.status);
        // Picks the stream that should hold the text; the other one must stay empty.
        const std::string& text = c.on_out ? cli.out : cli.err;
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with the words.
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text;
        EXPECT_EQ((c.on_out ? cli.err : cli.out), "");
    }
    // The usage names the program as started; the annotations follow their help.
    std::string help = convert_help("qo");
    EXPECT_NE(help.find("Usage: qo convert [OPTIONS] <PATHS>...\n"), std::string::npos);
    EXPECT_NE(help.find("the document's own setting when not given) [possible values: on, off]\n"),
              std::string::npos);
    EXPECT_NE(help.find("Files converted at the same time [default: one per processor, as memory allows]\n"), std::string::npos);
    EXPECT_NE(help.find("Seconds an app may take for one file [default: 120]\n"),
              std::string::npos);
    // Each search starts at the previous hit, so the names must be found in this order; starting
    // from 0 would accept them in any order.
    std::size_t last = 0;
    for (const char* name :
         {"<PATHS>", "--to", "--out-dir", "--recursive", "--force", "--pages", "--paper",
          "--backgrounds", "--notes", "--sheet", "--jobs", "--timeout", "--help"}) {
        std::size_t at = help.find(std::string(" ") + name, last);
        // Stops at the first name not found: with npos as the next starting point the later
        // searches would fail as well.
        ASSERT_NE(at, std::string::npos) << name;
        last = at;
    }
}

TEST(CommandLine, ValuesAsParsed) {
    // One line mixes both ways to give a value, "--timeout=0" and "--jobs +3", with options before
    // and after one another, a path, and the end marker "--".
    auto cli = parse_command_line(
        words("convert --jobs +3 --timeout=0 --backgrounds off --to .PDF --out-dir o --recursive "
              "--force --notes --pages=-3 --paper LETTER --sheet= x -- -y --to"));
    ASSERT_TRUE(cli.convert) << cli.err;
    const ConvertArgs& a = *cli.convert;
    // A plus sign is allowed in front of digits, while "+" alone is refused in the usage errors
    // above.
    EXPECT_EQ(a.jobs, 3u);
    // Zero is kept as given and does not fall back to the default of 120.
    EXPECT_EQ(a.timeout, 0u);
    EXPECT_EQ(a.backgrounds, OnOff::off);
    // The parser hands on the dot and the capitals as typed, here and in LETTER below.
    EXPECT_EQ(a.to, ".PDF");
    EXPECT_EQ(a.out_dir, "o");
    EXPECT_TRUE(a.recursive && a.force && a.notes);
    // Joined by "=", a value may begin with a dash; it is not taken for an option.
    EXPECT_EQ(a.pages, "-3");
    EXPECT_EQ(a.paper, "LETTER");
    // A text option may be given an empty value, where the number option --jobs refuses one.
    EXPECT_EQ(a.sheet, "");
    // After "--" a word is a path whatever it looks like, even "--to", which would otherwise lack
    // its value. The marker itself is not among the paths.
    EXPECT_EQ(a.paths, (std::vector<std::string>{"x", "-y", "--to"}));

    auto plain = parse_command_line(words("convert a.xlsx b.csv"));
    ASSERT_TRUE(plain.convert);
    EXPECT_FALSE(plain.convert->jobs);  // the machine's number, chosen by the driver
    EXPECT_EQ(plain.convert->timeout, 120u);
    EXPECT_FALSE(plain.convert->backgrounds || plain.convert->to || plain.convert->force);
    // 2^64 - 1 is the largest value 64 bits hold and must pass; the usage errors above refuse one
    // more, there for --timeout.
    auto max = parse_command_line(words("convert --jobs 18446744073709551615 a b"));
    ASSERT_TRUE(max.convert);
    EXPECT_EQ(max.convert->jobs, 18446744073709551615u);
}
