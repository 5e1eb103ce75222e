#pragma once
// Runs one test of this program in a fresh process with its own environment,
// for what GLib reads once per process (the user's folders, the default
// applications). The child test skips itself unless QIRO_TEST_CHILD is set.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace host::testing {

inline bool in_child() { return std::getenv("QIRO_TEST_CHILD") != nullptr; }

// The child's exit status (0: its test passed or skipped), -1 when it could
// not run. `env` adds or replaces variables; a none removes one.
inline int run_child_test(const std::string& test,
                          const std::map<std::string, std::optional<std::string>>& env) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string v(*e);
        std::string key = v.substr(0, v.find('='));
        if (!env.count(key)) vars.push_back(v);
    }
    for (const auto& [k, v] : env)
        if (v) vars.push_back(k + "=" + *v);
    vars.push_back("QIRO_TEST_CHILD=1");
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace host::testing
