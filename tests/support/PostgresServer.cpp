/*
 * Drives the PostgreSQL command line programs as child processes to run a private server whose
 * data, socket and log sit in one temporary folder. The constructor only looks for the programs.
 * start() makes the cluster, picks a port and starts the server, and the other calls build on that
 * same folder and port. Each program goes through runAs, which changes to the postgres user when
 * this process is root and reports just an exit status. Once start() has succeeded, the destructor
 * stops the server.
 */
#include "PostgresServer.h"

#include "Exec.h"

#include <algorithm>
#include <filesystem>
#include <pwd.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace support {

namespace {

    /// The folder holding initdb and pg_ctl: Debian's versioned folders first, then the PATH.
    std::string binaryFolder()
    {
        std::error_code error;
        std::vector<std::filesystem::path> found;
        // With the error code passed in, a missing folder gives an empty loop instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
            if (::access((entry.path() / "bin/pg_ctl").c_str(), X_OK) == 0)
                found.push_back(entry.path() / "bin");
        }
        if (!found.empty()) {
            // Paths sort as text and the last one wins, so with folders 15 and 16 present the
            // programs of 16 are used.
            std::sort(found.begin(), found.end());
            return found.back().string();
        }
        for (const char* folder : { "/usr/local/bin", "/usr/bin" }) {
            if (::access((std::string(folder) + "/pg_ctl").c_str(), X_OK) == 0
                && ::access((std::string(folder) + "/initdb").c_str(), X_OK) == 0)
                return folder;
        }
        return {};
    }

    /// Runs a program (as the postgres user when this is root); its exit status, -1 when it did not run.
    int runAs(const passwd* user, std::vector<std::string> arguments)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            // Their chatter goes with the caller's messages, never into what it prints (a bench's
            // figures).
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            if (user) {
                // The group must change first: after setuid the child is no longer root and could
                // not change its group.
                if (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0) ::_exit(126);
            }
            support::execProgram(std::move(arguments));
        }
        int status = 0;
        // Waiting here makes every call synchronous. A child ended by a signal has no exit status
        // and also gives -1.
        if (child < 0 || ::waitpid(child, &status, 0) < 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Null has two meanings, not root or root without a postgres user, so start() checks geteuid
    // again to tell them apart.
    const passwd* serverUser() { return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr; }

}

PostgresServer::PostgresServer(bool flushing)
    : bin(binaryFolder())
    , flushes(flushing)
{
}

PostgresServer::~PostgresServer()
{
    // Immediate mode skips the clean shutdown, which the data does not need as it is about to be
    // removed.
    if (started)
        runAs(serverUser(),
            { bin + "/pg_ctl", "-D", dataFolder.file("data"), "-m", "immediate", "-s", "stop" });
}

bool PostgresServer::available() { return !binaryFolder().empty(); }

bool PostgresServer::start()
{
    if (bin.empty()) {
        failureText = "initdb and pg_ctl are not installed";
        return false;
    }
    const passwd* user = serverUser();
    if (::geteuid() == 0 && !user) {
        failureText = "running as root, and there is no postgres user to run the server as";
        return false;
    }
    // The server's user creates the data folder, the socket and the log in here, so it must own
    // the folder before initdb runs.
    if (user && ::chown(dataFolder.string().c_str(), user->pw_uid, user->pw_gid) != 0) {
        failureText = "cannot hand the folder to the postgres user";
        return false;
    }
    const std::string data = dataFolder.file("data");
    // Trust authentication lets clients in without a password, which is why the addresses from
    // createDatabase carry none.
    if (runAs(user,
            { bin + "/initdb", "-D", data, "-U", "snowtrot", "--auth=trust", "-E", "UTF8", "--no-sync",
                "--locale=C" })
        != 0) {
        failureText = "initdb failed";
        return false;
    }
    std::random_device random;
    // Gives 20000 to 39999. With no TCP address to listen on, the number only names the socket
    // file in this server's own folder.
    port = 20000 + int(random() % 20000);
    const std::string options = "-k " + dataFolder.string() + " -p " + std::to_string(port)
        + " -c listen_addresses='' -c fsync=" + (flushes ? "on" : "off") + " -c max_connections=40";
    // The -w makes pg_ctl wait until the server is up, so clients can connect as soon as this
    // returns.
    if (runAs(user,
            { bin + "/pg_ctl", "-D", data, "-l", dataFolder.file("server.log"), "-o", options, "-w", "-s",
                "start" })
        != 0) {
        failureText = "pg_ctl could not start the server";
        return false;
    }
    started = true;
    return true;
}

bool PostgresServer::stopServer()
{
    // Fast mode disconnects the clients but shuts down cleanly. The started flag stays set, since
    // startAgain() requires it.
    return started
        && runAs(serverUser(),
               { bin + "/pg_ctl", "-D", dataFolder.file("data"), "-m", "fast", "-w", "-s", "stop" })
        == 0;
}

bool PostgresServer::startAgain()
{
    // The same folder and port as in start(), so addresses handed out earlier still work after the
    // restart.
    const std::string options = "-k " + dataFolder.string() + " -p " + std::to_string(port)
        + " -c listen_addresses='' -c fsync=" + (flushes ? "on" : "off") + " -c max_connections=40";
    return started
        && runAs(serverUser(),
               { bin + "/pg_ctl", "-D", dataFolder.file("data"), "-l", dataFolder.file("server.log"), "-o",
                   options, "-w", "-s", "start" })
        == 0;
}

std::string PostgresServer::createDatabase()
{
    // Counting up before use names the databases db1, db2 and so on, so one server does not hand
    // out a name twice.
    const std::string name = "db" + std::to_string(++databases);
    std::string createdb = bin + "/createdb";
    if (::access(createdb.c_str(), X_OK) != 0) createdb = "/usr/bin/createdb";
    runAs(serverUser(),
        { createdb, "-h", dataFolder.string(), "-p", std::to_string(port), "-U", "snowtrot", name });
    // The part before the slash names no host. The host parameter is a folder path, which makes
    // libpq connect through the socket there.
    return "postgresql://snowtrot@/" + name + "?host=" + dataFolder.string()
        + "&port=" + std::to_string(port);
}

bool PostgresServer::execute(const std::string& url, const std::string& sql)
{
    std::string psql = bin + "/psql";
    if (::access(psql.c_str(), X_OK) != 0) psql = "/usr/bin/psql";
    // Only the exit status comes back; rows that psql prints end up on standard error through
    // runAs.
    return runAs(serverUser(), { psql, "-q", "-v", "ON_ERROR_STOP=1", "-d", url, "-c", sql }) == 0;
}

}
