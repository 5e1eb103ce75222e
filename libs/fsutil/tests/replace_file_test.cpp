// The temporary file of a replacement: private from its first byte, and
// what a killed save left behind removed by the next save of that target,
// never what a running one is writing.

#include "fsutil/replace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace qiro::fsutil;

namespace {

struct scratch {
    std::string dir;
    scratch() {
        std::string t = (fs::temp_directory_path() / "fsutil_testXXXXXX").string();
        dir = ::mkdtemp(t.data());
    }
    ~scratch() { fs::remove_all(dir); }
    std::string operator/(const std::string& name) const { return dir + "/" + name; }
    std::vector<std::string> temporaries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".tmp") out.push_back(e.path().string());
        return out;
    }
};

unsigned mode_of(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A helper process holding a written temporary of `target`, and its path.
struct holder {
    pid_t pid = -1;
    std::string temporary;
    explicit holder(const std::string& target) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::execl(QIRO_HOLD_TEMPORARY, QIRO_HOLD_TEMPORARY, target.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        char buf[4096];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        ::close(out[0]);
        if (n > 1) temporary.assign(buf, static_cast<size_t>(n - 1));
    }
    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~holder() { kill(); }
};

}  // namespace

// Watched from a second process while a large save writes over a 0600
// file: the temporary is never more readable than the file it replaces.
TEST(ReplaceFile, TheTemporaryIsPrivateFromItsFirstByte) {
    for (unsigned target_mode : {0600u, 0644u, 0400u}) {
        scratch s;
        std::string path = s / "Ledger.wbkq";
        std::ofstream(path) << "secret";
        ::chmod(path.c_str(), target_mode);
        pid_t saver = ::fork();
        if (saver == 0) {
            auto r = file_replacement::begin(path);
            if (!r) ::_exit(1);
            std::string chunk(1 << 16, 'x');
            for (int i = 0; i < 400; ++i) {
                if (!r->write(chunk)) ::_exit(1);
                ::usleep(1000);
            }
            ::_exit(r->commit() ? 0 : 1);
        }
        unsigned widest = 0;
        int seen = 0, status = 0;
        while (::waitpid(saver, &status, WNOHANG) == 0) {
            for (const auto& t : s.temporaries()) {
                unsigned m = mode_of(t);
                if (!m && !fs::exists(t)) continue;
                widest |= m;
                ++seen;
            }
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_GT(seen, 0) << "the save was watched while it wrote";
        EXPECT_EQ(widest & ~target_mode, 0u) << std::oct << target_mode << " " << widest;
        EXPECT_EQ(mode_of(path), target_mode);
    }
}

// A new target's temporary is private too; the file itself gets the mode
// asked for, less the umask.
TEST(ReplaceFile, ANewTargetGetsItsModeOnlyWhenComplete) {
    scratch s;
    mode_t mask = ::umask(022);
    std::string path = s / "new.csv";
    auto r = file_replacement::begin(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(mode_of(r->temporary_path()), 0600u);
    ASSERT_TRUE(r->write("a,b\n"));
    ASSERT_TRUE(r->commit());
    EXPECT_EQ(mode_of(path), 0644u);
    ASSERT_TRUE(replace_file(s / "private.csv", "x", {.new_mode = 0600}));
    EXPECT_EQ(mode_of(s / "private.csv"), 0600u);
    ::umask(mask);
}

TEST(ReplaceFile, LeftoversOfAKilledSaveAreRemovedAndARunningOnesKept) {
    scratch s;
    std::string path = s / "Book.wbkq";
    std::ofstream(path) << "before";
    holder running(path), killed(path);
    ASSERT_FALSE(running.temporary.empty());
    ASSERT_FALSE(killed.temporary.empty());
    killed.kill();
    ASSERT_TRUE(fs::exists(killed.temporary));
    // Names that only look alike, and another target's leftover, stay.
    std::vector<std::string> others = {s / "Book.wbkq.1-x.tmp", s / "Book.wbkq.tmp",
                                       s / "Other.wbkq.999999999-0.tmp"};
    for (const auto& o : others) std::ofstream(o) << "x";

    ASSERT_TRUE(replace_file(path, "after"));
    EXPECT_FALSE(fs::exists(killed.temporary));
    EXPECT_TRUE(fs::exists(running.temporary)) << "a running save's temporary is left alone";
    for (const auto& o : others) EXPECT_TRUE(fs::exists(o)) << o;
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "after");

    // Once its process is gone, the next save takes that one away too.
    running.kill();
    ASSERT_TRUE(replace_file(path, "again"));
    EXPECT_FALSE(fs::exists(running.temporary));
}

// A fixed temporary name is tried once: a file of that name fails the
// replacement and stays for the caller to deal with; the target is untouched.
TEST(ReplaceFile, AFixedTemporaryNameIsTriedOnce) {
    scratch s;
    std::string target = s / "settings.json";
    std::ofstream(target) << "old";
    std::ofstream(s / "settings.json.1-0.part") << "left";
    auto taken = file_replacement::begin(target, {}, "settings.json.1-0.part");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.reason(), "File exists");
    EXPECT_EQ(taken.message(), "cannot write " + target + ": File exists");

    auto r = file_replacement::begin(target, {}, "settings.json.1-1.part");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->temporary_path(), s / "settings.json.1-1.part");
    ASSERT_TRUE(r->write("new"));
    ASSERT_TRUE(r->commit());
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(fs::exists(s / "settings.json.1-1.part"));
}
