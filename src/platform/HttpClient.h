#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

enum class HttpMethod { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Post;
    /// An "http" or "https" address; any other scheme ends in the security-error notice.
    std::string url;
    std::vector<HttpHeader> headers;
    /// Sent unchanged with POST; ignored with GET.
    std::vector<uint8_t> body;
};

/// What the owner of one request hears, on the UI thread and never inside `send`. Every request
/// ends in exactly one of complete, ioError or securityError; status, when the server answered,
/// comes just before it. A status outside 200-299 is still a completed exchange: the owner reads
/// the status and the body and decides.
struct HttpHandlers {
    std::function<void(int status)> status;
    std::function<void(std::vector<uint8_t> body)> complete;
    /// No answer: refused or dropped connection, timeout, unknown host, a request that could not start.
    std::function<void(const std::string& reason)> ioError;
    /// A scheme other than http or https, or a secure connection that failed verification.
    std::function<void(const std::string& reason)> securityError;
};

using HttpRequestId = uint64_t;
constexpr HttpRequestId NO_HTTP_REQUEST = 0;

/// Non-blocking HTTP: requests are sent at once and their answers delivered later from `pump`.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    /// Starts a request and returns its id. A request that cannot start is reported through its
    /// ioError handler on a later pump, never dropped.
    virtual HttpRequestId send(HttpRequest request, HttpHandlers handlers) = 0;
    /// Drops a request; none of its handlers is called afterwards. Unknown ids are ignored.
    virtual void cancel(HttpRequestId id) = 0;
    /// Moves the transfers on and delivers finished ones. Called once per frame on the UI thread.
    virtual void pump() = 0;
    /// Requests started and not yet delivered or cancelled.
    virtual size_t activeCount() const = 0;
};

}
