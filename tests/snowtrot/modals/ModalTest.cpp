#include <gtest/gtest.h>
#include <scene/Quad.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/modals/Modal.h>
#include <support/AppAssets.h>
#include <support/Harness.h>

using namespace snowtrot;

namespace {

/// A modal with one 100 x 100 box that records the phases of the touches it hears.
class RecordingModal : public AppModal {
public:
    RecordingModal() { addChild(std::make_shared<scene::Quad>(100, 100)); }
    std::vector<scene::TouchPhase> heard;

protected:
    void onTouch(scene::TouchEvent& touches) override
    {
        for (const auto& touch : touches.touches())
            heard.push_back(touch.phase());
    }
};

}

TEST(Modal, TheTouchHookHearsTouchesOnlyBetweenTheEntranceAndTheExit)
{
    AppConstants::computeMetrics(1136, 640);
    support::Harness harness;
    auto& root = static_cast<scene::Sprite&>(harness.boot([] { return std::make_shared<scene::Sprite>(); }));
    root.setScale(AppConstants::scaleToScreen);
    auto modal = std::make_shared<RecordingModal>();
    root.addChild(modal);

    harness.tap(50, 50);
    EXPECT_TRUE(modal->heard.empty()) << "attached but not shown";

    modal->animateIn();
    harness.advance(0.5);
    harness.tap(50, 50);
    EXPECT_EQ(modal->heard, (std::vector { scene::TouchPhase::Began, scene::TouchPhase::Ended }));

    // A second entrance does not subscribe twice.
    modal->animateIn();
    harness.advance(0.5);
    modal->heard.clear();
    harness.tap(50, 50);
    EXPECT_EQ(modal->heard.size(), 2u);

    // Still on screen for most of a long exit, and deaf from its start.
    modal->heard.clear();
    modal->animateOut(60);
    harness.tap(50, 50);
    EXPECT_TRUE(modal->heard.empty());
}
