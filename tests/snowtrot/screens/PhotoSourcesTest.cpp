/*
 * Exercises the home screen and the add-photo modal against a scripted device whose photo sources
 * are switched on or off for each test. The device is scripted first, then a view is attached and
 * time is advanced past its entrance, and only then are buttons tapped. Results are read from what
 * the fixture records: app events with their data, sounds and analytics. Source buttons come from
 * CommonObjects and outlive a single view, so using one view can affect the next.
 */
#include <gtest/gtest.h>
#include <scene/Button.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalAddPhoto.h>
#include <snowtrot/screens/ScreenHome.h>
#include <support/ViewFixture.h>

using namespace snowtrot;

namespace {

/// Which photo sources the scripted device offers.
struct Sources {
    // All sources default to true, so `{}` means a fully equipped device. Tests also fill this by
    // position, so the field order matters: { true, false, false } offers the camera roll alone.
    bool cameraRoll = true;
    bool camera = true;
    bool facebook = true;
};

struct PhotoSources : testing_views::ViewFixture {
    // Scripts the device inside the constructor, so availability is settled before a show helper
    // builds a view that depends on it.
    PhotoSources(Sources sources, int width = 480, int height = 320)
        : ViewFixture(width, height)
    {
        harness.scripted().photoLibrary.setBrowseSupported(sources.cameraRoll);
        // A device without a camera is expressed as an empty camera list, not as a flag.
        harness.scripted().camera.setCameras(
            sources.camera ? std::vector<std::string> { "back" } : std::vector<std::string> {});
        // Both flags move together, so general social support never stands in for Facebook
        // support.
        harness.scripted().social.setSupported(sources.facebook);
        harness.scripted().social.setFacebookSupported(sources.facebook);
    }

    // Fills slots 0 to count - 1. ASSERT_TRUE returns from the enclosing function, so this helper
    // has to stay void.
    void saveHeads(int count)
    {
        for (int slot = 0; slot < count; ++slot)
            ASSERT_TRUE(
                MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, 0xFF445566), true).ok());
    }

    std::shared_ptr<ScreenHome> showHome()
    {
        auto home = std::make_shared<ScreenHome>();
        root->addChild(home);
        home->addListeners();
        home->animateIn();
        // Lets the entrance play out, so positions and taps are tested on a settled screen.
        harness.advance(2.5);
        return home;
    }

    // Shows the modal without an addListeners call, which showHome does make; the modal's buttons
    // answer taps all the same.
    std::shared_ptr<ModalAddPhoto> showModal()
    {
        auto modal = std::make_shared<ModalAddPhoto>();
        root->addChild(modal);
        modal->animateIn();
        harness.advance(1.5);
        return modal;
    }

    std::vector<std::shared_ptr<scene::Button>> order() const
    {
        return { CommonObjects::getBtnCameraRoll(), CommonObjects::getBtnCamera(),
            CommonObjects::getBtnFacebook(), CommonObjects::getBtnUserHeads() };
    }

    // Counts analytics hits of kind Event and leaves out other kinds, so a before and after
    // difference measures what a tap reported. Each comparison adds 0 or 1.
    size_t eventCount() const
    {
        size_t count = 0;
        for (auto& hit : harness.analyticsHits())
            count += hit.kind == platform::AnalyticsHit::Kind::Event;
        return count;
    }
};

}

TEST(ScreenHome, ThreeSourcesStandAtQuartersOfTheSafeWidth)
{
    PhotoSources fixture({}, 1136, 640);
    auto home = fixture.showHome();
    auto& buttons = home->sourceButtons();
    ASSERT_EQ(buttons.size(), 3u);
    // Three buttons split a 480 unit width into four parts, giving centres at 120, 240 and 360.
    // Half of the leftover width is added to each, which keeps the row centred on wider screens.
    const double shift = AppConstants::remainderWidth / 2.0;
    EXPECT_DOUBLE_EQ(buttons[0]->x(), 120 + shift);
    EXPECT_DOUBLE_EQ(buttons[1]->x(), 240 + shift);
    EXPECT_DOUBLE_EQ(buttons[2]->x(), 360 + shift);
    EXPECT_EQ(buttons[0], CommonObjects::getBtnCameraRoll());
    EXPECT_FALSE(home->isNotSupportedLabelShown());
    // Comparing whole lists also proves that nothing else was played or viewed during the
    // entrance.
    EXPECT_EQ(fixture.harness.soundsPlayed(), std::vector<std::string> { "Home_Screen_Appear" });
    EXPECT_EQ(fixture.harness.analyticsViews(), std::vector<std::string> { "Home" });
}

