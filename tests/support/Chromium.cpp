/*
 * Finds an installed Chromium and runs it headless as a child process, collecting what it prints
 * through a pipe. Reading ends when the pipe closes or the deadline passes, and the child is then
 * reaped. Whatever was read by then is returned, so a run that was killed can still give partial
 * text.
 */
#include "Chromium.h"

#include "Exec.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

std::string findChromium()
{
    for (const char* path : { "/usr/bin/chromium", "/usr/bin/chromium-browser" }) {
        if (::access(path, X_OK) == 0) return path;
    }
    return {};
}

std::string runChromium(const std::string& chromium, const std::string& profile,
    const std::vector<std::string>& more, int timeoutSeconds)
{
    std::vector<std::string> arguments { chromium, "--headless", "--disable-gpu", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--hide-scrollbars", "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + profile };
    // Chromium does not start as root with its sandbox on.
    if (::geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.insert(arguments.end(), more.begin(), more.end());
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        // Its complaints about the missing desktop bus and the like say nothing about the page.
        ::freopen("/dev/null", "w", stderr);
        execProgram(std::move(arguments));
    }
    ::close(pipeEnds[1]);
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[4096];
    while (true) {
        // Recomputed each round, so that output trickling in cannot push the deadline back: when a
        // chunk arrives at second 59 of 60, the next poll waits at most one second more.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The child leads its own process group, so the negative pid reaches the whole group.
        if (left.count() <= 0) {
            // The browser and the helpers it started.
            ::kill(-child, SIGKILL);
            break;
        }
        pollfd readable { pipeEnds[0], POLLIN, 0 };
        if (::poll(&readable, 1, int(left.count())) <= 0) continue;
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

}
