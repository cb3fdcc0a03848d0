#pragma once

#include <string>
#include <support/TempDirectory.h>

namespace support {

/// A throwaway PostgreSQL server in a temporary folder, listening only on a socket there; stopped
/// and removed when this goes. Run as root, the server runs as the "postgres" user, as it must.
class PostgresServer {
public:
    /// With `flushes`, the server flushes its log to the disk at each commit as a real one does
    /// (for measures); without, it skips the flushes that tests do not need.
    explicit PostgresServer(bool flushes = false);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    /// Makes the cluster and starts it; false with the reason in `failure()`.
    bool start();
    /// False when initdb and pg_ctl are not installed: the caller skips, saying so.
    static bool available();
    const std::string& failure() const { return failureText; }
    /// Stops the running server (a restart's first half; clients' connections break) and starts it
    /// again on the same data and port.
    bool stopServer();
    bool startAgain();
    /// A fresh empty database on the server, as a postgresql:// address.
    std::string createDatabase();
    /// Runs SQL on a database of this server (an address from `createDatabase`); false when it
    /// failed.
    bool execute(const std::string& url, const std::string& sql);

private:
    TempDirectory dataFolder { "snowtrot-pg" };
    std::string bin;
    std::string failureText;
    bool flushes;
    bool started = false;
    int port = 0;
    int databases = 0;
};

}
