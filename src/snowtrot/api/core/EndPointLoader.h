#pragma once

#include "EndPointProtocol.h"

#include <cstdint>
#include <memory>
#include <platform/HttpClient.h>
#include <platform/Json.h>
#include <scene/EventDispatcher.h>
#include <set>
#include <string>
#include <vector>

namespace snowtrot {

/// Builds, signs and sends one request to the service endpoint, and is the loader its owner
/// listens on: "complete" (the answer's bytes), "httpStatus", "ioError" and "securityError".
/// Every request ends in exactly one of complete, ioError and securityError.
class EndPointLoader : public scene::EventDispatcher {
public:
    static constexpr int VERSION_NUMBER = protocol::VERSION_NUMBER;

    static constexpr const char* COMPLETE = "complete";
    static constexpr const char* HTTP_STATUS = "httpStatus";
    static constexpr const char* IO_ERROR = "ioError";
    static constexpr const char* SECURITY_ERROR = "securityError";

    /// The payload of every notice.
    struct Notice {
        /// The number `savePartViaEndPoint` returned for the request this notice is about.
        uint64_t request = 0;
        int status = 0;
        std::vector<uint8_t> bytes {};
        std::string reason {};
    };

    explicit EndPointLoader(bool forceSSL = false);
    ~EndPointLoader() override;
    EndPointLoader(const EndPointLoader&) = delete;
    EndPointLoader& operator=(const EndPointLoader&) = delete;

    /// The shared signing secret from the settings; never sent, only mixed into the signature.
    static std::string SECRET_KEY();

    /// Sends the command (its channel forced to "holidays") with the file parts; returns the
    /// request's number at once. A request that cannot be built (no valid secret or host in the
    /// settings) ends in "ioError" on a later frame, never inside this call.
    uint64_t savePartViaEndPoint(nlohmann::json command, const std::vector<protocol::FilePart>& parts = {});
    /// The number of a request whose parts are still being made; it is then sent with
    /// `sendReserved`, or ends with `failReserved` ("ioError" on a later frame).
    uint64_t reserveRequest() { return ++sentRequest; }
    void sendReserved(uint64_t number, nlohmann::json command, const std::vector<protocol::FilePart>& parts);
    void failReserved(uint64_t number, const std::string& reason);

    /// The bytes of the last completed answer.
    const std::vector<uint8_t>& data() const { return answerBytes; }
    bool forceSSL() const { return useSSL; }

private:
    void deliver(const std::string& type, Notice notice);

    bool useSSL;
    uint64_t sentRequest = 0;
    std::vector<uint8_t> answerBytes;
    /// Requests in flight on the HTTP client, cancelled when the loader goes.
    std::set<platform::HttpRequestId> inFlight;
    std::shared_ptr<EndPointLoader*> selfHandle;
};

}
