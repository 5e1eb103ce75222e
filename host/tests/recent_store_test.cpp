/*
 * Checks the store of recently opened documents, which keeps one JSON-lines file per application
 * in a folder and reads them all back as a single list. The tests lay out such files by hand, call
 * list_recent_in or add_recent_at on them, and compare the rows or the exact file text. Adding
 * appends a line and, past 200 lines, cuts the file down to the latest line of each path, so line
 * counts matter as much as content. Tests that change the environment put the old values back,
 * because the whole process shares it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "recent/recent_store.h"
#include "temp_dir.h"

using namespace host;
using host::testing::read_file;
using host::testing::TempDir;

namespace {
// Replaces whatever the file held and ends each entry with a newline, so the number of entries
// equals the number of lines the store counts towards compaction.
void write_lines(const std::string& file, const std::vector<std::string>& lines) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    for (const auto& l : lines) out << l << "\n";
}

// The values are pasted in without JSON escaping, so they must not hold quotes or backslashes. The
// key order is the one add_recent_at is expected to write.
std::string line(const std::string& app, const std::string& path, const std::string& opened,
                 const std::string& title = "t") {
    return R"({"app":")" + app + R"(","path":")" + path + R"(","title":")" + title + R"(","opened":")" +
           opened + R"("})";
}
}  // namespace

TEST(RecentStore, ReadsEveryAppFileNewestFirstOnePerPath) {
    TempDir dir;
    std::string f = dir.at("recent");
    write_lines(f + "/qirosheet.jsonl",
                {line("qirosheet", "/a", "2026-01-01T10:00:00Z", "old"),
                 line("qiromd", "/wrong-file", "2026-01-01T10:00:00Z"),  // app differs from its file
                 "not json",
                 line("qirosheet", "/bad-time", "yesterday"),
                 line("qirosheet", "/a", "2026-01-01T11:00:00Z", "new"),
                 line("qirosheet", "/tie", "2026-01-01T09:00:00Z", "first"),
                 line("qirosheet", "/tie", "2026-01-01T09:00:00Z", "second"),
                 line("qirosheet", "/gone", "2026-01-01T08:00:00Z"),
                 line("qirosheet", "/back", "2026-01-01T08:00:01Z")});
    // 12:00 at +02:00 is 10:00Z, so this row belongs after /a at 11:00Z and before /tie at 09:00Z.
    // Comparing the texts instead of the instants would put it first.
    write_lines(f + "/qiromd.jsonl", {line("qiromd", "/m", "2026-01-01T12:00:00+02:00")});
    // A forget line hides a path opened at or before its time. /gone was opened at exactly
    // 08:00:00Z and disappears; the forget of /back is also 08:00:00Z once its offset is applied,
    // one second before that document was opened, so /back stays.
    write_lines(f + "/qirohub.jsonl",
                {R"({"path":"/gone","forget":"2026-01-01T08:00:00Z"})",
                 R"({"path":"/back","forget":"2026-01-01T10:00:00+02:00"})"});
    auto list = list_recent_in(f);
    std::vector<std::string> got;
    for (const auto& e : list) got.push_back(e.path + "=" + e.title);
    // For /tie both times are equal and the line further down the file wins.
    EXPECT_EQ(got, (std::vector<std::string>{"/a=new", "/m=t", "/tie=second", "/back=t"}));
}

TEST(RecentStore, AddChecksTheDocumentAndCompactsPast200Lines) {
    TempDir dir;
    std::string f = dir.at("recent");
    std::string doc = dir.file("book.wbkq", "x");
    // A folder is no document for qirosheet. A returned text is the refusal, and an empty result
    // means the line was written.
    EXPECT_EQ(add_recent_at(f, "qirosheet", dir.path.string(), "t", "2026-01-01T00:00:00Z"),
              "QiroOffice refused an invalid recent document");
    EXPECT_EQ(add_recent_at(f, "qirohub", doc, "t", "2026-01-01T00:00:00Z"),
              "QiroOffice refused an invalid recent document");
    // This application may record a folder, which was refused for qirosheet above. Its line must
    // not end up in qirosheet.jsonl, whose whole text is compared below.
    EXPECT_FALSE(add_recent_at(f, "reriruvu", dir.path.string(), "t", "2026-01-01T00:00:00Z"));
    ASSERT_FALSE(add_recent_at(f, "qirosheet", doc, "  Budget  ", "2026-01-01T00:00:00Z"));
    EXPECT_EQ(read_file(f + "/qirosheet.jsonl"),
              R"({"app":"qirosheet","path":")" + doc + R"(","title":"Budget","opened":"2026-01-01T00:00:00Z"})" "\n");

    std::vector<std::string> lines;
    // The index modulo 60 gives 60 distinct paths spread over 199 lines.
    for (int i = 0; i < 199; ++i) lines.push_back(line("qirosheet", "/p" + std::to_string(i % 60), "2026-01-01T00:00:00Z"));
    lines.push_back("garbage");
    write_lines(f + "/qirosheet.jsonl", lines);  // 200 lines: no compaction yet
    ASSERT_FALSE(add_recent_at(f, "qirosheet", doc, "", "2026-01-02T00:00:00Z"));
    std::string text = read_file(f + "/qirosheet.jsonl");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);
    // The search starts before the final newline and so finds the start of the last line. The
    // newest record stands last in the file, although the list is read newest first.
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              R"({"app":"qirosheet","path":")" + doc + R"(","title":"","opened":"2026-01-02T00:00:00Z"})" "\n");
    EXPECT_EQ(text.find("garbage"), std::string::npos);
}

TEST(RecentStore, AFolderlessFileIsRefused) {
    TempDir dir;
    std::string doc = dir.file("book.wbkq", "x");
    // The document itself is valid, which leaves the empty folder as the only ground for refusal.
    EXPECT_EQ(add_recent_at("", "qirosheet", doc, "t", "2026-01-01T00:00:00Z"),
              "the recent-file path has no parent");
}

// Two processes appending at once, past several compactions. The file starts
// with a line for each of their documents, so every compaction keeps exactly
// those 20 paths; the number of lines at the end then shows whether any line
// appended during another's compaction was lost.
TEST(RecentStore, TwoProcessesAppendingLoseNoLine) {
    TempDir dir;
    std::string f = dir.at("recent");
    const int rounds = 300, docs = 10;
    auto doc_of = [&](char who, int d) {
        return dir.at(std::string(1, who) + std::to_string(d) + ".wbkq");
    };
    std::vector<std::string> seed;
    for (char who : {'a', 'b'})
        for (int d = 0; d < docs; ++d) {
            dir.file(std::string(1, who) + std::to_string(d) + ".wbkq", "x");
            // Stored paths are expected in canonical form. Seeding another spelling, say through a
            // linked temporary folder, would make more than 20 paths and upset the final line
            // count.
            std::string doc = std::filesystem::canonical(doc_of(who, d)).string();
            seed.push_back(line("qirosheet", doc, "2025-01-01T00:00:00Z", "seed"));
        }
    write_lines(f + "/qirosheet.jsonl", seed);
    auto run = [&](char who) {
        for (int i = 0; i < rounds; ++i) {
            char opened[32];
            // One second per round keeps the times valid and rising: round 299 becomes 00:04:59.
            std::snprintf(opened, sizeof opened, "2026-01-01T%02d:%02d:%02dZ", i / 3600, i / 60 % 60, i % 60);
            if (add_recent_at(f, "qirosheet", doc_of(who, i % docs), std::string(1, who) + std::to_string(i),
                              opened))
                return 1;
        }
        return 0;
    };
    std::vector<pid_t> children;
    for (char who : {'a', 'b'}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // _exit keeps the child from returning into the test body and from running exit handlers
        // copied from the parent.
        if (pid == 0) ::_exit(run(who));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 20 lines, compacted back to 20 at every 201st: 600 appends leave 77.
    std::string text = read_file(f + "/qirosheet.jsonl");
    // From 20 lines it takes 181 appends to reach 201 and fall back to 20. Three such cycles use
    // 543 of the 600 appends, and the remaining 57 on top of 20 give 77.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 77);
    std::map<std::string, std::string> titles;
    for (const auto& e : list_recent_in(f)) titles[e.path] = e.title;
    ASSERT_EQ(titles.size(), 2u * docs);
    // The last round to touch document d is 290 + d, so a3 must end with the title a293.
    for (char who : {'a', 'b'})
        for (int d = 0; d < docs; ++d)
            EXPECT_EQ(titles[std::filesystem::canonical(doc_of(who, d)).string()],
                      std::string(1, who) + std::to_string(rounds - docs + d));
}

TEST(RecentStore, StateFolderFromTheEnvironment) {
    const char* saved[] = {"LOCALAPPDATA", "XDG_STATE_HOME", "HOME"};
    // An optional keeps a variable that was unset apart from one set to an empty text, and the
    // copied string outlives later setenv calls.
    std::vector<std::optional<std::string>> old;
    for (const char* v : saved) {
        const char* o = std::getenv(v);
        old.push_back(o ? std::optional<std::string>(o) : std::nullopt);
    }
    TempDir dir;
    ::setenv("LOCALAPPDATA", dir.path.c_str(), 1);
    EXPECT_EQ(suite_state_folder(), dir.path.string() + "/QiroOffice");
    ::unsetenv("LOCALAPPDATA");
    ::setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    // With LOCALAPPDATA gone, XDG_STATE_HOME decides the folder.
    EXPECT_EQ(suite_state_folder(), dir.path.string() + "/QiroOffice");
    for (std::size_t i = 0; i < old.size(); ++i)
        old[i] ? ::setenv(saved[i], old[i]->c_str(), 1) : ::unsetenv(saved[i]);
}

TEST(RecentStore, Rfc3339Instants) {
    // An empty secs marks a text that must be refused: a day that February lacks, a missing
    // offset, a stray space or nothing at all. Lower-case t and z and a fraction are accepted.
    struct Case {
        const char* text;
        std::optional<long long> secs;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-05-01T09:00:00Z", 1714554000},
        {"2024-05-01T11:00:00+02:00", 1714554000},
        {"2024-05-01t09:00:00.250z", 1714554000},
        {"2024-02-30T00:00:00Z", std::nullopt},
        {"2024-05-01T09:00:00", std::nullopt},
        {"2024-05-01 T09:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Only the whole seconds, the first half of the pair, are compared, so the .250 case gives
        // the same number as the one without a fraction.
        auto got = rfc3339_instant(c.text);
        EXPECT_EQ(got ? std::optional<long long>(got->first) : std::nullopt, c.secs) << c.text;
    }
}

// The list names the user's documents: its folders are the user's alone and
// its files readable by the user alone, also where an earlier version left
// them open to everyone.
TEST(RecentStore, TheListIsPrivate) {
    TempDir dir;
    const char* old = std::getenv("LOCALAPPDATA");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("LOCALAPPDATA", dir.path.c_str(), 1);
    std::string doc = dir.file("book.wbkq", "x");
    const std::string state = dir.at("QiroOffice"), folder = state + "/recent", list = folder + "/qirosheet.jsonl";
    write_lines(list, {line("qirosheet", doc, "2026-01-01T00:00:00Z")});
    for (const std::string& f : {state, folder}) ::chmod(f.c_str(), 0755);
    ::chmod(list.c_str(), 0644);
    // The zeroed struct makes a missing file report mode 0, which matches none of the expected
    // modes.
    auto mode = [](const std::string& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    };
    ASSERT_FALSE(add_recent("qirosheet", doc, "t"));
    EXPECT_EQ(mode(state), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(list), 0600u);
    EXPECT_EQ(mode(list + ".lock"), 0600u);
    // A compaction's new file as well.
    std::vector<std::string> many;
    // All 210 lines name one document, so the next add makes 211 and compaction leaves a single
    // line.
    for (int i = 0; i < 210; ++i) many.push_back(line("qirosheet", doc, "2026-01-01T00:00:00Z"));
    write_lines(list, many);
    ::chmod(list.c_str(), 0644);
    ASSERT_FALSE(add_recent("qirosheet", doc, "t"));
    // Each seeded line is longer than 60 bytes, so a file that had not been compacted could not
    // pass this bound.
    EXPECT_LT(read_file(list).size(), 210u * 60u);
    EXPECT_EQ(mode(list), 0600u);
    saved ? ::setenv("LOCALAPPDATA", saved->c_str(), 1) : ::unsetenv("LOCALAPPDATA");
}
