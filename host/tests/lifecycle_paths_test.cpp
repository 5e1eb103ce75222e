/*
 * Pins down the path and text rules behind opening and saving documents: which spellings count as
 * one allowed path, how names split, how broken UTF-8 is shown, what dialogs propose, and which
 * launch argument is opened. Most tests run a table of literal cases through the functions, so a
 * new rule usually needs just a new row. Two tests, on links and on starting folders, create real
 * entries in a temporary directory; the launch test supplies its own existence check instead.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

#include "lib/state.h"
#include "lifecycle/dialog_rules.h"
#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/path_text.h"
#include "temp_dir.h"

using namespace host;

TEST(AllowedPaths, ComponentsDecideEquality) {
    struct Case {
        const char* allowed;
        const char* asked;
        bool same;
    } cases[] = {
        {"/books/a.wbkq", "/books/a.wbkq", true},
        {"/books/a.wbkq", "/books//a.wbkq/", true},       // doubled and trailing separators
        {"/books/a.wbkq", "/books/./a.wbkq", true},       // "." after the first component
        {"/books/a.wbkq", "/./books/a.wbkq", true},
        {"books/a.wbkq", "./books/a.wbkq", false},        // a leading "." counts
        {"/books/a.wbkq", "books/a.wbkq", false},         // absolute is not relative
        {"/books/a.wbkq", "/books/x/../a.wbkq", false},   // ".." is not resolved
        {"/books/a.wbkq", "/Books/a.wbkq", false},        // letter case counts
        {"/books/a.wbkq", "/books\\a.wbkq", false},       // a backslash is part of a name
        {"/books\\a.wbkq", "/books\\a.wbkq", true},
        {"/books/\xff\xfe.xlsx", "/books//\xff\xfe.xlsx", true},  // names that are not UTF-8
        {"/books/\xff\xfe.xlsx", "/books/\xef\xbf\xbd\xef\xbf\xbd.xlsx", false},
        {"/", "//", true},
        {"/books", "/books/a", false},
    };
    for (const auto& c : cases) {
        Allowed allowed;
        allow_path(allowed, c.allowed);
        EXPECT_EQ(is_allowed(allowed, c.asked), c.same) << c.allowed << " vs " << c.asked;
        // The arguments are swapped against the row order here, so the comparison may not favour
        // whichever side was allowed first.
        EXPECT_EQ(same_path(c.asked, c.allowed), c.same) << c.asked << " vs " << c.allowed;
        // Equal paths must hash alike or a hashed lookup would miss them. Unequal paths may still
        // collide, so nothing is asked of their hashes.
        if (c.same) {
            EXPECT_EQ(PathHash{}(c.allowed), PathHash{}(c.asked)) << c.asked;
        }
    }
}

TEST(AllowedPaths, LinksAreNotFollowedAndPathsAreKeptAsGiven) {
    host::testing::TempDir dir;
    std::filesystem::create_directories(dir.at("real"));
    std::string file = dir.file("real/a.csv", "x");
    // Gives the same file a second route, link/a.csv, so the refusal below shows that permission
    // follows the spelled components and not the file they reach.
    std::filesystem::create_directory_symlink(dir.at("real"), dir.at("link"));
    Allowed allowed;
    allow_path(allowed, file);
    allow_path(allowed, file + "/");  // the same path again changes nothing
    EXPECT_EQ(allowed.paths.size(), 1u);
    // The first spelling survives: adding an equal path does not replace the stored text, so the
    // entry has no trailing slash.
    EXPECT_EQ(*allowed.paths.begin(), file);
    EXPECT_FALSE(is_allowed(allowed, dir.at("link/a.csv")));
}

TEST(PathText, NamesExtensionsAndFolders) {
    struct Case {
        const char* path;
        // nullopt means the part does not exist, which differs from an empty one: "notes" has no
        // extension, while "a." has the extension "". The split is at the last dot, so
        // archive.tar.gz gives "gz" and "archive.tar".
        std::optional<std::string> name, ext, stem, parent;
    } cases[] = {
        {"/b/Budget.xlsx", "Budget.xlsx", "xlsx", "Budget", "/b"},
        {"/b/archive.tar.gz", "archive.tar.gz", "gz", "archive.tar", "/b"},
        {"/b/.profile", ".profile", std::nullopt, ".profile", "/b"},
        {"/b/notes", "notes", std::nullopt, "notes", "/b"},
        {"/b/c/", "c", std::nullopt, "c", "/b"},
        {"/a.csv", "a.csv", "csv", "a", "/"},
        {"a.csv", "a.csv", "csv", "a", std::nullopt},
        {"/b//a.", "a.", "", "a", "/b"},
        {"/", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"/b/..", std::nullopt, std::nullopt, std::nullopt, "/b"},
        {"C:\\Books\\a.wbkq", "C:\\Books\\a.wbkq", "wbkq", "C:\\Books\\a", std::nullopt},
    };
    for (const auto& c : cases) {
        auto name = file_name(c.path);
        EXPECT_EQ(name, c.name) << c.path;
        // extension_of takes a bare name, not a path, so it is asked only when file_name found
        // one; for "/" and "/b/.." both sides are nullopt.
        EXPECT_EQ(name ? extension_of(*name) : std::nullopt, c.ext) << c.path;
        EXPECT_EQ(file_stem(c.path), c.stem) << c.path;
        EXPECT_EQ(parent_folder(c.path), c.parent) << c.path;
    }
}

TEST(PathText, Utf8PrefixAndReplacement) {
    struct Case {
        std::string bytes;
        // Counted in bytes, not characters: the three-byte euro sign followed by "z" gives 4.
        std::size_t valid;
        // A broken start that could still have become a character gets one mark, so e2 82 before
        // "z" yields one. In ed a0 80 the second byte can never follow the first, so each byte
        // gets its own mark, three in all.
        std::string lossy;
    } cases[] = {
        {"abc\xff", 3, "abc\xef\xbf\xbd"},
        {"\xef\xbb\xbfhi", 5, "\xef\xbb\xbfhi"},
        {"a\xc3", 1, "a\xef\xbf\xbd"},                       // cut short
        {"\xe2\x82\xacz", 4, "\xe2\x82\xacz"},
        {"\xe2\x82z", 0, "\xef\xbf\xbdz"},                   // one mark for a broken sequence
        {"\xed\xa0\x80", 0, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
        {"\xc0\xaf", 0, "\xef\xbf\xbd\xef\xbf\xbd"},         // overlong
        {"\xf4\x90\x80\x80", 0, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // past U+10FFFF
        {"\xf0\x9f\x98\x80", 4, "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_utf8_prefix(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(lossy_text(c.bytes), c.lossy) << c.bytes;
    }
}

TEST(DialogRules, SavePathGetsAnOfferedExtension) {
    using V = std::vector<std::string>;
    // An extension matching any offered one, whatever its letter case, leaves the path untouched.
    // Otherwise the first offered is appended, never swapped in: Book.csv with xlsm and xlsx
    // becomes Book.csv.xlsm. The order of the list therefore matters, and an empty list changes
    // nothing.
    struct Case {
        const char* chosen;
        V offered;
        const char* answer;
    } cases[] = {
        {"/d/Budget", {"wbkq", "xlsx"}, "/d/Budget.wbkq"},
        {"/d/Budget.txt", {"wbkq"}, "/d/Budget.txt.wbkq"},
        {"/d/Budget.WBKQ", {"wbkq"}, "/d/Budget.WBKQ"},
        {"/d/Book.XLSX", {"xlsm", "xlsx"}, "/d/Book.XLSX"},
        {"/d/Book.csv", {"xlsm", "xlsx"}, "/d/Book.csv.xlsm"},
        {"/d/.xlsx", {"xlsx"}, "/d/.xlsx.xlsx"},  // a leading dot is no extension
        {"/d/Budget", {}, "/d/Budget"},
        {"/d/Budget.", {"csv"}, "/d/Budget..csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(save_path_for(c.chosen, c.offered), c.answer) << c.chosen;
}

TEST(DialogRules, FilterPatternsAndProposedNames) {
    // Each letter becomes a bracket pair so that a case-sensitive glob also matches names such as
    // A.XLSX.
    EXPECT_EQ(extension_pattern("xlsx"), "*.[xX][lL][sS][xX]");
    EXPECT_EQ(extension_pattern("Tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
    EXPECT_EQ(extension_pattern("7z"), "*.7[zZ]");
    // Inside brackets the star is a literal character; left bare it would match any run of
    // characters.
    EXPECT_EQ(extension_pattern("a*"), "*.[aA][*]");
    EXPECT_EQ(proposed_name("Budget.xlsx"), "Budget.xlsx");
    // A slash left in place would turn the proposed name into a folder and a file.
    EXPECT_EQ(proposed_name("Q1/Q2.csv"), "Q1_Q2.csv");
    // The explicit length of 5 keeps the NUL and the "c"; built from the literal alone, the string
    // would end after "b".
    EXPECT_EQ(proposed_name(std::string("a\nb\0c", 5)), std::string("a_b_c"));
    EXPECT_EQ(proposed_name("Übersicht.csv"), "Übersicht.csv");
}

TEST(DialogRules, StartingFolderIsTheFirstThatExists) {
    host::testing::TempDir dir;
    std::string remembered = dir.at("remembered"), docs = dir.at("docs"), home = dir.at("home");
    // Only a path: nothing is created there, so it stands for a folder that has vanished.
    std::string gone = dir.at("gone");
    std::filesystem::create_directories(remembered);
    std::filesystem::create_directories(docs);
    std::filesystem::create_directories(home);
    std::string plain = dir.file("plain-file");
    struct Case {
        std::optional<std::string> remembered, documents, home, answer;
    } cases[] = {
        {remembered, docs, home, remembered},
        {gone, docs, home, docs},           // deleted since: passed over
        {std::nullopt, std::nullopt, home, home},
        {std::nullopt, gone, home, home},
        {plain, std::nullopt, std::nullopt, std::nullopt},  // a file is not a folder
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // Candidates are tried as remembered, documents, home. An absent value and a missing folder
    // are both skipped, so with documents gone the answer is home.
    for (const auto& c : cases)
        EXPECT_EQ(choose_dialog_folder(c.remembered, c.documents, c.home), c.answer);
}

TEST(DialogRules, RememberedFolderIsTheParent) {
    FolderMemory m;
    remember_last_folder(m, "/books/q1/a.wbkq");
    EXPECT_EQ(remembered_folder(m), "/books/q1");
    remember_last_folder(m, "/");  // no parent: unchanged
    remember_last_folder(m, "a.wbkq");
    EXPECT_EQ(remembered_folder(m), "/books/q1");
    // A file directly under the root does have a parent, "/", so this call replaces the memory,
    // unlike the two before it.
    remember_last_folder(m, "/top.csv");
    EXPECT_EQ(remembered_folder(m), "/");
}

TEST(LaunchDocument, FirstAcceptedExistingFileElseTheRefusal) {
    // The dash-led names are listed as existing on purpose: they must be passed over for being
    // flags, not for being missing. data.csv is left out, so the check answers false for it, as
    // for a folder.
    std::set<std::string> files = {"notes.txt", "report.xlsm", "b.CSV", "/d/a.wbkq", "/d/old.ods", "book.XLS", "q.XLSB", "-x.txt",
                                   "--automation", "\xff.txt"};
    auto exists = [&](const std::string& p) { return files.count(p) != 0; };
    using V = std::vector<std::string>;
    const std::string tail =
        " was not opened: QiroSheet opens .wbkq, .xlsx, .xlsm, .xls, .xlsb and .ods workbooks and .csv and .tsv tables";
    struct Case {
        V args;
        // At most one is set. A refusal appears only when no argument can be opened, and neither
        // is set when nothing usable was named.
        std::optional<std::string> path, failure;
    } cases[] = {
        {{"--flag", "notes.txt"}, std::nullopt, "notes.txt" + tail},
        {{"report.xlsm"}, "report.xlsm", std::nullopt},  // what File > Open reads opens at launch
        {{"--automation", "/d/old.ods"}, "/d/old.ods", std::nullopt},
        {{"book.XLS"}, "book.XLS", std::nullopt},
        {{"q.XLSB"}, "q.XLSB", std::nullopt},
        {{"missing.xlsx", "b.CSV"}, "b.CSV", std::nullopt},
        {{"--automation", "notes.txt", "/d/a.wbkq"}, "/d/a.wbkq", std::nullopt},  // an accepted one wins
        {{"data.csv"}, std::nullopt, std::nullopt},                    // a folder is not a file
        {{"-x.txt", "--automation"}, std::nullopt, std::nullopt},      // flags are passed over
        {{"\xff.txt"}, std::nullopt, "\xef\xbf\xbd.txt" + tail},
        {{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        LaunchChoice got = launch_choice(c.args, exists);
        EXPECT_EQ(got.path, c.path);
        EXPECT_EQ(got.failure, c.failure);
    }
}
