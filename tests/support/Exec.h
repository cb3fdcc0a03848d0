#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace support {

/// In a forked child: becomes the program at arguments[0] with these arguments; exits with 127
/// when it cannot be started.
[[noreturn]] inline void execProgram(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

/// How a program run by runLogged ended.
struct LoggedRun {
    bool endedByItself = false; ///< false: it was still running at the deadline and was killed
    int status = 0; ///< waitpid's status when it ended by itself
};

/// Runs a program with its standard output and error in the file at logPath, and kills it when it
/// is still running after the given seconds.
inline LoggedRun runLogged(std::vector<std::string> arguments, const std::string& logPath, double seconds)
{
    LoggedRun run;
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        execProgram(std::move(arguments));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    pid_t ended = 0;
    while (
        (ended = ::waitpid(child, &run.status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.endedByItself = ended == child;
    if (!run.endedByItself) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return run;
}

}
