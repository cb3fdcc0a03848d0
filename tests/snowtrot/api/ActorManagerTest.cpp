/*
 * Drives ActorManager::saveActorMaster against a scripted HTTP client and checks who hears an
 * answer, what counts as failure and which bytes are sent. A save leaves a request pending, the
 * test answers it by id, and a harness step then runs the callbacks. With the device's frame clock
 * the head is encoded after the call has returned, so those tests step in real time until the
 * request appears. The last test covers the two manager singletons.
 */
#include "ServiceTestSupport.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <iterator>
#include <platform/Codecs.h>
#include <platform/Frame.h>
#include <snowtrot/api/ActorManager.h>
#include <snowtrot/api/MakeManager.h>
#include <support/Harness.h>
#include <thread>
#include <vector>

using namespace snowtrot;

namespace {

// The percent sign is where answer() puts the id; just the first one found is replaced.
constexpr const char* OK = "<response><command_responses><command_response><body><actor id=\"%\"/></body>"
                           "</command_response></command_responses></response>";

std::string answer(const std::string& id)
{
    std::string text = OK;
    return text.replace(text.find('%'), 1, id);
}

/// The PNG file inside a request body: from its signature to the end of its last chunk.
std::vector<uint8_t> pngPartOfBody(const std::vector<uint8_t>& body)
{
    static constexpr uint8_t SIGNATURE[] = { 0x89, 'P', 'N', 'G' };
    static constexpr uint8_t LAST_CHUNK[] = { 'I', 'E', 'N', 'D' };
    const auto start = std::search(body.begin(), body.end(), std::begin(SIGNATURE), std::end(SIGNATURE));
    const auto end = std::search(start, body.end(), std::begin(LAST_CHUNK), std::end(LAST_CHUNK));
    // Eight bytes must remain: four of chunk type and four of checksum. A body without a PNG, or
    // one cut short, gives an empty vector, which cannot equal a real encoding.
    if (end == body.end() || body.end() - end < 8) return {};
    return { start, end + 8 }; // the chunk's type and its checksum
}

/// A head with every alpha and many colours, slow to encode.
platform::Bitmap variedHead()
{
    platform::Bitmap varied(400, 600);
    // x fills bits 12 to 20 and y bits 0 to 9, so no two pixels are equal. The shift keeps the low
    // eight bits of x * 7 + y as alpha: at (399, 599) the sum is 3392, or 0xd40, and alpha is
    // 0x40.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 400; ++x)
            varied.setPixel32(x, y, uint32_t(x * 7 + y) << 24 | uint32_t(x) << 12 | uint32_t(y));
    return varied;
}

class ActorManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sending needs a host and a secret of 32 characters, so both are written before each
        // test.
        service_testing::useSettings(
            settings.string(), { { "serviceHost", "svc.test" }, { "serviceSecret", std::string(32, 'q') } });
    }
    support::TempDirectory settings;
    support::Harness harness;
    platform::Bitmap head { 400, 600, 0x80ff0000 };
};

}

// The callbacks belong to the manager and not to a request. The second save replaces the first
// pair while both requests stay in flight, so even the answer to the first request goes to the
// second caller. Status 201 succeeds just as 200 does.
TEST_F(ActorManagerTest, TheLatestCallerHearsEveryAnswer)
{
    std::vector<std::string> first, second;
    ActorManager::saveActorMaster(
        head,
        [&](auto document) {
            first.push_back(protocol::responseBody(*document).child("actor").attribute("id").value());
        },
        [&] { first.push_back("fail"); });
    ActorManager::saveActorMaster(
        head,
        [&](auto document) {
            second.push_back(protocol::responseBody(*document).child("actor").attribute("id").value());
        },
        [&] { second.push_back("fail"); });
    auto& http = harness.scripted().http;
    const auto pending = http.pending();
    ASSERT_EQ(pending.size(), 2u);
    http.respond(pending[0], 200, answer("one"));
    http.respond(pending[1], 201, answer("two"));
    harness.step();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<std::string> { "one", "two" }));
}

