// Faults of the network between the app and the reference service, made by a proxy on loopback:
// each ends the save in exactly one failure within the client's timeout, and the same save tried
// again afterwards succeeds.
#include "ServiceChain.h"

#include <chrono>
#include <support/FaultProxy.h>
#include <support/ServiceProcess.h>

using namespace snowtrot;
using namespace service_testing;
using Fault = support::FaultProxy::Fault;

namespace {

constexpr auto CONNECT_TIMEOUT = std::chrono::milliseconds(800);
// Limits one whole request, so a stalled answer ends as a failure after 1500 ms.
constexpr auto TOTAL_TIMEOUT = std::chrono::milliseconds(1500);

struct Case {
    Fault fault;
    const char* onlyIf; // which request the fault spoils
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << support::toString(c.fault) << "/" << c.onlyIf; }

class NetworkFaultsTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // The order matters: the proxy needs the service's port and the settings need the proxy's
        // host, so that the app's requests pass through the proxy.
        ASSERT_TRUE(service.start()) << service.failure();
        proxy = std::make_unique<support::FaultProxy>(service.port());
        ASSERT_TRUE(proxy->start());
        useSettings(settings.string(),
            { { "serviceHost", proxy->host() }, { "serviceProtocol", "http" },
                { "serviceSecret", service.secret() } });
        harness.useHttpClient(&curl);
        // Fills slots 0 and 1 with different colours, 0x224466 and 0x4488cc.
        for (int slot = 0; slot < 2; ++slot)
            MastersHandler::USER_MASTERS[size_t(slot)] = headImage(0x224466u * uint32_t(slot + 1));
    }
    void TearDown() override
    {
        // This state is static and would otherwise carry over into the next case.
        MakeManager::clearCallbacks();
        for (auto& head : MastersHandler::USER_MASTERS)
            head.reset();
        VOHelper::make.reset();
        // GoogleTest calls TearDown even when SetUp stopped at a fatal assertion, and then the
        // proxy may not exist yet.
        if (proxy) proxy->stop();
    }

    support::ServiceProcess service;
    std::unique_ptr<support::FaultProxy> proxy;
    support::TempDirectory settings;
    // Declared before the harness, which is given its address, and so destroyed after it.
    platform::CurlHttpClient curl { { .connectTimeout = CONNECT_TIMEOUT, .totalTimeout = TOTAL_TIMEOUT } };
    support::Harness harness;
};

}

TEST_P(NetworkFaultsTest, OneFailureInTimeThenARetrySucceeds)
{
    const Case& c = GetParam();
    auto& faulty = *proxy;
    faulty.setFault(c.fault, c.onlyIf);

    ChainOutcome failed;
    const auto started = std::chrono::steady_clock::now();
    startChain({ 0, 1, 0, -1, -1 }, failed);
    ASSERT_TRUE(harness.waitFor([&] { return failed.ended(); }, 10)) << "the save hung";
    const auto took = std::chrono::steady_clock::now() - started;
    // One request may be answered before the spoiled one, each within the client's timeout.
    EXPECT_LT(took, 2 * TOTAL_TIMEOUT + std::chrono::milliseconds(700));
    harness.waitFor([] { return false; }, 0.4); // a second callback would come now
    EXPECT_EQ(failed.failures, 1);
    EXPECT_EQ(failed.successes, 0);
    // At least one spoiled request proves that the failure came from the fault. For Refused no
    // such count is asked.
    if (c.fault != Fault::Refused) {
        EXPECT_GE(faulty.spoiled(), 1);
    }

    faulty.setFault(Fault::None);
    ChainOutcome retried;
    startChain({ 0, 1, 0, -1, -1 }, retried);
    ASSERT_TRUE(harness.waitFor([&] { return retried.ended(); }, 10)) << "the retry hung";
    EXPECT_EQ(retried.successes, 1);
    EXPECT_EQ(retried.failures, 0);
    EXPECT_FALSE(retried.key.empty());
    EXPECT_EQ(failed.failures, 1) << "the failed save heard of the retry";
    // Asks the service's own database whether the key told to the app was really stored. The key
    // is searched for among all rows, because a make whose answer was spoiled may have left one
    // too.
    const auto makes = service.query("SELECT make_key FROM makes");
    EXPECT_NE(std::find(makes.begin(), makes.end(), retried.key), makes.end());
}

INSTANTIATE_TEST_SUITE_P(Proxy, NetworkFaultsTest,
    ::testing::Values(Case { Fault::Refused, "" }, Case { Fault::ResetMidAnswer, "\"actor\"" },
        Case { Fault::ResetMidAnswer, "\"make\"" }, Case { Fault::Stall, "\"actor\"" },
        Case { Fault::Stall, "\"make\"" }, Case { Fault::SlowDrip, "\"actor\"" },
        Case { Fault::TruncatedBody, "\"actor\"" }, Case { Fault::TruncatedBody, "\"make\"" },
        Case { Fault::Http500Html, "\"actor\"" }, Case { Fault::Http500Html, "\"make\"" },
        Case { Fault::Garbage, "\"actor\"" }, Case { Fault::Garbage, "\"make\"" },
        Case { Fault::NotUtf8, "\"actor\"" }),
    [](const ::testing::TestParamInfo<Case>& test) {
        // The suffix keeps two cases of one fault apart, as test names must be unique. Refused has
        // an empty filter and so ends in OnActor.
        return std::string(support::toString(test.param.fault))
            + (std::string(test.param.onlyIf).find("make") != std::string::npos ? "OnMake" : "OnActor");
    });
