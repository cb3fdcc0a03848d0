/*
 * Boots a scripted app for view tests and records the events that reach its root sprite. The
 * constructor works in a fixed order: harness, screen metrics, asset ratio, storage folder,
 * tracker, root, then assets. Each recorded event adds its type to one list and its data at the
 * same index of the other. The metrics, ratio and storage folder are set through static members,
 * so they outlast a fixture until something sets them again.
 */
#pragma once

#include <memory>
#include <scene/DisplayObjectContainer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/utils/CacheManager.h>
#include <string>
#include <support/AppAssets.h>
#include <support/Harness.h>
#include <vector>

namespace testing_views {

/// A scaled root on the scripted device of a given screen, with the app's assets, storage and
/// analytics ready, recording the app events that bubble up to it. Screens and modals under test
/// are attached to `root` as the navigation controller would.
struct ViewFixture {
    support::Harness harness;
    std::shared_ptr<scene::Sprite> root;
    std::vector<std::string> appEvents;
    std::vector<std::any> appEventData;

    static support::HarnessConfig screen(int width, int height)
    {
        support::HarnessConfig config;
        config.screenWidth = width;
        config.screenHeight = height;
        return config;
    }

    ViewFixture(int width = 480, int height = 320, const std::vector<std::string>& recorded = {})
        : ViewFixture(screen(width, height), recorded)
    {
    }

    explicit ViewFixture(const support::HarnessConfig& config, const std::vector<std::string>& recorded = {})
        : harness(config)
    {
        const int width = config.screenWidth, height = config.screenHeight;
        snowtrot::AppConstants::computeMetrics(width, height);
        // Widths below 500 take ratio 1, so the default 480 loads the assets for 1 and a 1136 wide
        // screen those for 2.
        snowtrot::AppConstants::scaleAssetsRatio = width < 500 ? 1 : 2;
        snowtrot::CacheManager::setStorageDirectory(harness.storageDirectory());
        snowtrot::AppTracker::initialize();
        auto& booted = harness.boot([] { return std::make_shared<scene::Sprite>(); });
        root = std::static_pointer_cast<scene::Sprite>(booted.sharedFromThis());
        // Needs computeMetrics to have run for this screen.
        root->setScale(snowtrot::AppConstants::scaleToScreen);
        testing_assets::loadAppAssets(harness.installDirectory(), snowtrot::AppConstants::scaleAssetsRatio);
        // An empty list selects the default types below; it does not mean record nothing.
        std::vector<std::string> types = recorded;
        if (types.empty())
            types = { "eventOpenHomeScreen", "eventOpenTouchBoard", "eventOpenCameraRoll",
                "eventOpenCameraUI", "eventOpenFacebookPhotos", "openModal", "closeModal" };
        for (const auto& type : types) {
            // The listener captures this, so no event may reach the root once the fixture is gone.
            root->addEventListener(type, [this, type](scene::Event& event) {
                appEvents.push_back(type);
                appEventData.push_back(event.data());
            });
        }
    }
};

}
