// The reference service refuses what it must and then stores nothing.
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <platform/Codecs.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <support/ServiceProcess.h>

namespace protocol = snowtrot::protocol;
using nlohmann::json;

namespace {

// Handed to the service as its --max-body. The ordinary requests have to stay below it, while the
// case that must exceed it adds a file of CAP bytes, which is too much whatever the rest weighs.
constexpr size_t CAP = 200'000;

struct Request {
    std::string contentType;
    std::string body;
};

// The default size is the one the service accepts; 300 x 600 serves as the wrong one below.
// Returns no bytes if the encoding fails.
std::vector<uint8_t> headPng(int width = 400, int height = 600)
{
    platform::Bitmap head(width, height, 0x00000000);
    head.fillRect({ 100, 100, 200, 400 }, 0xffcc8866);
    auto png = platform::encodePng(head);
    return png ? *png : std::vector<uint8_t> {};
}

// The default channel is the one the service takes, as the whole request at the end of the first
// test shows.
json actorCommand(const std::string& channel = "holidays")
{
    auto command = protocol::actorCreateCommand(protocol::nowMilliseconds(), "202", "467", "178");
    command["channel"] = channel;
    return command;
}

/// A request as the app writes it; `afterSigning` changes the parts once the signature is made.
Request build(const json& command, std::vector<protocol::FilePart> parts, const std::string& secret,
    const std::function<void(std::vector<protocol::FilePart>&)>& afterSigning = {})
{
    // Dumped once, so that the signature and the body carry the same text byte for byte.
    const std::string text = command.dump();
    const std::string sig = protocol::signature(secret, text, parts);
    // Works on this function's own copy of the parts, between signing and writing: the body then
    // holds parts that the signature does not cover.
    if (afterSigning) afterSigning(parts);
    const std::string boundary = protocol::drawBoundary();
    auto body = protocol::writeBody(boundary, sig, text, parts);
    return { protocol::contentType(boundary), std::string(body.begin(), body.end()) };
}

// The default argument is evaluated at each call, so each caller gets a fresh image it may move
// from or alter.
std::vector<protocol::FilePart> master(std::vector<uint8_t> png = headPng())
{
    return { { "master", "master.png", "image/png", std::move(png) } };
}

class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.failure();
        // Made after start(), when the service has a port to report.
        client = std::make_unique<httplib::Client>("127.0.0.1", service.port());
    }

    httplib::Result post(const Request& request)
    {
        return client->Post("/api/endpoint", request.body, request.contentType.c_str());
    }
    void expectNothingStored()
    {
        // Looks past the answer into the service's tables and its blobs: a refusal that left a row
        // or a file behind would show here even with the right status.
        for (const char* table : { "actors", "makes", "castings", "render_jobs", "outbox" })
            EXPECT_EQ(service.rows(table), 0) << table;
        EXPECT_EQ(service.blobCount(), 0);
    }

    support::ServiceProcess service { { "--max-body", std::to_string(CAP) } };
    std::unique_ptr<httplib::Client> client;
};

}

