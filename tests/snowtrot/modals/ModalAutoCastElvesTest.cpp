/*
 * Checks the prompt that offers to cast the empty elves: its layout, its timed entrance, and what
 * each button plays, tracks and dispatches. The fixture puts one prompt under the root, and each
 * test starts the entrance itself, since nothing can be judged before animateIn().
 * AppConstants::casting and selectedThumb are global, so the tests that depend on them set them
 * before showing the prompt.
 */
#include "ModalTestBed.h"

#include <gtest/gtest.h>
#include <scene/AssetManager.h>
#include <snowtrot/modals/ModalAutoCastElves.h>

using namespace snowtrot;
using testing_modals::SeenEvent;

namespace {

class ModalAutoCastElvesTest : public ::testing::Test {
protected:
    // Adds the prompt without animating it, so that a test can choose between show() and watching
    // the entrance from its first moment.
    void SetUp() override
    {
        prompt = std::make_shared<ModalAutoCastElves>();
        bed.root->addChild(prompt);
    }
    void show()
    {
        prompt->animateIn();
        // Longer than the whole entrance: the last button starts at 0.5 s and takes 0.8 s, ending
        // at 1.3 s.
        bed.harness.advance(1.5);
    }
    // Keeps category and action of the hits that are events, in order. Screen views are left out,
    // so showing the prompt does not disturb the counts.
    std::vector<std::pair<std::string, std::string>> analyticsEvents() const
    {
        std::vector<std::pair<std::string, std::string>> events;
        for (auto& hit : bed.harness.analyticsHits()) {
            if (hit.kind == platform::AnalyticsHit::Kind::Event)
                events.emplace_back(hit.category, hit.action);
        }
        return events;
    }

    // Must stay above prompt: members are built in this order and destroyed in reverse, so the bed
    // exists before the prompt and outlasts this reference to it.
    testing_modals::ModalTestBed bed;
    std::shared_ptr<ModalAutoCastElves> prompt;
};

}

TEST_F(ModalAutoCastElvesTest, LayoutAndTheButtonsBouncingIn)
{
    // Not show(), which would skip the hidden state that is checked at time zero.
    prompt->animateIn();
    const double bx = 284, by = 160;
    auto box = bed.harness.designBounds(prompt->box());
    EXPECT_DOUBLE_EQ(box.x + box.width / 2, bx);
    EXPECT_DOUBLE_EQ(box.y + box.height / 2, by);
    EXPECT_DOUBLE_EQ(prompt->title().x(), bx);
    EXPECT_DOUBLE_EQ(prompt->title().y(), by - 50);
    EXPECT_DOUBLE_EQ(prompt->closeButton().x(), box.x + box.width);
    EXPECT_DOUBLE_EQ(prompt->closeButton().y(), box.y + 5);
    EXPECT_DOUBLE_EQ(prompt->autoCastButton().y(), by + 6);
    EXPECT_DOUBLE_EQ(prompt->addElfButton().y(), by + 50);
    // Stacked in the order of the table: box, title, close, auto-cast, add-elf.
    const scene::DisplayObject* order[] = { &prompt->box(), &prompt->title(), &prompt->closeButton(),
        &prompt->autoCastButton(), &prompt->addElfButton() };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(prompt->getChildAt(i).get(), order[i]) << i;
    EXPECT_EQ(bed.harness.analyticsViews().back(), "AutocastOverlay");
    EXPECT_EQ(bed.harness.soundsPlayed().back(), "Cast_Success");

    // The add-elf button waits 0.4 s, the auto-cast button 0.5 s; both bounce in over 0.8 s.
    EXPECT_DOUBLE_EQ(prompt->addElfButton().alpha(), 0);
    EXPECT_DOUBLE_EQ(prompt->autoCastButton().scaleX(), 0);
    // 0.45 s lies between the two delays, so one button has begun to grow and the other has not.
    bed.harness.advance(0.45);
    EXPECT_GT(prompt->addElfButton().scaleX(), 0);
    EXPECT_DOUBLE_EQ(prompt->autoCastButton().scaleX(), 0);
    // Total 1.35 s, just past the 1.3 s at which the later button finishes.
    bed.harness.advance(0.9);
    EXPECT_DOUBLE_EQ(prompt->addElfButton().scaleX(), 1);
    EXPECT_DOUBLE_EQ(prompt->autoCastButton().alpha(), 1);
    EXPECT_DOUBLE_EQ(prompt->autoCastButton().scaleX(), 1);
}

TEST_F(ModalAutoCastElvesTest, EachButtonPlaysItsSoundTracksAndDispatches)
{
    struct Case {
        const char* name;
        scene::DisplayObject& button;
        SeenEvent event;
        std::vector<std::pair<std::string, std::string>> analytics;
    };
    const Case cases[] = {
        { "close", prompt->closeButton(), { "closeModal", -1, "Back_Arrow" },
            { { "AutocastPrompt", "Close" } } },
        { "add elf", prompt->addElfButton(), { "openModal", ModalManager::MODAL_ADD_PHOTO, "Elf_Add" }, {} },
        { "auto-cast", prompt->autoCastButton(), { "eventAutocastMissingHeads", -1, "Elf_Add" },
            { { "AutocastPrompt", "AutoCast" } } },
    };
    const std::array<int, 5> casting { 0, -1, 2, -1, 3 }; // elves 2 and 4 empty
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppConstants::casting = casting;
        // 4 is neither the first empty index, 1, nor the -1 for none, so any write by a button
        // would show.
        AppConstants::selectedThumb = 4;
        show();
        // Drops whatever showing the prompt sent, leaving only the tap's own event.
        bed.events.clear();
        // The analytics are not cleared between rounds; the count taken here marks the part to cut
        // off afterwards.
        const auto before = analyticsEvents().size();
        ASSERT_TRUE(bed.harness.tap(c.button));
        EXPECT_EQ(bed.events, std::vector<SeenEvent> { c.event });
        auto analytics = analyticsEvents();
        analytics.erase(analytics.begin(), analytics.begin() + long(before));
        EXPECT_EQ(analytics, c.analytics);
        // The prompt never casts; only the add-elf button chooses the first empty elf.
        EXPECT_EQ(AppConstants::casting, casting);
        EXPECT_EQ(AppConstants::selectedThumb, c.event.type == "openModal" ? 1 : 4);
    }
}

TEST_F(ModalAutoCastElvesTest, AddElfWithNoEmptyElfChoosesNone)
{
    // No -1 in the list, so the search finds nothing and selectedThumb becomes -1, yet the photo
    // modal is still opened.
    AppConstants::casting = { 0, 1, 2, 3, 4 };
    show();
    ASSERT_TRUE(bed.harness.tap(prompt->addElfButton()));
    EXPECT_EQ(AppConstants::selectedThumb, -1);
    EXPECT_EQ(bed.events.back().type, "openModal");
}

TEST_F(ModalAutoCastElvesTest, DeafOnceItLeaves)
{
    show();
    prompt->animateOut();
    // Tapped with no time passed since animateOut(): the prompt has to stop listening at once, not
    // when its exit ends. Only after the 0.6 s below is it checked to be off the stage.
    bed.harness.tap(prompt->closeButton());
    bed.harness.tap(prompt->autoCastButton());
    EXPECT_TRUE(bed.events.empty());
    bed.harness.advance(0.6);
    EXPECT_EQ(prompt->parent(), nullptr);
}
