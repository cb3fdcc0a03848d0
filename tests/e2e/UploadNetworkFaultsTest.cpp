// Network faults met by the share flow's upload screen, through a proxy on loopback in front of
// the reference service: each fault opens the network-error modal once, within the client's
// timeout, and sharing again afterwards uploads the make and opens share-ready.
#include "AppFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <platform/desktop/CurlHttpClient.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/vo/VOHelper.h>
#include <support/FaultProxy.h>
#include <support/ServiceProcess.h>
#include <support/TempDirectory.h>

using namespace snowtrot;
using Fault = support::FaultProxy::Fault;

namespace {

constexpr const char* SHARE = "shareVideo";

// Runs the share flow once for each fault. The app knows only the proxy's address, from a
// `settings.json` written for the test, while the service behind it stays healthy throughout.
class UploadNetworkFaultsTest : public e2e::AppTest, public ::testing::WithParamInterface<Fault> {
protected:
    // The order matters: the proxy needs the service's port, and the settings need the proxy's
    // host and the service's secret.
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.failure();
        proxy = std::make_unique<support::FaultProxy>(service.port());
        ASSERT_TRUE(proxy->start());
        // The built assets, with settings that send the app to the proxy.
        for (const auto& entry : std::filesystem::directory_iterator(SNOWTROT_TEST_ASSET_DIR)) {
            // A link to the packaged settings would make the write below go through it and change
            // the built install.
            if (entry.path().filename() == "settings.json") continue;
            std::filesystem::create_symlink(
                entry.path(), std::filesystem::path(install.string()) / entry.path().filename());
        }
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before any launch reads it.
        std::ofstream(install.string() + "/settings.json") << nlohmann::json {
            { "serviceHost", proxy->host() }, { "serviceProtocol", "http" },
            { "serviceSecret", service.secret() }
        }.dump();
    }
    // The base class tears down while the proxy still runs. The proxy is null if the service
    // failed to start, because `SetUp` returns before creating it.
    void TearDown() override
    {
        e2e::AppTest::TearDown();
        if (proxy) proxy->stop();
    }

    // Reaches the casting screen with two heads and three cast dancers, then sets up the make and
    // its thumbnail by hand, so sharing can start without passing through the video player.
    void launchCast()
    {
        support::HarnessConfig config;
        config.installDirectory = install.string();
        launch(config, [] {
            for (int slot = 0; slot < 2; ++slot) {
                // The heads are two opaque greys: slot 0 is 0xFF303030 and slot 1 is 0xFF606060.
                ASSERT_TRUE(CacheManager::putInCacheEncodedImage(MastersHandler::fileName(slot),
                    platform::Bitmap(400, 600, 0xFF000000 | uint32_t(slot + 1) * 0x303030)));
            }
            ASSERT_TRUE(SettingsManager::saveSetting(SettingsManager::SETTING_LATEST_CASTING, "0%1%0%-1%-1"));
        });
        // The real client is put in place before the first share, so the uploads travel over
        // actual sockets to the proxy.
        harness->useHttpClient(&curl);
        harness->advance(1.0);
        ASSERT_EQ(activeName(), "CastingScreen");
        VOHelper::make = std::make_shared<VOMake>(AppConstants::casting);
        VOHelper::make->setThumbnailData(std::make_shared<platform::Bitmap>(460, 345, 0xFF306090));
    }

    ModalManager& layer() const { return *root()->getModalManager(); }
    // Having a modal object is not enough: it must also hang in the modal layer and be the current
    // one.
    bool shown(int id) const
    {
        auto modal = layer().modalFor(id);
        return modal && modal->parent() == &layer() && layer().currentModalIndex == id;
    }

    support::ServiceProcess service;
    std::unique_ptr<support::FaultProxy> proxy;
    support::TempDirectory install { "snowtrot-install" };
    // Short limits keep a stalled or dripping answer from holding up the test: a request ends
    // within 1.5 seconds of real time.
    platform::CurlHttpClient curl { { .connectTimeout = std::chrono::milliseconds(800),
        .totalTimeout = std::chrono::milliseconds(1500) } };
};

}

TEST_P(UploadNetworkFaultsTest, OneNetworkErrorModalThenSharingAgainUploads)
{
    launchCast();
    proxy->setFault(GetParam(), GetParam() == Fault::Refused ? "" : "\"actor\"");
    dispatchFromScreen(SHARE);
    // Measured on the real clock, because the HTTP limits run in real time while `advance` moves
    // the app's clock.
    const auto started = std::chrono::steady_clock::now();
    harness->advance(0.4); // the upload's start delay
    ASSERT_TRUE(harness->waitFor([&] { return shown(ModalManager::MODAL_NETWORK_ERROR); }, 10));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4000));
    EXPECT_FALSE(shown(ModalManager::MODAL_SHARE_READY));
    // A failed upload must leave no key behind, or the make would look as if it had been uploaded.
    EXPECT_TRUE(VOHelper::make->externalMakeKey().empty());
    harness->advance(1.0);
    const auto ok = std::dynamic_pointer_cast<scene::DisplayObjectContainer>(
        layer().modalFor(ModalManager::MODAL_NETWORK_ERROR));
    ASSERT_TRUE(ok && ok->getChildByName("network-error-ok"));
    ASSERT_TRUE(harness->tap(*ok->getChildByName("network-error-ok")));
    harness->advance(1.0);
    EXPECT_EQ(activeName(), "CastingScreen");

    // The same make is shared again with the fault gone, which shows that the failure left nothing
    // behind to block a retry.
    proxy->setFault(Fault::None);
    dispatchFromScreen(SHARE);
    harness->advance(0.4);
    ASSERT_TRUE(harness->waitFor([&] { return shown(ModalManager::MODAL_SHARE_READY); }, 15))
        << service.log();
    EXPECT_EQ(VOHelper::make->externalMakeKey().size(), 32u);
    EXPECT_FALSE(shown(ModalManager::MODAL_NETWORK_ERROR));
}

// The last argument names each case after its fault. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Proxy, UploadNetworkFaultsTest,
    ::testing::Values(Fault::Refused, Fault::ResetMidAnswer, Fault::Stall, Fault::SlowDrip,
        Fault::TruncatedBody, Fault::Http500Html, Fault::Garbage, Fault::NotUtf8),
    [](const ::testing::TestParamInfo<Fault>& test) { return std::string(support::toString(test.param)); });
