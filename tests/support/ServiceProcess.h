#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace support {

/// The reference web service started as its own program, as scripts/run starts it: a free port, a
/// fresh random secret and an empty data folder of its own; stopped and removed when this goes.
class ServiceProcess {
public:
    explicit ServiceProcess(std::vector<std::string> extraArguments = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    /// Starts the program and reads its first line; false (with the reason in `failure()`) when it
    /// did not announce its port (or, with --no-server, its workers) within a few seconds.
    bool start();
    void stop();
    /// Asks the program to stop (SIGTERM) and waits at most `seconds` for it to end; false, and the
    /// program killed, when it did not.
    bool stopWithin(double seconds);
    /// Ends the program at once (SIGKILL), as a crash or a pulled plug would; `start` runs it again
    /// on the same data.
    void kill();
    const std::string& failure() const { return failureText; }

    int port() const { return listenPort; }
    pid_t pid() const { return processId; }
    /// "127.0.0.1:PORT", the app's service host setting.
    std::string host() const { return "127.0.0.1:" + std::to_string(listenPort); }
    std::string url(const std::string& path) const { return "http://" + host() + path; }
    const std::string& secret() const { return sharedSecret; }
    /// Takes another service's secret (before `start`), as nodes behind one app share theirs.
    void useSecretOf(const ServiceProcess& other);
    const std::string& folder() const { return workFolder; }
    std::string dataFolder() const { return workFolder + "/data"; }
    /// Writes settings.json for the app (host, protocol, secret) into the folder.
    void writeAppSettings(const std::string& installFolder) const;

    /// The number of rows of a table of the service's database (read-only, beside the service).
    int rows(const std::string& table) const;
    /// The first column of each row of a query on the service's database.
    std::vector<std::string> query(const std::string& sql) const;
    /// Files in the blob folder.
    int blobCount() const;
    /// Everything the service logged so far.
    std::string log() const;

private:
    std::vector<std::string> commandLine;
    std::string workFolder;
    std::string sharedSecret;
    std::string failureText;
    pid_t processId = -1;
    int listenPort = -1;
};

}
