/*
 * Drives ActorManager through a scripted HTTP client: a test saves a head, answers the recorded
 * request by hand and steps the harness so that the callbacks run. The tests cover which caller
 * hears an answer, which answers count as failures, and the refusal of second manager instances.
 */
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>
#include <snowtrot/api/ActorManager.h>
#include <snowtrot/api/MakeManager.h>
#include <support/Harness.h>

using namespace snowtrot;

namespace {

// The percent sign is the place for the id: answer("one") yields an actor element whose id is
// "one".
constexpr const char* OK = "<response><command_responses><command_response><body><actor id=\"%\"/></body>"
                           "</command_response></command_responses></response>";

std::string answer(const std::string& id)
{
    std::string text = OK;
    return text.replace(text.find('%'), 1, id);
}

class ActorManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The secret is 32 characters long because a shorter one makes the loader fail without
        // sending, as EndPointLoaderTest shows, and these tests need a request to answer.
        service_testing::useSettings(
            settings.string(), { { "serviceHost", "svc.test" }, { "serviceSecret", std::string(32, 'q') } });
    }
    support::TempDirectory settings;
    support::Harness harness;
    platform::Bitmap head { 400, 600, 0x80ff0000 };
};

}

// The callbacks belong to the manager and not to a request: the second save replaces those of the
// first while both requests are in flight. Even the answer "one", which belongs to the first
// request, must therefore land in the second list. The 201 status counts as success just like the
// 200.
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

// A code element inside the error decides, whatever its value: code 0 fails although an actor is
// present, while an error element without a code still succeeds. Text that does not parse as XML
// with a single root fails too. Some rows use a root named "a", so the root's name must not
// matter.
TEST_F(ActorManagerTest, ErrorCodeFailsEvenWithABody)
{
    struct Case {
        const char* name;
        std::string body;
        bool success;
    };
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
        // Requests from earlier rows stay in the record, so the one just sent is picked as the
        // last.
        harness.scripted().http.respond(harness.scripted().http.last().id, 200, c.body);
        harness.step();
        EXPECT_EQ(successes, c.success ? 1 : 0);
        EXPECT_EQ(failures, c.success ? 0 : 1);
    }
}

// The getInstance calls come first so that both instances exist, and each later constructor call
// then has to throw.
TEST(ServiceSingletons, SecondInstancesAreRefused)
{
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
