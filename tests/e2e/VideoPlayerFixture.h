#pragma once

#include "AppFixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <scene/AssetManager.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/screens/ScreenVideoPlayer.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <snowtrot/vo/VOHelper.h>

namespace e2e {

/// Head colours by slot, each far from the others, from the picture's black and from white.
inline constexpr std::array<uint32_t, 5> HEAD_COLORS { 0xFFE02020, 0xFF20C020, 0xFF2040E0, 0xFFE0C020,
    0xFFC020C0 };

/// The app with five distinct heads cast on the five elves, ready to open the player.
class VideoPlayerTest : public AppTest {
protected:
    static platform::Bitmap head(uint32_t color) { return platform::Bitmap(400, 600, color); }

    void launchCast(support::HarnessConfig config = {}, std::function<void()> moreBeforeStart = {})
    {
        launch(config, [&] {
            for (int slot = 0; slot < 5; ++slot)
                ASSERT_TRUE(snowtrot::CacheManager::putInCacheEncodedImage(
                    snowtrot::MastersHandler::fileName(slot), head(HEAD_COLORS[slot])));
            ASSERT_TRUE(snowtrot::SettingsManager::saveSetting("latestCasting", "0%1%2%3%4"));
            if (moreBeforeStart) moreBeforeStart();
        });
    }

    /// Replaces the packaged placement table.
    void useTable(nlohmann::json frames)
    {
        snowtrot::Root::assets().addObject("render", nlohmann::json { { "frames", std::move(frames) } });
    }

    snowtrot::ScreenVideoPlayer& openPlayer()
    {
        dispatchFromScreen(snowtrot::Root::EVENT_OPEN_VIDEO_PLAYER);
        EXPECT_EQ(activeName(), "VideoPlayerScreen");
        return player();
    }

    snowtrot::ScreenVideoPlayer& player()
    {
        return *std::dynamic_pointer_cast<snowtrot::ScreenVideoPlayer>(root()->activeScreen());
    }

    /// The heads alone: the picture above them would hide where they lie.
    void hideVideoLayer() { player().getChildByName("fg2")->setVisible(false); }

    /// A picture point (568 x 320 picture pixels) in design units, through the player's fit.
    platform::Point pictureToDesign(double x, double y)
    {
        const auto& video = player().videoRect();
        const double scale = player().renderScale();
        return { video.x + x * scale, video.y + y * scale };
    }

    /// The last analytics event, or none.
    const platform::AnalyticsHit* lastEvent() const
    {
        const auto& hits = harness->analyticsHits();
        for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
            if (hit->kind == platform::AnalyticsHit::Kind::Event) return &*hit;
        }
        return nullptr;
    }

    int soundCount(const std::string& name) const
    {
        const auto& sounds = harness->soundsPlayed();
        return int(std::count(sounds.begin(), sounds.end(), name));
    }

    /// The centre of an object in design units.
    platform::Point centreOf(const scene::DisplayObject& object) const
    {
        const auto bounds = harness->designBounds(object);
        return { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
    }

    /// One pixel of a screenshot at a design point.
    uint32_t at(const platform::Bitmap& shot, platform::Point design) const
    {
        const auto device = harness->toDevice(design);
        return shot.getPixel32(int(std::floor(device.x)), int(std::floor(device.y)));
    }
};

}