TEST(ScreenHome, NoSourceShowsTheNotSupportedLabel)
{
    PhotoSources fixture({ false, false, false });
    auto home = fixture.showHome();
    EXPECT_TRUE(home->sourceButtons().empty());
    EXPECT_TRUE(home->isNotSupportedLabelShown());
}

TEST(ScreenHome, SourceButtonsOpenTheirSourcesAndInfoTheInfoModal)
{
    PhotoSources fixture({});
    auto home = fixture.showHome();
    const std::pair<std::shared_ptr<scene::Button>, const char*> expected[] = {
        { CommonObjects::getBtnCameraRoll(), "eventOpenCameraRoll" },
        { CommonObjects::getBtnCamera(), "eventOpenCameraUI" },
        { CommonObjects::getBtnFacebook(), "eventOpenFacebookPhotos" },
    };
    for (auto& [button, event] : expected) {
        SCOPED_TRACE(event);
        // Cleared before each tap, so the equality below means exactly one event per tap.
        fixture.appEvents.clear();
        fixture.harness.tap(*button);
        EXPECT_EQ(fixture.appEvents, std::vector<std::string> { event });
        EXPECT_EQ(fixture.harness.soundsPlayed().back(), "Add_Photo_Button");
    }
    // Read from the end, because showing the screen may have recorded hits of its own. The last
    // three are in tap order, so size - 3 belongs to the camera roll.
    auto hits = fixture.harness.analyticsHits();
    ASSERT_GE(hits.size(), 3u);
    EXPECT_EQ(hits[hits.size() - 3].action, "CameraRoll");
    EXPECT_EQ(hits[hits.size() - 2].action, "TakePhoto");
    EXPECT_EQ(hits[hits.size() - 1].action, "FacebookPhoto");

    fixture.appEvents.clear();
    // The info button is reached by position, 30 units in from the top right corner. Its event
    // carries the modal number as an int; any_cast throws if the type differs.
    fixture.harness.tap(AppConstants::screenWidth() - 30, 30);
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "openModal" });
    EXPECT_EQ(std::any_cast<int>(fixture.appEventData.back()), 0);
    EXPECT_EQ(fixture.harness.soundsPlayed().back(), "Question_Mark_Button_002");
}