TEST_F(ActorManagerTest, ErrorCodeFailsEvenWithABody)
{
    struct Case {
        const char* name;
        std::string body;
        bool success;
    };
    // An error element counts only if it holds a code, and then it outweighs the body, even with
    // the code 0. The root's name is not checked: the third row succeeds with a root named a.
    const Case cases[] = {
        { "body", answer("x"), true },
        { "error code and body",
            "<a><command_responses><command_response><error><code>0</code></error><body><actor "
            "id=\"x\"/></body>"
            "</command_response></command_responses></a>",
            false },
        { "error without a code",
            "<a><command_responses><command_response><error/><body><actor "
            "id=\"x\"/></body></command_response>"
            "</command_responses></a>",
            true },
        { "not XML", "actor id=x", false },
        { "two roots", "<a/><b/>", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int successes = 0, failures = 0;
        ActorManager::saveActorMaster(
            head, [&](auto) { ++successes; }, [&] { ++failures; });
        // The status is 200 in each round, so the body alone decides the outcome.
        harness.scripted().http.respond(harness.scripted().http.last().id, 200, c.body);
        harness.step();
        EXPECT_EQ(successes, c.success ? 1 : 0);
        EXPECT_EQ(failures, c.success ? 0 : 1);
    }
}

TEST_F(ActorManagerTest, OnADeviceTheHeadIsEncodedOnAWorkerAndSentOnALaterFrame)
{
    // A head with every alpha, so that the PNG has to carry it exactly.
    platform::Bitmap varied = variedHead();
    // Encoded before the picture is wiped below, to be compared with what the worker produces.
    const auto encoded = platform::encodePng(varied);
    ASSERT_TRUE(encoded);
    // From here the save returns before its request exists; in the tests above the request is
    // pending as soon as the call returns.
    platform::setFrameClock(platform::FrameClock::Device);
    std::vector<std::string> heard;
    ActorManager::saveActorMaster(
        varied,
        [&](auto document) {
            heard.push_back(protocol::responseBody(*document).child("actor").attribute("id").value());
        },
        [&] { heard.push_back("fail"); });
    varied.fillRect(varied.rect(), 0); // the caller's picture may change at once
    auto& http = harness.scripted().http;
    EXPECT_TRUE(http.pending().empty()) << "nothing is sent inside the call";
    // The worker runs in real time, so the loop steps and sleeps by turns. After ten seconds it
    // gives up and the size check reports the lack of a request, where an open loop would hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (http.pending().empty() && std::chrono::steady_clock::now() < deadline) {
        harness.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Restored before the next fatal assertion, which would leave the test at once with the device
    // clock still set.
    platform::setFrameClock(platform::FrameClock::Virtual);
    ASSERT_EQ(http.pending().size(), 1u);

    // The part is the PNG of the head as it was when saved.
    const auto& body = http.last().request.body;
    static constexpr uint8_t SIGNATURE[] = { 0x89, 'P', 'N', 'G' };
    const auto at = std::search(body.begin(), body.end(), std::begin(SIGNATURE), std::end(SIGNATURE));
    ASSERT_NE(at, body.end());
    // The slice runs past the image into the closing boundary, so the decoder has to stop at the
    // PNG's last chunk.
    auto png = platform::decodePng(std::vector<uint8_t>(at, body.end()));
    ASSERT_TRUE(png) << png.error();
    // The two pixels are 0x4018f257 and 0x5a00a014. Colours under such low alpha lose bits if they
    // are premultiplied on the way, so exact equality shows that they were not.
    EXPECT_EQ(png->getPixel32(399, 599), uint32_t(399 * 7 + 599) << 24 | uint32_t(399) << 12 | 599u);
    EXPECT_EQ(png->getPixel32(10, 20), uint32_t(10 * 7 + 20) << 24 | uint32_t(10) << 12 | 20u);
    EXPECT_EQ(pngPartOfBody(body), encoded.value()) << "the same bytes as encoded on the UI thread";

    http.respond(http.pending()[0], 200, answer("late"));
    harness.step();
    EXPECT_EQ(heard, std::vector<std::string> { "late" }) << "the answer reaches the caller";
}

TEST_F(ActorManagerTest, OnADeviceHeadsGoOutInTheOrderSavedWithTheSameBytesAndAFailureIsReported)
{
    // The first head is slow to encode, the last one quick: it must still wait its turn. The one in
    // between cannot be encoded at all.
    const platform::Bitmap slow = variedHead();
    const platform::Bitmap quick(4, 6, 0x80336699);
    const auto slowPng = platform::encodePng(slow);
    const auto quickPng = platform::encodePng(quick);
    ASSERT_TRUE(slowPng && quickPng);

    platform::setFrameClock(platform::FrameClock::Device);
    std::vector<uint64_t> failed;
    int succeeded = 0;
    // The failure callback asks which request is being answered, and that id is later compared
    // with the one the save returned.
    auto save = [&](const platform::Bitmap& picture) {
        return ActorManager::saveActorMaster(
            picture, [&](auto) { ++succeeded; }, [&] { failed.push_back(ActorManager::answeringRequest()); });
    };
    save(slow);
    // An empty bitmap cannot be encoded, yet the save still hands out an id by which its failure
    // can be told.
    const uint64_t broken = save(platform::Bitmap {});
    save(quick);
    auto& http = harness.scripted().http;
    EXPECT_TRUE(http.pending().empty()) << "nothing is sent inside the calls";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The failure and the second request may arrive in either order, so the loop waits for both.
    while ((http.pending().size() < 2 || failed.empty()) && std::chrono::steady_clock::now() < deadline) {
        harness.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Three more frames give a surplus request or a second failure time to show up before the
    // exact counts are checked.
    harness.stepFrames(3);
    platform::setFrameClock(platform::FrameClock::Virtual);

    // Three saves make two requests, as the broken head sends nothing and does not hold up the one
    // behind it.
    ASSERT_EQ(http.requests().size(), 2u);
    EXPECT_EQ(pngPartOfBody(http.requests()[0].request.body), slowPng.value()) << "the first head first";
    EXPECT_EQ(pngPartOfBody(http.requests()[1].request.body), quickPng.value());
    EXPECT_EQ(failed, std::vector<uint64_t> { broken }) << "the head that could not be encoded is reported";
    EXPECT_EQ(succeeded, 0);
}

TEST(ServiceSingletons, SecondInstancesAreRefused)
{
    // Fetching the shared instances first makes the constructions below second ones, whatever
    // tests ran before.
    ActorManager::getInstance();
    MakeManager::getInstance();
    try {
        ActorManager second;
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "ActorManager is a Singleton");
    }
    try {
        MakeManager second;
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "MakeManager is a Singleton");
    }
}
