// qirooffice: converts files through the suite's applications, without a window.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "driver.h"

int main(int argc, char** argv) {
    // A closed standard output must not end the run; and an inherited ignored
    // SIGCHLD would have the system reap every application before its wait.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_DFL);

    std::vector<std::string> args(argv, argv + argc);
    converter::CommandLine cli = converter::parse_command_line(args);
    if (!cli.convert) {
        std::fputs(cli.out.c_str(), stdout);
        std::fputs(cli.err.c_str(), stderr);
        std::fflush(stdout);
        return cli.status;
    }
    int status = converter::run_convert(*cli.convert);
    std::fflush(stdout);
    return status;
}
