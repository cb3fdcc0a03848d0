#pragma once

#include <string>
#include <support/TempDirectory.h>
#include <sys/types.h>
#include <vector>

namespace support {

/// A throwaway single-replica object store with an S3 front door in a temporary folder: a proxy,
/// account, container and object server and a memcached, each on a free loopback port, with one
/// user whose S3 key is made up for this run. Stopped and removed when this goes.
class SwiftServer {
public:
    SwiftServer();
    ~SwiftServer();
    SwiftServer(const SwiftServer&) = delete;
    SwiftServer& operator=(const SwiftServer&) = delete;

    /// Builds the rings, starts the servers and waits until the store takes a request; false with
    /// the reason in `failure()`.
    bool start();
    /// Why the store cannot run here (a program missing), or empty: the caller skips, saying so.
    static std::string missing();
    const std::string& failure() const { return failureText; }

    /// "http://127.0.0.1:PORT", the S3 endpoint.
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(proxyPort); }
    const std::string& accessKey() const { return keyId; }
    const std::string& secretKey() const { return keySecret; }
    /// Writes an object store settings file for the service (owner-only) and returns its path.
    std::string writeSettings(const std::string& publicEndpoint = {}) const;
    /// The servers' logs, for a failing test's message.
    std::string log() const;

private:
    void stop();

    TempDirectory dataFolder { "snowtrot-swift" };
    std::vector<pid_t> children;
    std::string failureText;
    std::string keyId = "snowtrot:tester";
    std::string keySecret;
    int proxyPort = 0;
};

}
