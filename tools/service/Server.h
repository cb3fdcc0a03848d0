#pragma once

#include "Endpoint.h"
#include "HttpServer.h"
#include "Storage.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace service {

struct ServerConfig {
    std::string host = "127.0.0.1";
    /// 0 picks a free port.
    int port = 0;
    std::string secret;
    /// Empty: "http://HOST:PORT" once the port is known.
    std::string publicUrl;
    size_t maxBodyBytes = 8u << 20;
    /// Empty: accepted mails stay queued in the outbox table.
    std::string smtpUrl;
    std::string smtpFrom;
    HttpLimits limits;
    /// The endpoint's clock skew and share limits; the secret, the links and the outbox come
    /// from the fields above.
    EndpointConfig endpoint;
};

/// The reference web service over HTTP: the signed endpoint, the share pages, the redirects from
/// the store links and the stored pictures. Each request and refusal is one log line without
/// secrets, keys or addresses.
class Server {
public:
    Server(Storage& storage, ServerConfig config, std::function<void(std::string_view)> log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// Binds; the port actually bound, or -1.
    int bind();
    /// Serves until `stop`; blocks.
    void listen();
    void stop();
    const std::string& publicUrl() const { return serverConfig.publicUrl; }

private:
    struct Impl;
    std::unique_ptr<Impl> engine;
    ServerConfig serverConfig;
};

}
