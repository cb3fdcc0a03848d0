#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <platform/Log.h>
#include <scene/DisplayObjectContainer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/screens/Screen.h>
#include <snowtrot/utils/CacheManager.h>
#include <string>
#include <support/Harness.h>
#include <vector>

namespace e2e {

/// The whole app started on the scripted device, from the first resize to its first screen.
class AppTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        platform::setLogSink({});
        harness.reset();
    }

    /// Boots the app; `beforeStart` runs with the storage folder set, before anything of the app exists.
    void launch(support::HarnessConfig config = {}, const std::function<void()>& beforeStart = {})
    {
        harness = std::make_unique<support::Harness>(config);
        snowtrot::CacheManager::setStorageDirectory(harness->storageDirectory());
        platform::setLogSink(
            [this](platform::LogLevel, std::string_view line) { logLines.emplace_back(line); });
        if (beforeStart) beforeStart();
        harness->start([this](support::Harness&) {
            auto started = std::make_shared<snowtrot::Snowtrot>();
            app = started.get();
            return started;
        });
        ASSERT_TRUE(harness->stepUntil([this] { return root() && root()->activeScreen(); }, 60))
            << "the app never showed its first screen";
    }

    snowtrot::Root* root() const { return app ? app->root() : nullptr; }
    std::string activeName() const { return root() ? root()->activeScreenName() : std::string(); }

    /// The names of the root's children, bottom to top.
    std::vector<std::string> layers() const
    {
        std::vector<std::string> names;
        for (const auto& child : root()->children())
            names.push_back(child->name());
        return names;
    }

    /// The log lines that start with a prefix, in order.
    std::vector<std::string> logged(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const auto& line : logLines) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    /// Sends an app event from the active screen, as a screen would.
    void dispatchFromScreen(const std::string& type, std::any payload = {})
    {
        root()->activeScreen()->dispatchEventWith(type, true, std::move(payload));
    }

    std::unique_ptr<support::Harness> harness;
    /// Owned by the harness, which ends it before the device goes.
    snowtrot::Snowtrot* app = nullptr;
    std::vector<std::string> logLines;
};

}
