#pragma once
// A second user of this machine, for the steps someone sharing a folder with
// the user could take. Only root can act as another user here; elsewhere the
// tests that need one skip and say why.
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace qiro::testing {

struct other_user {
    uid_t uid = 65534;
    gid_t gid = 65534;

    // The account "nobody", or none with the reason in `why`.
    static std::optional<other_user> find(std::string* why) {
        if (::geteuid() != 0) {
            *why = "acting as a second user needs root, and these tests run as uid " + std::to_string(::geteuid());
            return std::nullopt;
        }
        other_user u;
        if (const passwd* pw = ::getpwnam("nobody")) {
            u.uid = pw->pw_uid;
            u.gid = pw->pw_gid;
        }
        if (u.uid == 0) {
            *why = "this machine has no unprivileged user to act as";
            return std::nullopt;
        }
        return u;
    }

    // Runs `step` in a child process as this user; true when it answered true.
    bool run(const std::function<bool()>& step) const {
        pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
            ::_exit(step() ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

}  // namespace qiro::testing
