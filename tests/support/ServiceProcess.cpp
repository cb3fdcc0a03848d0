/*
 * Runs the service program as a child process in a temporary folder holding its secret, data and
 * log, and lets a test look at it from outside. The constructor prepares the folder and the secret
 * file, and start() spawns the program and reads its standard output through a pipe until the
 * first line gives the port. The process id is the shared state: above zero there is a child to
 * signal and reap, and the three ways of stopping set it back to -1. The query methods open the
 * service's database file directly instead of asking the service.
 */
#include "ServiceProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this; it is passed on so the child inherits the
// environment.
extern char** environ;

namespace support {

ServiceProcess::ServiceProcess(std::vector<std::string> extraArguments)
    : commandLine(std::move(extraArguments))
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/snowtrot-service-XXXXXX";
    if (::mkdtemp(pattern)) workFolder = pattern;
    // Any printable character, quotes and backslashes included, as a real secret may hold them.
    std::random_device device;
    // Both ends are included, so a space or a tilde may occur, but no line break can.
    std::uniform_int_distribution<int> printable(0x20, 0x7e);
    for (int i = 0; i < 32; ++i)
        sharedSecret += char(printable(device));
    std::ofstream(workFolder + "/secret", std::ios::binary) << sharedSecret;
    std::filesystem::permissions(
        workFolder + "/secret", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

ServiceProcess::~ServiceProcess()
{
    stop();
    if (!workFolder.empty()) std::filesystem::remove_all(workFolder);
}

bool ServiceProcess::start()
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        failureText = "no pipe";
        return false;
    }
    // Another build's program may stand in, to measure it with the same tests.
    const char* binary = std::getenv("SNOWTROT_SERVICE_UNDER_TEST");
    // Port 0 lets the system pick a free port, which is why the first line has to be read to learn
    // it.
    std::vector<std::string> arguments { binary ? binary : SNOWTROT_SERVICE_BINARY, "--port", "0", "--data",
        dataFolder(), "--secret-file", workFolder + "/secret" };
    arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, which must not change again before the
    // spawn.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order before the program runs: its output goes into the pipe,
    // and the reading end, which only the parent uses, is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string logPath = workFolder + "/service.log";
    // O_TRUNC empties the log at each start, so after a restart log() shows the latest run only.
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&processId, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        // A failed spawn may leave any value here; -1 keeps the stopping methods from signalling a
        // process that is not ours.
        processId = -1;
        failureText = "cannot start " + std::string(SNOWTROT_SERVICE_BINARY);
        return false;
    }

    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Waiting in slices of 100 ms brings the loop back to check the deadline even when the
        // program stays silent.
        pollfd wait { pipeEnds[0], POLLIN, 0 };
        if (::poll(&wait, 1, 100) <= 0) continue;
        char buffer[256];
        const auto got = ::read(pipeEnds[0], buffer, sizeof buffer);
        // Zero means the pipe was closed, as when the program ended early, so there is no point in
        // waiting out the deadline.
        if (got <= 0) break;
        line.append(buffer, size_t(got));
    }
    ::close(pipeEnds[0]);
    // A render-only node (--no-server) serves nothing: its first line says it renders.
    if (line.rfind("rendering with ", 0) == 0 && line.find('\n') != std::string::npos) {
        // Zero tells a running node without a server from the -1 of a service not yet started.
        listenPort = 0;
        return true;
    }
    const std::string prefix = "listening on http://127.0.0.1:";
    // The line break is required because a read may stop inside the number: 431 could be the
    // beginning of 43120.
    if (line.rfind(prefix, 0) != 0 || line.find('\n') == std::string::npos) {
        failureText = "the service's first line was \"" + line + "\"; its log: " + log();
        stop();
        return false;
    }
    // atoi stops at the line break, so "43120" and its line end give 43120.
    listenPort = std::atoi(line.c_str() + prefix.size());
    return listenPort > 0;
}

void ServiceProcess::kill()
{
    // To the system call, 0 or a negative id means a whole group of processes, so it must not get
    // that far.
    if (processId <= 0) return;
    ::kill(processId, SIGKILL);
    int status = 0;
    ::waitpid(processId, &status, 0);
    // The child has been reaped, so the system may give its number to another process; forgetting
    // it avoids signalling that one.
    processId = -1;
}

// Sends SIGTERM and waits without a limit; stopWithin() is the variant that gives up.
void ServiceProcess::stop()
{
    if (processId <= 0) return;
    ::kill(processId, SIGTERM);
    int status = 0;
    ::waitpid(processId, &status, 0);
    processId = -1;
}

bool ServiceProcess::stopWithin(double seconds)
{
    if (processId <= 0) return true;
    ::kill(processId, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    // With WNOHANG the result is 0 while the child still runs, and its id once it has ended and
    // been reaped.
    while (::waitpid(processId, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // This also reaps the child and resets the process id.
            kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    processId = -1;
    return true;
}

void ServiceProcess::useSecretOf(const ServiceProcess& other)
{
    sharedSecret = other.sharedSecret;
    // The file already exists, so rewriting it keeps the owner-only permissions set in the
    // constructor.
    std::ofstream(workFolder + "/secret", std::ios::binary | std::ios::trunc) << sharedSecret;
}

void ServiceProcess::writeAppSettings(const std::string& installFolder) const
{
    nlohmann::json settings { { "serviceHost", host() }, { "serviceProtocol", "http" },
        { "serviceSecret", sharedSecret } };
    // The JSON library escapes the quotes and backslashes the secret may contain, so it reads back
    // unchanged.
    std::ofstream(installFolder + "/settings.json") << settings.dump();
}

// A missing database or bad SQL gives an empty list, just as a query without rows does.
std::vector<std::string> ServiceProcess::query(const std::string& sql) const
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    const std::string path = dataFolder() + "/service.db";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                // SQLite returns a null pointer for a NULL column, which becomes an empty string
                // here.
                rows.emplace_back(text ? text : "");
            }
        }
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths;
    // closing null does nothing.
    sqlite3_close(db);
    return rows;
}

int ServiceProcess::rows(const std::string& table) const
{
    auto counted = query("SELECT count(*) FROM " + table);
    // A count gives one row even for an empty table, so no row at all means the query failed, and
    // that becomes -1.
    return counted.empty() ? -1 : std::atoi(counted[0].c_str());
}

int ServiceProcess::blobCount() const
{
    int count = 0;
    std::error_code error;
    // A blob folder that does not exist sets the error and counts as 0. Subfolders are not
    // entered.
    for (auto it = std::filesystem::directory_iterator(dataFolder() + "/blobs", error);
         !error && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

std::string ServiceProcess::log() const
{
    std::ifstream in(workFolder + "/service.log", std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

}
