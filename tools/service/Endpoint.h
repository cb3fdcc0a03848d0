#pragma once

#include "Storage.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace service {

struct EndpointConfig {
    /// The 32-character signing secret shared with the app.
    std::string secret;
    /// The address the links handed out start with, without a trailing slash.
    std::string publicUrl;
    /// Called after accepted mails were queued.
    std::function<void()> mailsQueued;
    /// Requests stamped further than this from the service's clock are refused (phones' clocks
    /// drift, so it is generous).
    int64_t maxClockSkewMillis = int64_t(7) * 24 * 3600 * 1000;
    /// Shares one make may send in an hour.
    int sharesPerHour = 5;
};

/// What the endpoint answers: an XML envelope, its HTTP status and a log note that carries no
/// secret, key or address.
struct Reply {
    int status = 200;
    std::string body;
    std::string logNote;
    /// Why the storage failed, for the log only; empty otherwise.
    std::string failure;
};

/// The signed endpoint without the HTTP around it: reads the multipart body, checks version,
/// signature and channel, and runs the one command. A refused request stores nothing.
class Endpoint {
public:
    Endpoint(Storage& storage, EndpointConfig config);

    Reply handle(std::string_view contentType, std::span<const uint8_t> body);

    /// The service's own address check, one address at a time.
    static bool isAcceptedAddress(std::string_view address);

    /// A request whose envelope passed: signed, this version and channel, one command.
    struct Checked;

private:
    Reply createActor(const Checked& request);
    Reply createMake(const Checked& request);
    Reply requestRender(const Checked& request);
    Reply share(const Checked& request);

    Storage& store;
    EndpointConfig endpointConfig;
};

}