TEST_F(EndpointTest, RefusesAndStoresNothing)
{
    const std::string secret = service.secret();
    std::string otherSecret = secret;
    // Changes a single character and keeps the length, and the choice between 'a' and 'b' ensures
    // that the result differs from the real secret.
    otherSecret[5] = otherSecret[5] == 'a' ? 'b' : 'a';
    auto withFile = [](protocol::FilePart file) {
        auto parts = master();
        parts.push_back(std::move(file));
        return parts;
    };
    // A complete make, except that its actor, 32 times 'a', was never stored.
    auto make = protocol::envelope(protocol::nowMilliseconds());
    make["commands"].push_back({ { "type", "make" }, { "action", "create" }, { "finalize", true },
        { "body",
            { { "template_id", "204904" }, { "category_id", 268 },
                { "castings", { { { "role_id", "5112" }, { "actor_id", std::string(32, 'a') } } } },
                { "assets",
                    { { "make_thumbnail",
                        { { "type", "asset" }, { "upload_name", "thumbnail" } } } } } } } });
    platform::Bitmap thumbnail(460, 345, 0xff336699);
    const auto jpeg = *platform::encodeJpeg(thumbnail, 90);
    auto wrongRole = make;
    // The actor is still unknown in this copy, so expecting "bad_castings" also fixes the order of
    // the checks: the role is judged before the actor is looked up.
    wrongRole["commands"][0]["body"]["castings"][0]["role_id"] = "5113";
    auto render = protocol::envelope(protocol::nowMilliseconds());
    render["commands"].push_back({ { "type", "make" }, { "action", "render" },
        { "body", { { "external_make_key", std::string(32, 'b') } } } });
    auto share = protocol::envelope(protocol::nowMilliseconds());
    share["commands"].push_back({ { "type", "make" }, { "action", "share" }, { "subscribe", true },
        { "make_key", std::string(32, 'c') }, { "sender_email", "elf@north.test" },
        { "recipients", "santa@pole.test" } });
    auto twoCommands = actorCommand();
    // The same valid command twice, so their number is the one thing wrong with it.
    twoCommands["commands"].push_back(twoCommands["commands"][0]);

    struct Case {
        const char* name;
        Request request;
        int status;
        const char* code;
    };
    // Each request is a valid one with one thing changed, so that the code in the answer points to
    // the check that caught it. The requests are built here, before the first is sent.
    const Case cases[] = {
        { "signed with another secret", build(actorCommand(), master(), otherSecret), 403, "bad_signature" },
        { "a tampered file part",
            build(actorCommand(), master(), secret, [](auto& parts) { parts[0].byteArray[40] ^= 1; }), 403,
            "bad_signature" },
        { "a file added after signing",
            build(actorCommand(), master(), secret,
                [](auto& parts) {
                    parts.push_back({ "extra", "x.png", "image/png", { 1, 2, 3 } });
                }),
            403, "bad_signature" },
        { "another channel", build(actorCommand("christmas"), master(), secret), 403, "wrong_channel" },
        { "no channel",
            build(
                [] {
                    // Erased from a copy before build() signs it, so the signature is right and
                    // the missing channel is what gets refused.
                    auto c = actorCommand();
                    c.erase("channel");
                    return c;
                }(),
                master(), secret),
            403, "wrong_channel" },
        { "a body over the cap",
            build(actorCommand(),
                withFile({ "padding", "p.bin", "application/octet-stream", std::vector<uint8_t>(CAP, 7) }),
                secret),
            413, "too_large" },
        { "not multipart", { "application/json", actorCommand().dump() }, 400, "malformed_request" },
        { "no boundary", { "multipart/form-data", build(actorCommand(), master(), secret).body }, 400,
            "malformed_request" },
        { "another boundary",
            { "multipart/form-data; boundary=abc", build(actorCommand(), master(), secret).body }, 400,
            "malformed_request" },
        { "version 2",
            [&] {
                auto built = build(actorCommand(), master(), secret);
                auto at = built.body.find("name=\"v\"\r\n\r\n1");
                // The text searched for has 8 characters of name="v" and 4 of line ends before the
                // digit, so the '1' is at offset 12.
                built.body[at + 12] = '2';
                return built;
            }(),
            400, "unsupported_version" },
        { "no signature field",
            [&] {
                auto built = build(actorCommand(), master(), secret);
                auto at = built.body.find("name=\"sig\"");
                // Both names are 10 characters long, so the rest of the body stays where it was
                // and only the field's name is wrong.
                built.body.replace(at, 10, "name=\"sog\"");
                return built;
            }(),
            400, "malformed_request" },
        { "two commands", build(twoCommands, master(), secret), 400, "bad_command" },
        { "a master of the wrong size", build(actorCommand(), master(headPng(300, 600)), secret), 422,
            "bad_master" },
        { "a master that is no PNG", build(actorCommand(), master(jpeg), secret), 422, "bad_master" },
        { "an unsigned-for file beside the master",
            build(actorCommand(), withFile({ "extra", "x.png", "image/png", { 1 } }), secret), 400,
            "bad_command" },
        { "a make with an unknown actor",
            build(make, { { "thumbnail", "thumbnail.jpg", "image/jpeg", jpeg } }, secret), 422,
            "unknown_actor" },
        { "a role of another template",
            build(wrongRole, { { "thumbnail", "thumbnail.jpg", "image/jpeg", jpeg } }, secret), 422,
            "bad_castings" },
        { "a render of an unknown make", build(render, {}, secret), 422, "unknown_make" },
        { "a share of an unknown make", build(share, {}, secret), 422, "unknown_make" },
    };
    int refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = post(c.request);
        // A refusal must still arrive as an answer; a connection that is just dropped, for
        // instance on the body over the cap, fails here.
        ASSERT_TRUE(result);
        // Counted for the comparison with the log at the end, along with the cut requests.
        ++refused;
        EXPECT_EQ(result->status, c.status);
        std::vector<uint8_t> bytes(result->body.begin(), result->body.end());
        auto answer = protocol::parseAnswer(bytes);
        // Refusals have to be readable by the same parser as successes, since the code is taken
        // from the parsed answer.
        ASSERT_TRUE(answer) << result->body;
        EXPECT_TRUE(protocol::hasErrorCode(*answer));
        EXPECT_STREQ(
            protocol::commandResponse(*answer).child("error").child("code").text().as_string(), c.code);
        expectNothingStored();
    }

    // Cut anywhere, even a whole request is refused; the same request whole is taken.
    const auto whole = build(actorCommand(), master(), secret);
    // Tries each length from 0 to one byte short of the whole, so the last cut lacks just the
    // final byte. The ASSERTs stop at the first wrong answer instead of reporting thousands of
    // them.
    for (size_t cut = 0; cut < whole.body.size(); ++cut) {
        auto result = post({ whole.contentType, whole.body.substr(0, cut) });
        ASSERT_TRUE(result) << "cut at " << cut;
        ASSERT_EQ(result->status, 400) << "cut at " << cut;
        ++refused;
    }
    // One check after the loop is enough: a row or a file stored by any of the cuts would still be
    // there.
    expectNothingStored();
    // Shows that the refusals above were due to the cut, and that they did not leave the service
    // unable to take the same signed request.
    auto taken = post(whole);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 200) << taken->body;
    EXPECT_EQ(service.rows("actors"), 1);
    EXPECT_EQ(service.blobCount(), 1);

    // One log line per refusal, naming no secret.
    const auto log = service.log();
    int lines = 0;
    // The search goes on one character past each hit. The accepted request must add no such line,
    // so the count has to equal the table's cases plus one for each cut.
    for (size_t at = log.find("refused: "); at != std::string::npos; at = log.find("refused: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, refused);
    EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST(ServiceProgram, RefusesToStartWithoutAGoodSecret)
{
    support::ServiceProcess service;
    {
        // The temporary stream is flushed and closed at the end of this statement, so the service
        // finds the complete file when it starts.
        std::ofstream(service.folder() + "/secret") << "too short";
    }
    EXPECT_FALSE(service.start());
    EXPECT_NE(service.failure().find("32 printable ASCII characters"), std::string::npos)
        << service.failure();
    // The message should say what a secret must look like without repeating what the file holds.
    EXPECT_EQ(service.failure().find("too short"), std::string::npos);
}
