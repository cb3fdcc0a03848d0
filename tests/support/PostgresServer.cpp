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
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
            if (::access((entry.path() / "bin/pg_ctl").c_str(), X_OK) == 0)
                found.push_back(entry.path() / "bin");
        }
        if (!found.empty()) {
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
                if (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0) ::_exit(126);
            }
            support::execProgram(std::move(arguments));
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) < 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const passwd* serverUser() { return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr; }

}

PostgresServer::PostgresServer(bool flushing)
    : m_bin(binaryFolder())
    , flushes(flushing)
{
}

PostgresServer::~PostgresServer()
{
    if (m_started)
        runAs(serverUser(),
            { m_bin + "/pg_ctl", "-D", m_folder.file("data"), "-m", "immediate", "-s", "stop" });
}

bool PostgresServer::available() { return !binaryFolder().empty(); }

bool PostgresServer::start()
{
    if (m_bin.empty()) {
        m_failure = "initdb and pg_ctl are not installed";
        return false;
    }
    const passwd* user = serverUser();
    if (::geteuid() == 0 && !user) {
        m_failure = "running as root, and there is no postgres user to run the server as";
        return false;
    }
    if (user && ::chown(m_folder.string().c_str(), user->pw_uid, user->pw_gid) != 0) {
        m_failure = "cannot hand the folder to the postgres user";
        return false;
    }
    const std::string data = m_folder.file("data");
    if (runAs(user,
            { m_bin + "/initdb", "-D", data, "-U", "snowtrot", "--auth=trust", "-E", "UTF8", "--no-sync",
                "--locale=C" })
        != 0) {
        m_failure = "initdb failed";
        return false;
    }
    std::random_device random;
    m_port = 20000 + int(random() % 20000);
    const std::string options = "-k " + m_folder.string() + " -p " + std::to_string(m_port)
        + " -c listen_addresses='' -c fsync=" + (flushes ? "on" : "off") + " -c max_connections=40";
    if (runAs(user,
            { m_bin + "/pg_ctl", "-D", data, "-l", m_folder.file("server.log"), "-o", options, "-w", "-s",
                "start" })
        != 0) {
        m_failure = "pg_ctl could not start the server";
        return false;
    }
    m_started = true;
    return true;
}

bool PostgresServer::stopServer()
{
    return m_started
        && runAs(serverUser(),
               { m_bin + "/pg_ctl", "-D", m_folder.file("data"), "-m", "fast", "-w", "-s", "stop" })
        == 0;
}

bool PostgresServer::startAgain()
{
    const std::string options = "-k " + m_folder.string() + " -p " + std::to_string(m_port)
        + " -c listen_addresses='' -c fsync=" + (flushes ? "on" : "off") + " -c max_connections=40";
    return m_started
        && runAs(serverUser(),
               { m_bin + "/pg_ctl", "-D", m_folder.file("data"), "-l", m_folder.file("server.log"), "-o",
                   options, "-w", "-s", "start" })
        == 0;
}

std::string PostgresServer::createDatabase()
{
    const std::string name = "db" + std::to_string(++databases);
    std::string createdb = m_bin + "/createdb";
    if (::access(createdb.c_str(), X_OK) != 0) createdb = "/usr/bin/createdb";
    runAs(serverUser(),
        { createdb, "-h", m_folder.string(), "-p", std::to_string(m_port), "-U", "snowtrot", name });
    return "postgresql://snowtrot@/" + name + "?host=" + m_folder.string()
        + "&port=" + std::to_string(m_port);
}

bool PostgresServer::execute(const std::string& url, const std::string& sql)
{
    std::string psql = m_bin + "/psql";
    if (::access(psql.c_str(), X_OK) != 0) psql = "/usr/bin/psql";
    return runAs(serverUser(), { psql, "-q", "-v", "ON_ERROR_STOP=1", "-d", url, "-c", sql }) == 0;
}

}
