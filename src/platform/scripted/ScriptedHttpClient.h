#pragma once

#include <functional>
#include <optional>
#include <platform/HttpClient.h>
#include <string>
#include <vector>

namespace platform {

/// HTTP for tests: records every request; the test answers each one, and the answer reaches the
/// app on the next `pump`, as a network answer would.
class ScriptedHttpClient : public HttpClient {
public:
    struct Answer {
        enum class Kind { Complete, IoError, SecurityError } kind = Kind::Complete;
        int status = 200; // Complete only
        std::vector<uint8_t> body;
        std::string reason; // errors only
    };
    struct Recorded {
        HttpRequestId id = NO_HTTP_REQUEST;
        HttpRequest request;
        enum class State { Pending, Answered, Delivered, Cancelled } state = State::Pending;
        std::string bodyText() const { return { request.body.begin(), request.body.end() }; }
        /// The value of the first header of that name (case-insensitive), if any.
        std::optional<std::string> header(const std::string& name) const;
    };

    HttpRequestId send(HttpRequest request, HttpHandlers handlers) override;
    void cancel(HttpRequestId id) override;
    void pump() override;
    size_t activeCount() const override;

    /// Every request in the order sent, answered or not.
    const std::vector<Recorded>& requests() const { return recordedRequests; }
    const Recorded* find(HttpRequestId id) const;
    /// The requests still waiting for an answer, oldest first.
    std::vector<HttpRequestId> pending() const;
    /// The newest request; asserts that there is one.
    const Recorded& last() const;

    /// Answers a pending request; false when it is not pending (unknown, answered or cancelled).
    bool answer(HttpRequestId id, Answer answer);
    bool respond(HttpRequestId id, int status, const std::string& body);
    bool failIo(HttpRequestId id, const std::string& reason = "connection refused");
    bool failSecurity(HttpRequestId id, const std::string& reason = "certificate rejected");
    /// Answers later requests as they are sent, when the function gives an answer (for runs that
    /// stand in for a whole service); none leaves them pending.
    void setResponder(std::function<std::optional<Answer>(const HttpRequest&)> responder);

private:
    struct Entry {
        HttpHandlers handlers;
        std::optional<Answer> answer;
    };
    std::vector<Recorded> recordedRequests;
    std::vector<Entry> entries; // parallel to recordedRequests
    std::function<std::optional<Answer>(const HttpRequest&)> answerFor;
    Recorded* findMutable(HttpRequestId id);
};

}
