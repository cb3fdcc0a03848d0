/*
 * Real HTTP requests go from the client to a server on loopback, and the tests check what the
 * request's owner hears and what the server received. Sending only starts a request; notices
 * arrive later, while the test pumps the client, and a request that is not cancelled ends in
 * exactly one of completion, an I/O error or a security error. The fixture's routes echo a post,
 * answer with an error status, stall or send a large body. What the echo route records is shared
 * with the test under a mutex.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <platform/desktop/CurlHttpClient.h>
#include <string>
#include <support/LoopbackServer.h>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// What one request's owner heard, in order.
struct Heard {
    std::vector<std::string> notices;
    std::optional<int> status;
    std::vector<uint8_t> body;
    std::string reason;
    bool finished = false;

    // The handlers write into this object through its address, so it must stay in place and alive
    // while the request can still call them. The status notice does not set finished, because a
    // body or an error is still to come.
    HttpHandlers handlers()
    {
        return {
            [this](int code) {
                notices.push_back("status");
                status = code;
            },
            [this](std::vector<uint8_t> bytes) {
                notices.push_back("complete");
                body = std::move(bytes);
                finished = true;
            },
            [this](const std::string& why) {
                notices.push_back("ioError");
                reason = why;
                finished = true;
            },
            [this](const std::string& why) {
                notices.push_back("securityError");
                reason = why;
                finished = true;
            },
        };
    }
    std::string bodyText() const { return { body.begin(), body.end() }; }
};

// Pumps as the frame loop does until the request ends or the bound passes.
bool pumpUntil(CurlHttpClient& client, const Heard& heard, std::chrono::milliseconds bound = 5s)
{
    // The bound keeps a request that never ends from hanging the test run; the caller then sees
    // false.
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!heard.finished && std::chrono::steady_clock::now() < deadline) {
        client.pump();
        // Checked again because the pump itself may have ended the request, and waiting then would
        // only waste up to 20 ms.
        if (!heard.finished) client.waitForActivity(20ms);
    }
    return heard.finished;
}

class CurlHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.http().Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // The server handles requests while the test's own thread pumps the client, so
                // these fields are written under the lock. The inner block releases it before the
                // answer is built.
                std::lock_guard lock(mutex);
                receivedBody = request.body;
                receivedSignature = request.get_header_value("X-Signature");
                receivedContentType = request.get_header_value("Content-Type");
                receivedMethod = request.method;
            }
            response.status = 200;
            response.set_content("pong:" + std::to_string(request.body.size()), "text/plain");
        });
        server.http().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("<error/>", "text/xml");
        });
        server.http().Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            // Holds the answer back at the gate, so that the client's own time limit is what ends
            // the request.
            server.waitAtGate();
            response.set_content("too late", "text/plain");
        });
        server.http().Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(4096, 'x'), "text/plain");
        });
        // The routes are registered before the server starts, so no request can arrive ahead of
        // its handler.
        ASSERT_TRUE(server.start());
    }

    HttpRequest post(const std::string& path, std::vector<uint8_t> body, std::vector<HttpHeader> headers = {})
    {
        return { HttpMethod::Post, server.url(path), std::move(headers), std::move(body) };
    }
    HttpRequest get(const std::string& url) { return { HttpMethod::Get, url, {}, {} }; }

    support::LoopbackServer server;
    std::mutex mutex;
    std::string receivedBody;
    std::string receivedSignature;
    std::string receivedContentType;
    std::string receivedMethod;
};

TEST_F(CurlHttpClientTest, PostDeliversHeadersAndBodyBytesExactlyAndAnswersWithStatusThenBody)
{
    std::vector<uint8_t> body;
    for (int i = 0; i < 3000; ++i)
        body.push_back(static_cast<uint8_t>(i * 7)); // every byte value, zeros and CR LF among them
    CurlHttpClient client;
    Heard heard;
    client.send(
        post("/echo", body, { { "Content-Type", "application/octet-stream" }, { "X-Signature", "0f3a" } }),
        heard.handlers());
    EXPECT_TRUE(heard.notices.empty()) << "nothing may be heard inside send";

    ASSERT_TRUE(pumpUntil(client, heard));
    EXPECT_EQ(heard.notices, (std::vector<std::string> { "status", "complete" }));
    EXPECT_EQ(heard.status, 200);
    EXPECT_EQ(heard.bodyText(), "pong:3000");
    // Held to the end of the test while the recorded request is read.
    std::lock_guard lock(mutex);
    EXPECT_EQ(receivedMethod, "POST");
    EXPECT_EQ(receivedBody.size(), body.size());
    // Compared as one boolean, so a mismatch prints the short message instead of 3000 raw bytes.
    EXPECT_TRUE(receivedBody == std::string(body.begin(), body.end())) << "body bytes changed on the way";
    EXPECT_EQ(receivedSignature, "0f3a");
    EXPECT_EQ(receivedContentType, "application/octet-stream");
    EXPECT_EQ(client.activeCount(), 0u);
}

TEST_F(CurlHttpClientTest, AnErrorStatusStillCompletesWithTheBodySoTheOwnerCanRead)
{
    CurlHttpClient client;
    Heard heard;
    client.send(get(server.url("/broken")), heard.handlers());
    ASSERT_TRUE(pumpUntil(client, heard));
    // An HTTP error status is an answer, not a failure: the transfer worked, so the owner gets the
    // code and body and no error notice.
    EXPECT_EQ(heard.notices, (std::vector<std::string> { "status", "complete" }));
    EXPECT_EQ(heard.status, 500);
    EXPECT_EQ(heard.bodyText(), "<error/>");
}

TEST_F(CurlHttpClientTest, FailuresEndInTheRightNoticeAndNeverInCompletion)
{
    // Supplies a port on which nothing answers, so the connection is refused at once and the case
    // does not rely on a timeout.
    support::ClosedLoopbackPort closed;
    ASSERT_GT(closed.port(), 0);
    struct Case {
        const char* name;
        HttpRequest request;
        HttpClientOptions options;
        const char* notice;
    };
    HttpClientOptions quick;
    // Well below the 5 s bound of pumpUntil, so the client's timeout fires before the test gives
    // up.
    quick.totalTimeout = 1s;
    HttpClientOptions small;
    // The large answer is 4096 bytes, so it passes this limit and fails.
    small.maxResponseBytes = 1000;
    std::string closedUrl = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
    Case cases[] = {
        { "stalled server", get(server.url("/stall")), quick, "ioError" },
        { "refused connection", get(closedUrl), {}, "ioError" },
        { "answer over the size limit", get(server.url("/big")), small, "ioError" },
        { "file address", get("file:///etc/passwd"), {}, "securityError" },
        { "other scheme", get("ftp://127.0.0.1/"), {}, "securityError" },
        { "header with a line break", post("/echo", {}, { { "X-Note", "a\r\nX-Injected: yes" } }), {},
            "ioError" },
    };
    // Not const, because each request is moved into send.
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        CurlHttpClient client(test.options);
        Heard heard;
        client.send(std::move(test.request), heard.handlers());
        EXPECT_TRUE(heard.notices.empty()) << "nothing may be heard inside send";
        ASSERT_TRUE(pumpUntil(client, heard));
        ASSERT_FALSE(heard.notices.empty());
        // Only the last notice is compared, since a status may be heard before the body fails, as
        // with an answer that proves too large.
        EXPECT_EQ(heard.notices.back(), test.notice);
        EXPECT_EQ(std::count(heard.notices.begin(), heard.notices.end(), "complete"), 0);
        EXPECT_FALSE(heard.reason.empty());
        EXPECT_EQ(client.activeCount(), 0u);
    }
    std::lock_guard lock(mutex);
    EXPECT_TRUE(receivedBody.empty()) << "the request with a broken header must not be sent";
}

TEST_F(CurlHttpClientTest, CancelledRequestsAreNeverHeardFromWhileOthersProceed)
{
    CurlHttpClient client;
    Heard cancelled, kept, refusedThenCancelled;
    HttpRequestId first = client.send(post("/echo", { 'a' }), cancelled.handlers());
    client.send(post("/echo", { 'b', 'c' }), kept.handlers());
    // A refused address still gets an id and reports its error later, from a pump. That leaves
    // time to cancel it, and the error must then never be heard.
    HttpRequestId refused = client.send(get("file:///etc/passwd"), refusedThenCancelled.handlers());
    EXPECT_NE(first, refused);
    client.cancel(first);
    client.cancel(refused);
    client.cancel(12345); // unknown: ignored
    ASSERT_TRUE(pumpUntil(client, kept));
    // The kept request has ended, so these extra pumps give a late notice from a cancelled one the
    // chance to show itself.
    for (int i = 0; i < 5; ++i)
        client.pump();
    EXPECT_EQ(kept.bodyText(), "pong:2");
    EXPECT_TRUE(cancelled.notices.empty());
    EXPECT_TRUE(refusedThenCancelled.notices.empty());
}

TEST_F(CurlHttpClientTest, AHandlerMaySendTheNextRequest)
{
    CurlHttpClient client;
    Heard second;
    Heard first;
    HttpHandlers handlers = first.handlers();
    // Copied before the member is replaced, so that the new handler can call the original.
    auto complete = handlers.complete;
    handlers.complete = [&](std::vector<uint8_t> body) {
        // The first request is recorded as finished before the next one is sent. The second send
        // happens inside a pump, so the client must accept a new request while it is delivering
        // notices.
        complete(std::move(body));
        client.send(post("/echo", { 1, 2, 3 }), second.handlers());
    };
    client.send(post("/echo", {}), std::move(handlers));
    // Waits for the first request alone. The second is already under way by then, and the next
    // call pumps it to its end.
    ASSERT_TRUE(pumpUntil(client, first));
    ASSERT_TRUE(pumpUntil(client, second));
    EXPECT_EQ(first.bodyText(), "pong:0");
    EXPECT_EQ(second.bodyText(), "pong:3");
}

}
