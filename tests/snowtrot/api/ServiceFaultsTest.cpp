// Faults of the network and of the service's answers: each ends the chain with exactly one
// failure, without a crash or a hang.
#include "ServiceChain.h"

#include <support/LoopbackServer.h>

using namespace snowtrot;
using namespace service_testing;

namespace {

// The least an actor answer needs for the chain to go on to the make request: a body with an actor
// that has an id. It is the default, so a case that breaks only the make's answer need not repeat
// it.
constexpr const char* ACTOR_OK
    = "<response><command_responses><command_response><body><actor id=\"a1\"/></body>"
      "</command_response></command_responses></response>";

// Wraps `promo` as the download link, from which the chain takes the make's key. The rest is well
// formed and has a thumbnail, so a case built with it turns on the link alone.
std::string makeAnswer(const std::string& promo)
{
    return "<response><command_responses><command_response><body><make><end_card_promos><download_promo_url>"
        + promo
        + "</download_promo_url></end_card_promos><assets><make_thumbnail><asset "
          "url=\"http://t.test/t.jpg\"/>"
          "</make_thumbnail></assets></make></body></command_response></command_responses></response>";
}

/// The HTTP library reads the multipart body into its files; the command is one of them.
bool isActorRequest(const httplib::Request& request)
{
    const std::string command
        = request.has_file("command") ? request.get_file_value("command").content : request.body;
    return command.find("\"type\":\"actor\"") != std::string::npos;
}

// One row of the fault table. The defaults describe a service that accepts the actor, and each
// case overrides only what it breaks.
struct ServiceFault {
    const char* name;
    enum class Server { Down, Stalled, Answers } server = Server::Answers;
    int actorStatus = 200;
    std::string actorAnswer = ACTOR_OK;
    int makeStatus = 200;
    std::string makeAnswer {};
    // 1 means the chain stopped at the actor request, 2 that the actor was accepted and the make
    // request failed.
    size_t requests = 1; // sent before the failure
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages, in
// place of the struct's raw bytes.
void PrintTo(const ServiceFault& fault, std::ostream* out) { *out << fault.name; }

class ServiceFaultsTest : public ::testing::TestWithParam<ServiceFault> {
protected:
    // Runs even when an ASSERT ended the test early. The slot, the make and the callbacks are
    // static, and the callbacks refer to an outcome local to the test that is over by now.
    void TearDown() override
    {
        MakeManager::clearCallbacks();
        MastersHandler::USER_MASTERS[0].reset();
        VOHelper::make.reset();
    }
};

}

// Serves one faulty answer and lets the chain end by itself, then runs on a little to make sure
// that nothing more is reported.
TEST_P(ServiceFaultsTest, EndsInOneFailure)
{
    const ServiceFault& fault = GetParam();
    support::LoopbackServer server;
    support::ClosedLoopbackPort closed;
    server.http().Post("/api/endpoint", [&](const httplib::Request& request, httplib::Response& response) {
        if (fault.server == ServiceFault::Server::Stalled) {
            // Held for up to ten seconds, well beyond the client's total timeout of 1.5 seconds,
            // so it is the client that gives up.
            server.waitAtGate(std::chrono::milliseconds(10'000));
            return;
        }
        const bool actor = isActorRequest(request);
        response.status = actor ? fault.actorStatus : fault.makeStatus;
        const auto& answer = actor ? fault.actorAnswer : fault.makeAnswer;
        // Bodies that begin with "<html" go out as HTML, like an error page; all others, the empty
        // one included, are labelled XML.
        response.set_content(answer, answer.rfind("<html", 0) == 0 ? "text/html" : "application/xml");
    });
    ASSERT_TRUE(server.start());
    const int port = fault.server == ServiceFault::Server::Down ? closed.port() : server.port();

    support::TempDirectory settings;
    useSettings(settings.string(),
        { { "serviceHost", "127.0.0.1:" + std::to_string(port) },
            { "serviceSecret", std::string(32, 's') } });
    platform::CurlHttpClient curl({ .connectTimeout = std::chrono::milliseconds(1000),
        .totalTimeout = std::chrono::milliseconds(1500) });
    RecordingHttpClient recording(curl);
    support::Harness harness;
    harness.useHttpClient(&recording);
    // Only slot 0 has a head and all five dancers wear it, so a chain sends one actor request and
    // then the make. That is what makes the expected counts 1 and 2.
    MastersHandler::USER_MASTERS[0] = headImage(0x336699);

    ChainOutcome outcome;
    startChain({ 0, 0, 0, 0, 0 }, outcome);
    ASSERT_TRUE(harness.waitFor([&] { return outcome.ended(); }, 15)) << "the chain hung";
    // The condition is never true, so this just keeps the harness running for a moment, in which a
    // second failure or a late success would be counted.
    harness.waitFor([] { return false; }, 0.3);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(recording.sent.size(), fault.requests);
    EXPECT_EQ(VOHelper::make->externalMakeKey(), "");
    // Lets a handler still waiting at the gate return now, so that shutting the server down need
    // not sit out the rest of its ten seconds.
    server.openGate();
}

// The cuts are placed with care. Sixty characters of the actor answer end right after "<actor ",
// before the id. 120 characters of the make answer end inside the link, at "/store/star", so no
// complete store link is left. The last argument names each test after its case, which is why the
// names hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(Faults, ServiceFaultsTest,
    ::testing::Values(ServiceFault { .name = "ServiceDown", .server = ServiceFault::Server::Down },
        ServiceFault { .name = "NeverAnswers", .server = ServiceFault::Server::Stalled },
        ServiceFault { .name = "Http500WithHtml",
            .actorStatus = 500,
            .actorAnswer = "<html><body><h1>Internal error</h1><br></body></html>" },
        ServiceFault { .name = "TruncatedXml", .actorAnswer = std::string(ACTOR_OK).substr(0, 60) },
        ServiceFault { .name = "EmptyAnswer", .actorAnswer = "" },
        ServiceFault { .name = "ErrorCodeAndBody",
            .actorAnswer
            = "<response><command_responses><command_response><error><code>7</code></error>"
              "<body><actor id=\"a1\"/></body></command_response></command_responses></response>" },
        ServiceFault { .name = "ActorWithoutId",
            .actorAnswer
            = "<response><command_responses><command_response><body><actor/></body></command_response>"
              "</command_responses></response>" },
        // Well-formed XML whose text is not UTF-8: the id would poison the make's request.
        ServiceFault { .name = "ActorIdNotUtf8",
            .actorAnswer = "<response><command_responses><command_response><body><actor id=\"\xff\xfe"
                           "1\"/></body>"
                           "</command_response></command_responses></response>" },
        ServiceFault { .name = "ActorIdSurrogateReference",
            .actorAnswer
            = "<response><command_responses><command_response><body><actor id=\"&#xD800;\"/></body>"
              "</command_response></command_responses></response>" },
        ServiceFault { .name = "MakeKeyNotUtf8",
            .makeAnswer = makeAnswer("http://s.test/store/start/K\xc0\xaf"),
            .requests = 2 },
        ServiceFault { .name = "MakeErrorCode",
            .makeAnswer
            = "<r><command_responses><command_response><error><code>x</code></error></command_response>"
              "</command_responses></r>",
            .requests = 2 },
        ServiceFault { .name = "MakeErrorCodeAndBody",
            .makeAnswer
            = "<r><command_responses><command_response><error><code>x</code></error><body><make/></body>"
              "</command_response></command_responses></r>",
            .requests = 2 },
        ServiceFault {
            .name = "MakeHttp500", .makeStatus = 500, .makeAnswer = "<html><p>down", .requests = 2 },
        ServiceFault { .name = "MakeTruncated",
            .makeAnswer = makeAnswer("http://s.test/store/start/K").substr(0, 120),
            .requests = 2 },
        ServiceFault {
            .name = "MakeWithoutStoreLink", .makeAnswer = makeAnswer("http://s.test/view/K"), .requests = 2 },
        ServiceFault { .name = "MakeWithEmptyKey",
            .makeAnswer = makeAnswer("http://s.test/store/start/"),
            .requests = 2 }),
    [](const ::testing::TestParamInfo<ServiceFault>& test) { return std::string(test.param.name); });

TEST(MakeAnswer, KeyIsTheTextAfterTheFirstStoreLinkUpToAnother)
{
    support::LoopbackServer server;
    server.http().Post("/api/endpoint", [](const httplib::Request& request, httplib::Response& response) {
        const bool actor = isActorRequest(request);
        response.set_content(
            actor ? ACTOR_OK : makeAnswer("https://site.test/x/store/start/KEY9/store/start/more"),
            "application/xml");
    });
    ASSERT_TRUE(server.start());
    support::TempDirectory settings;
    useSettings(settings.string(),
        { { "serviceHost", "127.0.0.1:" + std::to_string(server.port()) },
            { "serviceSecret", std::string(32, 's') } });
    platform::CurlHttpClient curl;
    support::Harness harness;
    harness.useHttpClient(&curl);
    MastersHandler::USER_MASTERS[0] = headImage(0x336699);
    ChainOutcome outcome;
    startChain({ 0, 0, 0, 0, 0 }, outcome);
    ASSERT_TRUE(harness.waitFor([&] { return outcome.ended(); }, 15));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.key, "KEY9");
    EXPECT_EQ(outcome.viewUrl,
        "https://site.test/x/view/"
        "KEY9?utm_source=Facebook&utm_medium=Share&utm_content=snowtrot_app_5&utm_campaign=Snowtrot");
    EXPECT_EQ(outcome.thumbnailUrl, "http://t.test/t.jpg");
    // There is no fixture here to clean up, so the static slot and make are reset by hand.
    MastersHandler::USER_MASTERS[0].reset();
    VOHelper::make.reset();
}
