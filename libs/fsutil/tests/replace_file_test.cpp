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

#include "other_user.h"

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

// Links in a folder other users can write, made by the user or by someone
// else: another user's link is never written through (the file it names
// stays as it was), the user's own is, as before.
TEST(ReplaceFile, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    std::string why;
    auto other = qiro::testing::other_user::find(&why);
    if (!other) GTEST_SKIP() << why;
    scratch s;
    ::chmod(s.dir.c_str(), 0755);
    const std::string victim = s / "victim.txt";
    std::ofstream(victim) << "mine";
    struct row {
        const char* name;
        unsigned folder_mode;
        bool folder_is_others;  // the folder belongs to the other user
        bool link_is_others;
        bool followed;
    };
    const row rows[] = {
        {"sticky", 01777, false, true, false},
        {"world", 0777, false, true, false},
        {"group", 0770, false, true, false},
        {"sticky-own", 01777, false, false, true},
        {"world-own", 0777, false, false, true},
        {"private-theirs", 0755, true, true, true},  // only its owner writes there
        {"sticky-of-theirs", 01777, true, true, true},  // the folder's owner made it
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::ofstream(victim, std::ios::trunc) << "mine";
        const std::string folder = s / r.name;
        fs::create_directory(folder);
        if (r.folder_is_others) ::chown(folder.c_str(), other->uid, other->gid);
        ::chmod(folder.c_str(), 0777);
        const std::string link = folder + "/out.csv";
        if (r.link_is_others) {
            ASSERT_TRUE(other->run([&] { return ::symlink(victim.c_str(), link.c_str()) == 0; }));
        } else {
            ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        }
        ::chmod(folder.c_str(), r.folder_mode);
        auto w = replace_file(link, "written");
        std::ifstream in(victim);
        std::string now((std::istreambuf_iterator<char>(in)), {});
        if (r.followed) {
            EXPECT_TRUE(w) << w.message();
            EXPECT_EQ(now, "written");
        } else {
            ASSERT_FALSE(w);
            EXPECT_EQ(w.message(), "cannot write " + link +
                                       ": it is a link another user made in a folder others can write, so it is "
                                       "not followed");
            EXPECT_EQ(now, "mine");
            EXPECT_TRUE(s.temporaries().empty());
        }
    }
}

// The rule itself, for a user who is not root as well.
TEST(ReplaceFile, WhoseLinksAreFollowed) {
    struct row {
        unsigned folder_mode;
        uid_t folder_owner, link_owner, follower;
        bool followed;
    };
    const row rows[] = {
        {0755, 1, 2, 3, true},   {0700, 1, 2, 1, true},  {01777, 0, 1000, 1000, true},
        {01777, 0, 0, 1000, true}, {01777, 0, 1001, 1000, false}, {0775, 1000, 1001, 1000, false},
        {0757, 1000, 1001, 1000, false}, {01777, 1001, 1001, 0, true}, {01777, 0, 1001, 0, false},
    };
    for (const row& r : rows) {
        struct stat folder {}, link {};
        folder.st_mode = S_IFDIR | r.folder_mode;
        folder.st_uid = r.folder_owner;
        link.st_mode = S_IFLNK | 0777;
        link.st_uid = r.link_owner;
        EXPECT_EQ(link_may_be_followed(link, folder, r.follower), r.followed)
            << std::oct << r.folder_mode << std::dec << " " << r.folder_owner << " " << r.link_owner << " "
            << r.follower;
    }
}

// The program's own files: one mode whatever the file at the path had and
// whatever the umask, where a document keeps its own.
TEST(ReplaceFile, AnOwnFileGetsItsModeWhateverWasThere) {
    scratch s;
    struct row {
        bool own;
        unsigned before;  // 0: no file
        unsigned after;
    } rows[] = {{true, 0666, 0600}, {true, 0644, 0600}, {true, 0, 0600}, {true, 0400, 0600}, {false, 0664, 0664}};
    int i = 0;
    for (const row& r : rows) {
        std::string path = s / ("f" + std::to_string(i++));
        if (r.before) {
            std::ofstream(path) << "old";
            ::chmod(path.c_str(), r.before);
        }
        ASSERT_TRUE(replace_file(path, "new", {.new_mode = 0600, .own_mode = r.own}));
        EXPECT_EQ(mode_of(path), r.after) << std::oct << r.before;
    }
}
