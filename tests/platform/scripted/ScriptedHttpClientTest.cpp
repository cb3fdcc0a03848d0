/*
 * Drives the scripted HTTP client without a network: a test sends requests, settles them by id or
 * through a responder, and then pumps the client so that the handlers run. ScriptedHeard turns the
 * callbacks into an ordered list of strings, which lets one comparison check both what arrived and
 * in which order. The ids returned by send tie the steps together, since answering, cancelling and
 * looking up a request go by id. An answer given before a pump is held until that pump, and the
 * cases on cancelling depend on this gap.
 */
#include <gtest/gtest.h>
#include <platform/scripted/ScriptedHttpClient.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Recorder for one request. Its handlers capture this, so the recorder must stay in place and
// outlive any pump that can still call them; each test therefore keeps it as a local beside the
// client.
struct ScriptedHeard {
    std::vector<std::string> notices;
    std::string body;

    HttpHandlers handlers()
    {
        return {
            [this](int code) { notices.push_back("status " + std::to_string(code)); },
            [this](std::vector<uint8_t> bytes) {
                // The status callback adds its own entry first, so a good answer leaves two
                // notices, for example "status 200" and then "complete".
                notices.push_back("complete");
                body.assign(bytes.begin(), bytes.end());
            },
            [this](const std::string& why) { notices.push_back("ioError " + why); },
            [this](const std::string& why) { notices.push_back("securityError " + why); },
        };
    }
};

// The body is copied byte by byte through its iterators, so zero bytes inside it reach the request
// unchanged.
HttpRequest post(std::string url, std::string body, std::vector<HttpHeader> headers = {})
{
    return { HttpMethod::Post, std::move(url), std::move(headers), { body.begin(), body.end() } };
}

TEST(ScriptedHttpClientTest, RecordsEveryRequestAsSent)
{
    ScriptedHttpClient client;
    // The explicit length of 5 keeps the zero byte and what follows; built from the literal alone,
    // the string would end after "a".
    std::string body("a\0b\r\n", 5);
    ScriptedHeard heard;
    HttpRequestId id = client.send(
        post("http://service.test/api/endpoint", body, { { "Content-Type", "x/y" } }), heard.handlers());
    client.send({ HttpMethod::Get, "http://images.test/1.jpg", {}, {} }, heard.handlers());

    ASSERT_EQ(client.requests().size(), 2u);
    const auto& first = *client.find(id);
    EXPECT_EQ(first.request.method, HttpMethod::Post);
    EXPECT_EQ(first.request.url, "http://service.test/api/endpoint");
    EXPECT_EQ(first.bodyText(), body);
    // The header was sent as "Content-Type", so this lookup in lower case shows that names match
    // whatever their case.
    EXPECT_EQ(first.header("content-type"), "x/y");
    EXPECT_EQ(first.header("Accept"), std::nullopt);
    EXPECT_EQ(client.last().request.method, HttpMethod::Get);
    EXPECT_EQ(client.pending().size(), 2u);
    EXPECT_EQ(client.activeCount(), 2u);
}

TEST(ScriptedHttpClientTest, AnswersReachTheOwnerOnTheNextPumpOnly)
{
    ScriptedHttpClient client;
    ScriptedHeard ok, broken, insecure, cancelled;
    HttpRequestId a = client.send(post("http://s/1", ""), ok.handlers());
    HttpRequestId b = client.send(post("http://s/2", ""), broken.handlers());
    HttpRequestId c = client.send(post("http://s/3", ""), insecure.handlers());
    HttpRequestId d = client.send(post("http://s/4", ""), cancelled.handlers());

    EXPECT_TRUE(client.respond(a, 200, "<ok/>"));
    EXPECT_TRUE(client.failIo(b, "timed out"));
    EXPECT_TRUE(client.failSecurity(c, "bad certificate"));
    // The answer is accepted first and the request cancelled after it, so the cancel has to drop
    // an answer that is already waiting for the pump.
    EXPECT_TRUE(client.respond(d, 200, "never"));
    client.cancel(d);
    EXPECT_TRUE(ok.notices.empty()) << "answers wait for the pump";

    client.pump();
    EXPECT_EQ(ok.notices, (std::vector<std::string> { "status 200", "complete" }));
    EXPECT_EQ(ok.body, "<ok/>");
    EXPECT_EQ(broken.notices, (std::vector<std::string> { "ioError timed out" }));
    EXPECT_EQ(insecure.notices, (std::vector<std::string> { "securityError bad certificate" }));
    EXPECT_TRUE(cancelled.notices.empty());
    EXPECT_EQ(client.activeCount(), 0u);

    // A request is answered once; unknown ids are refused.
    EXPECT_FALSE(client.respond(a, 200, "again"));
    // Request d never delivered anything, yet its cancel used it up just as delivery used up a.
    EXPECT_FALSE(client.respond(d, 200, "after cancel"));
    EXPECT_FALSE(client.respond(99, 200, "unknown"));
    client.pump();
    EXPECT_EQ(ok.notices.size(), 2u);
}

TEST(ScriptedHttpClientTest, AResponderAnswersLaterRequestsAsTheyAreSent)
{
    ScriptedHttpClient client;
    // The responder settles each request by the end of its URL, and returning nullopt leaves the
    // request pending for the test to answer by hand. It has to be set before the sends it should
    // answer.
    client.setResponder([](const HttpRequest& request) -> std::optional<ScriptedHttpClient::Answer> {
        if (request.url.ends_with("/down"))
            return ScriptedHttpClient::Answer { ScriptedHttpClient::Answer::Kind::IoError, 0, {}, "down" };
        if (request.url.ends_with("/wait")) return std::nullopt;
        return ScriptedHttpClient::Answer { ScriptedHttpClient::Answer::Kind::Complete, 201, { 'o', 'k' },
            {} };
    });
    ScriptedHeard fine, down, waiting;
    client.send(post("http://s/fine", ""), fine.handlers());
    client.send(post("http://s/down", ""), down.handlers());
    HttpRequestId waitId = client.send(post("http://s/wait", ""), waiting.handlers());
    client.pump();
    // Nobody called respond here: the 201 and the two body bytes come from the responder's Answer.
    EXPECT_EQ(fine.notices, (std::vector<std::string> { "status 201", "complete" }));
    EXPECT_EQ(down.notices, (std::vector<std::string> { "ioError down" }));
    EXPECT_TRUE(waiting.notices.empty());
    EXPECT_EQ(client.pending(), (std::vector<HttpRequestId> { waitId }));
}

TEST(ScriptedHttpClientTest, AHandlerCancellingALaterAnswerSilencesIt)
{
    ScriptedHttpClient client;
    ScriptedHeard second;
    // The first handler captures this variable by reference because the second id does not exist
    // yet when the handler is written. It is filled in before the pump, so the handler cancels the
    // real id.
    HttpRequestId secondId = 0;
    HttpHandlers first;
    first.complete = [&](std::vector<uint8_t>) { client.cancel(secondId); };
    HttpRequestId firstId = client.send(post("http://s/1", ""), first);
    secondId = client.send(post("http://s/2", ""), second.handlers());
    client.respond(firstId, 200, "");
    // Both answers are waiting when the pump starts, so the first handler runs while the second
    // answer is already due in the same pump.
    client.respond(secondId, 200, "");
    client.pump();
    EXPECT_TRUE(second.notices.empty());
}

}