TEST(ModalAddPhoto, BoxAndButtonsFollowTheCount)
{
    struct Case {
        const char* name;
        Sources sources;
        int savedHeads;
        // Available sources plus one button when a head is saved: the camera roll alone with one
        // head gives 2.
        size_t buttons;
        const char* box;
    };
    const Case cases[] = {
        { "all four", {}, 1, 4, "add-photo-box" },
        { "no facebook, one head", { true, true, false }, 1, 3, "add-photo-box-medium" },
        { "two", { true, false, false }, 1, 2, "add-photo-box-small" },
        { "one", { false, false, false }, 1, 1, "add-photo-box-mini" },
        { "none", { false, false, false }, 0, 0, "add-photo-box" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case. The last case expects no saved head although earlier ones
        // stored some, so the store has to start empty each time.
        PhotoSources fixture(c.sources);
        fixture.saveHeads(c.savedHeads);
        auto modal = fixture.showModal();
        EXPECT_EQ(modal->sourceButtons().size(), c.buttons);
        EXPECT_EQ(modal->boxTexture(), c.box);
        EXPECT_EQ(modal->isNotSupportedLabelShown(), c.buttons == 0);
        if (c.buttons == 4 || c.buttons == 0) {
            EXPECT_NEAR(modal->box().width(), AppConstants::screenWidth() - 60, 1e-9);
        }
        // Equal columns across the box less 20 units each side.
        const double boxWidth = modal->box().width();
        // Columns are cut to whole units. On a screen 480 units wide the full box is 420, so four
        // buttons get (420 - 40) / 4 = 95 each and the first centre is 20 + 47.5 + 30 = 97.5. With
        // no buttons the division is skipped.
        const int column = c.buttons ? int((boxWidth - 40) / double(c.buttons)) : 0;
        for (size_t i = 0; i < c.buttons; ++i) {
            EXPECT_NEAR(modal->sourceButtons()[i]->x(),
                20 + column / 2.0 + column * double(i) + (AppConstants::screenWidth() - boxWidth) / 2, 1e-9);
            EXPECT_DOUBLE_EQ(modal->sourceButtons()[i]->scaleX(), 1); // popped in
        }
        EXPECT_EQ(fixture.harness.soundsPlayed(), std::vector<std::string> { "Add_Photo_Appear" });
    }
}

TEST(ModalAddPhoto, FullStoreSendsSourcesToTheTooManyElvesPrompt)
{
    PhotoSources fixture({});
    // Ten saved heads fill the store, so a new photo would have no slot.
    fixture.saveHeads(10);
    auto modal = fixture.showModal();
    const size_t eventsBefore = fixture.eventCount();
    for (int i = 0; i < 3; ++i) {
        fixture.appEvents.clear();
        fixture.harness.tap(*modal->sourceButtons()[i]);
        EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "openModal" });
        EXPECT_EQ(std::any_cast<int>(fixture.appEventData.back()), 12);
        EXPECT_EQ(fixture.harness.soundsPlayed().back(), "Add_Photo_Button");
    }
    // A source turned away by the prompt reports no analytics event.
    EXPECT_EQ(fixture.eventCount(), eventsBefore);

    fixture.appEvents.clear();
    // The fourth button leads to the saved heads and needs no free slot, so it opens its own modal
    // and is counted as an event.
    fixture.harness.tap(*modal->sourceButtons()[3]);
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "openModal" });
    EXPECT_EQ(std::any_cast<int>(fixture.appEventData.back()), 10);
    EXPECT_EQ(fixture.eventCount(), eventsBefore + 1);
}

TEST(ModalAddPhoto, CloseButtonClosesWhenTheTouchEnds)
{
    PhotoSources fixture({});
    auto modal = fixture.showModal();
    // The box is centred on the screen, so its right edge lies half a box width from the middle.
    // The touch point is on that edge, 5 units below the top.
    auto closeX = AppConstants::screenWidth() / 2 + modal->box().width() / 2;
    auto closeY = AppConstants::screenHeight() / 2 - modal->box().height() / 2 + 5;
    fixture.harness.press({ closeX, closeY });
    fixture.harness.step();
    EXPECT_TRUE(fixture.appEvents.empty());
    fixture.harness.release({ closeX + 40, closeY + 40 }); // lifted elsewhere still counts
    fixture.harness.step();
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "closeModal" });
    EXPECT_EQ(fixture.harness.soundsPlayed().back(), "Back_Arrow");
}

TEST(ScreenHome, AfterTheModalWasUsedASourceActsOnce)
{
    PhotoSources fixture({});
    fixture.saveHeads(1);
    auto modal = fixture.showModal();
    // The modal has used the shared buttons before the home screen takes them over. A listener
    // left behind would double the event, the sound or the analytics hit counted below.
    modal->animateOut();
    fixture.harness.advance(1.0);
    MastersHandler::deleteUserMaster(0);

    auto home = fixture.showHome();
    // The modal has already played sounds, so the checks use differences instead of totals.
    const size_t soundsBefore = fixture.harness.soundsPlayed().size();
    const size_t eventsBefore = fixture.eventCount();
    fixture.appEvents.clear();
    fixture.harness.tap(*CommonObjects::getBtnCamera());
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "eventOpenCameraUI" });
    EXPECT_EQ(fixture.harness.soundsPlayed().size(), soundsBefore + 1);
    EXPECT_EQ(fixture.eventCount(), eventsBefore + 1);
}
