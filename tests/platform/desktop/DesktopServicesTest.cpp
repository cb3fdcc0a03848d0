/*
 * Checks the set of services the desktop offers: the listed slots are filled, and those the
 * desktop cannot provide say so through isSupported instead of being null. A web view load is
 * shown to fail through the UI queue, so its listeners hear of it only once the queue is drained.
 */
#include <gtest/gtest.h>
#include <platform/Analytics.h>
#include <platform/Camera.h>
#include <platform/ImageLoader.h>
#include <platform/RatingPrompt.h>
#include <platform/SocialNetwork.h>
#include <platform/TextInput.h>
#include <platform/UiQueue.h>
#include <platform/WebView.h>
#include <platform/desktop/DesktopServices.h>
#include <support/TempDirectory.h>

using namespace platform;

namespace {

TEST(DesktopServicesTest, FillsEverySlotOfItsOwnAndSaysWhatTheDesktopLacks)
{
    support::TempDirectory storage, devices;
    DesktopServiceOptions options;
    options.storageDirectory = storage.string();
    options.photos.chooserProgram = std::string();
    // A fresh temporary folder keeps the answers independent of the hardware of the test machine.
    options.deviceFolder = devices.string();
    DesktopServices desktop(options);
    Services services = desktop.bundle();

    // The slots have different pointer types; casting them to const void* lets one list hold them.
    for (const void* slot :
        { (const void*)services.camera, (const void*)services.photoLibrary, (const void*)services.imageLoader,
            (const void*)services.http, (const void*)services.webView, (const void*)services.textInput,
            (const void*)services.social, (const void*)services.ratingPrompt, (const void*)services.analytics,
            (const void*)services.faceFinder })
        EXPECT_NE(slot, nullptr);
    EXPECT_EQ(services.runtime, nullptr);

    EXPECT_FALSE(services.webView->isSupported());
    EXPECT_FALSE(services.social->isSupported());
    EXPECT_FALSE(services.social->isLoggedIn());
    EXPECT_FALSE(services.ratingPrompt->isSupported());
    EXPECT_FALSE(services.camera->isSupported());
    EXPECT_TRUE(services.analytics->isSupported());
    EXPECT_FALSE(services.textInput->hasSoftKeyboard());
}

TEST(DesktopServicesTest, AWebViewLoadFailsLaterSoNoCallerWaitsForever)
{
    support::TempDirectory storage;
    DesktopServices desktop({ storage.string(), nullptr, {}, {}, "/nonexistent", {} });
    WebView& view = *desktop.bundle().webView;
    int failures = 0;
    view.loadFailed.connect([&](const std::string&) { ++failures; });
    view.loadUrl("https://picker.test/");
    // Nothing may be reported from inside loadUrl, or the listener would run before its caller had
    // returned.
    EXPECT_EQ(failures, 0);
    drainUiQueue();
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(view.isAttached());
}

}
