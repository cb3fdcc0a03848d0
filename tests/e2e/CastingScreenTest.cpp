#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <scene/AssetManager.h>
#include <scene/Button.h>
#include <scene/Image.h>
#include <scene/Texture.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/screens/ScreenCasting.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/elfCastables/ElfCastable.h>
#include <string>
#include <support/Harness.h>
#include <vector>

using snowtrot::AppConstants;
using snowtrot::ElfCastable;
using snowtrot::ModalManager;
using snowtrot::ScreenCasting;
using support::Harness;

namespace {

/// A face colour per head slot, so a screenshot tells which head sits where.
constexpr std::array<uint32_t, 10> FACE_COLOURS { 0xF2C29B, 0xE0A070, 0xC68642, 0x8D5524, 0xFFDBAC, 0xF1C27D,
    0xE8B48F, 0xD9A066, 0xB07040, 0x6B4423 };

/// The 960,000 bytes of a head file: a filled oval face with two eyes and a mouth, transparent
/// around it, in A, R, G, B order.
std::vector<uint8_t> headFileBytes(int slot)
{
    std::vector<uint8_t> bytes(400 * 600 * 4, 0);
    const uint32_t face = FACE_COLOURS[slot];
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 400; ++x) {
            const double dx = (x - 200) / 195.0, dy = (y - 300) / 295.0;
            if (dx * dx + dy * dy > 1) continue;
            uint32_t colour = face;
            const double eyeL = (x - 130) * (x - 130) + (y - 250) * (y - 250);
            const double eyeR = (x - 270) * (x - 270) + (y - 250) * (y - 250);
            const double mouth
                = ((x - 200) / 80.0) * ((x - 200) / 80.0) + ((y - 440) / 25.0) * ((y - 440) / 25.0);
            if (eyeL < 700 || eyeR < 700) colour = 0x202020;
            if (mouth < 1) colour = 0xB03030;
            uint8_t* pixel = &bytes[(size_t(y) * 400 + x) * 4];
            pixel[0] = 0xFF;
            pixel[1] = uint8_t(colour >> 16);
            pixel[2] = uint8_t(colour >> 8);
            pixel[3] = uint8_t(colour);
        }
    }
    return bytes;
}

/// The whole app on the scripted 1136 x 640 phone, started with saved heads and a stored casting,
/// and stepped until the casting screen's entrance has played.
class CastingScreenTest : public ::testing::Test {
protected:
    void boot(const std::vector<int>& savedSlots, const std::string& latestCasting)
    {
        harness.addStartupHook([savedSlots, latestCasting](Harness& h) {
            const std::filesystem::path folder = std::filesystem::path(h.storageDirectory()) / "settings";
            std::filesystem::create_directories(folder);
            for (int slot : savedSlots) {
                const auto bytes = headFileBytes(slot);
                std::ofstream out(folder / snowtrot::MastersHandler::fileName(slot), std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            }
            snowtrot::CacheManager::setStorageDirectory(h.storageDirectory());
            ASSERT_TRUE(snowtrot::SettingsManager::saveSetting(
                snowtrot::SettingsManager::SETTING_LATEST_CASTING, latestCasting)
                            .ok());
        });
        harness.start([](Harness&) { return std::make_shared<snowtrot::Snowtrot>(); });
        ASSERT_TRUE(harness.stepUntil([this] { return root() && root()->activeScreen(); }, 30));
        // The entrance: the last pop-in ends 1.9 s after the screen is shown.
        harness.advance(2);
    }

    snowtrot::Root* root() const { return dynamic_cast<snowtrot::Root*>(harness.root()); }
    ScreenCasting& screen() const
    {
        auto found
            = std::dynamic_pointer_cast<ScreenCasting>(snowtrot::CommonObjects::getScreen("CastingScreen"));
        return *found;
    }
    ElfCastable& elf(int slot) const { return *screen().elves()[slot]; }
    /// The middle of the elf's face, in design units.
    platform::Point faceOf(int slot) const
    {
        auto box = harness.designBounds(*elf(slot).userHead);
        return { box.x + box.width / 2, box.y + box.height * 0.6 };
    }
    platform::Point hatOf(int slot) const
    {
        auto box = harness.designBounds(*elf(slot).front);
        return { box.x + box.width / 2, box.y + box.height / 2 };
    }
    /// A spot of the screen where nothing but the background lies.
    static constexpr platform::Point EMPTY_SPACE { 12, 160 };

    bool eraseButtonUp(int slot) const
    {
        auto& button = *elf(slot).eraseBtn;
        return button.parent() && button.scaleX() > 0.99;
    }
    bool eraseButtonDown(int slot) const { return elf(slot).eraseBtn->scaleX() < 0.01; }
    int soundCount(const std::string& name) const
    {
        const auto& played = harness.soundsPlayed();
        return int(std::count(played.begin(), played.end(), name));
    }
    const platform::AnalyticsHit* lastEvent() const
    {
        const auto& hits = harness.analyticsHits();
        for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
            if (hit->kind == platform::AnalyticsHit::Kind::Event) return &*hit;
        }
        return nullptr;
    }

    Harness harness;
};

TEST_F(CastingScreenTest, FirstTapShowsTheEraseButtonASecondRemovesTheHeadWhenTheDropEnds)
{
    boot({ 0, 1, 2, 3, 4 }, "0%1%2%3%4");
    ASSERT_EQ(root()->activeScreenName(), "CastingScreen");
    ASSERT_TRUE(elf(1).isCasted());

    harness.tap(faceOf(1));
    harness.advance(0.5);
    EXPECT_EQ(elf(1).getMode(), ElfCastable::MODE_ERASOR);
    EXPECT_TRUE(eraseButtonUp(1));
    for (int other : { 0, 2, 3, 4 })
        EXPECT_TRUE(eraseButtonDown(other)) << "elf " << other + 1;

    // A tap on empty space hides the button instead of removing anything.
    harness.tap(EMPTY_SPACE);
    harness.advance(0.3);
    EXPECT_EQ(elf(1).getMode(), ElfCastable::MODE_SELECTOR);
    EXPECT_TRUE(eraseButtonDown(1));
    EXPECT_EQ(AppConstants::casting[1], 1);

    harness.tap(faceOf(1));
    harness.advance(0.5);
    ASSERT_TRUE(eraseButtonUp(1));
    const int deletes = soundCount("Delete_X");

    // The hat is not the erase button; a tap anywhere on the elf removes the head.
    harness.press(hatOf(1));
    harness.step();
    harness.release(hatOf(1));
    EXPECT_EQ(soundCount("Delete_X"), deletes + 1);
    harness.advance(0.2);
    EXPECT_EQ(AppConstants::casting[1], 1) << "the slot empties only when the drop ends";
    EXPECT_EQ(screen().addButton().upState(), snowtrot::Root::assets().getTexture("btn-add-elf-disabled"));
    EXPECT_TRUE(elf(1).isCasted());

    harness.advance(0.12);
    EXPECT_EQ(AppConstants::casting[1], -1);
    EXPECT_FALSE(elf(1).isCasted());
    EXPECT_EQ(screen().addButton().upState(), snowtrot::Root::assets().getTexture("btn-add-elf"));
    EXPECT_EQ(soundCount("Elf_Rotate"), 1);
    harness.advance(0.4);
    EXPECT_DOUBLE_EQ(elf(1).y(), AppConstants::screenHeight());
    EXPECT_DOUBLE_EQ(elf(1).alpha(), 1);
    EXPECT_DOUBLE_EQ(elf(1).scaleX(), ScreenCasting::ELF_SCALE);
    EXPECT_DOUBLE_EQ(elf(1).userHeadHolder->alpha(), 0);
    // The other elves kept their heads.
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, -1, 2, 3, 4 }));
}

TEST_F(CastingScreenTest, AllFiveCastTheAddButtonLooksDisabledAndShowsEveryEraseButton)
{
    boot({ 0, 1, 2, 3, 4 }, "4%3%2%1%0");
    auto& add = screen().addButton();
    EXPECT_EQ(add.upState(), snowtrot::Root::assets().getTexture("btn-add-elf-disabled"));
    EXPECT_EQ(add.downState(), add.upState());
    EXPECT_TRUE(add.enabled());
    const int modalBefore = root()->getModalManager()->currentModalIndex;

    harness.tap(harness.designBounds(add).x + add.width() / 2, add.y());
    harness.advance(0.5);
    EXPECT_EQ(root()->getModalManager()->currentModalIndex, modalBefore) << "no modal opens";
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(elf(slot).getMode(), ElfCastable::MODE_ERASOR) << "elf " << slot + 1;
        EXPECT_TRUE(eraseButtonUp(slot)) << "elf " << slot + 1;
    }

    // The buttons stay up after the release; a tap on an elf now removes its head at once.
    harness.tap(faceOf(3));
    harness.advance(0.35);
    EXPECT_EQ(AppConstants::casting[3], -1);
    // Removing a head puts every elf back in selector mode.
    harness.advance(0.25);
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_TRUE(eraseButtonDown(slot)) << "elf " << slot + 1;
    EXPECT_EQ(add.upState(), snowtrot::Root::assets().getTexture("btn-add-elf"));
}

TEST_F(CastingScreenTest, AddButtonAndEmptyElvesOpenTheAddPhotoModalForTheirSlot)
{
    boot({ 1, 3, 4 }, "-1%1%-1%3%4");
    auto& manager = *root()->getModalManager();
    auto& add = screen().addButton();

    harness.tap(harness.designBounds(add).x + add.width() / 2, add.y());
    EXPECT_EQ(AppConstants::selectedThumb, 0);
    EXPECT_EQ(manager.currentModalIndex, ModalManager::MODAL_ADD_PHOTO);

    // An empty elf takes taps on its (see-through) face as well as on its hat.
    struct Case {
        int slot;
        bool onHat;
    };
    for (const Case& tapped : { Case { 2, false }, Case { 0, true } }) {
        SCOPED_TRACE("elf " + std::to_string(tapped.slot + 1) + (tapped.onHat ? " hat" : " face"));
        root()->getModalManager()->closeModal();
        harness.advance(1);
        manager.currentModalIndex = -1;
        AppConstants::selectedThumb = -1;
        harness.tap(tapped.onHat ? hatOf(tapped.slot) : faceOf(tapped.slot));
        EXPECT_EQ(AppConstants::selectedThumb, tapped.slot);
        EXPECT_EQ(manager.currentModalIndex, ModalManager::MODAL_ADD_PHOTO);
    }
}

TEST_F(CastingScreenTest, DanceWithFourCastSendsFourAndOpensTheAutoCastPrompt)
{
    boot({ 0, 1, 2 }, "0%1%-1%2%0");
    auto& dance = screen().danceButton();
    harness.tap(harness.designBounds(dance).x + dance.width() / 2, dance.y());

    EXPECT_EQ(soundCount("Dance"), 1);
    const auto* event = lastEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->category, "Casting");
    EXPECT_EQ(event->action, "Dance");
    EXPECT_EQ(event->label, "Snowtrot");
    EXPECT_EQ(event->value, 4);
    EXPECT_EQ(root()->getModalManager()->currentModalIndex, ModalManager::MODAL_AUTOCAST_ELVES);
    EXPECT_EQ(root()->activeScreenName(), "CastingScreen");
}

TEST_F(CastingScreenTest, DanceWithFiveCastOpensThePlayer)
{
    boot({ 0, 1 }, "0%1%1%0%1");
    // Every erase button up first: the dance button leaves them as they are.
    auto& add = screen().addButton();
    harness.tap(harness.designBounds(add).x + add.width() / 2, add.y());
    auto& dance = screen().danceButton();
    harness.tap(harness.designBounds(dance).x + dance.width() / 2, dance.y());

    const auto* event = lastEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->value, 5);
    EXPECT_EQ(root()->activeScreenName(), "VideoPlayerScreen");
    // Off screen, the casting screen no longer hears touches: a tap elsewhere leaves the modes.
    harness.tap(EMPTY_SPACE);
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(elf(slot).getMode(), ElfCastable::MODE_ERASOR) << "elf " << slot + 1;
}

TEST_F(CastingScreenTest, InfoButtonOpensTheAppInfo)
{
    boot({ 0 }, "0%-1%-1%-1%-1");
    harness.tap(harness.designBounds(screen().infoButton()).x + 20, 30);
    EXPECT_EQ(soundCount("Question_Mark_Button_002"), 1);
    EXPECT_EQ(root()->getModalManager()->currentModalIndex, ModalManager::MODAL_APP_INFO);
}

TEST_F(CastingScreenTest, EntranceStartsFromItsPosesAndSettlesInPlace)
{
    boot({ 0 }, "0%-1%0%-1%0");
    const double height = AppConstants::screenHeight();
    screen().refreshViewState();
    const std::array<double, 5> dx { -80, -40, 0, -40, 80 };
    const std::array<double, 5> rotation { -0.6, -0.3, 0, 0.3, 0.6 };
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE("elf " + std::to_string(slot + 1));
        EXPECT_DOUBLE_EQ(elf(slot).x(), screen().restingX(slot) + dx[slot]);
        EXPECT_DOUBLE_EQ(elf(slot).y(), height + 50);
        EXPECT_DOUBLE_EQ(elf(slot).scaleX(), 0.5);
        EXPECT_DOUBLE_EQ(elf(slot).alpha(), 0);
        EXPECT_NEAR(elf(slot).rotation(), rotation[slot], 1e-9);
    }
    // 0.21 s in: elves 3 and 4 have set off, 2, 1 and 5 wait for their delays.
    harness.advance(0.21);
    EXPECT_GT(elf(2).alpha(), 0);
    EXPECT_GT(elf(3).alpha(), 0);
    EXPECT_DOUBLE_EQ(elf(1).alpha(), 0);
    EXPECT_DOUBLE_EQ(elf(0).alpha(), 0);
    EXPECT_DOUBLE_EQ(elf(4).alpha(), 0);
    EXPECT_DOUBLE_EQ(screen().infoButton().alpha(), 0);

    harness.advance(2);
    // The columns 48, 144, 240, 336, 432 nudged by 30, 27, 17, 2, -22, plus
    // half the width remainder (44 on this phone).
    const std::array<double, 5> resting { 122, 215, 301, 382, 454 };
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE("elf " + std::to_string(slot + 1));
        EXPECT_DOUBLE_EQ(elf(slot).x(), resting[slot]);
        EXPECT_DOUBLE_EQ(elf(slot).y(), height);
        EXPECT_DOUBLE_EQ(elf(slot).scaleX(), 0.9);
        EXPECT_DOUBLE_EQ(elf(slot).alpha(), 1);
        EXPECT_NEAR(elf(slot).rotation(), 0, 1e-9);
    }
    EXPECT_DOUBLE_EQ(screen().infoButton().alpha(), 1);
    EXPECT_DOUBLE_EQ(screen().infoButton().scaleX(), 1);
    // Uncast elves show no face; cast ones show theirs.
    EXPECT_DOUBLE_EQ(elf(1).userHeadHolder->alpha(), 0);
    EXPECT_DOUBLE_EQ(elf(2).userHeadHolder->alpha(), 1);
}

TEST_F(CastingScreenTest, WithTheLastHeadGoneTheHomeScreenTakesOver)
{
    boot({ 2 }, "2%-1%-1%-1%-1");
    snowtrot::MastersHandler::deleteUserMaster(2);
    // As the library reports a deleted head: the active screen is shown again.
    snowtrot::AppEvent disposed(snowtrot::Root::EVENT_DISPOSE_USER_HEAD, 2);
    screen().dispatchEvent(disposed);
    EXPECT_EQ(root()->activeScreenName(), "HomeScreen");
    EXPECT_EQ(harness.analyticsViews().back(), "Home") << "the casting screen tracked no view of its own";
    EXPECT_FALSE(screen().parent());

    // A refresh asked for while away hands over again rather than showing empty elves.
    screen().refreshViewState();
    EXPECT_EQ(root()->activeScreenName(), "HomeScreen");
}

TEST_F(CastingScreenTest, ARefreshMidEntranceOrMidRemovalStartsAfresh)
{
    boot({ 0, 1, 2, 3, 4 }, "0%1%2%3%4");
    const double height = AppConstants::screenHeight();
    const std::array<double, 5> dx { -80, -40, 0, -40, 80 };

    // Half-way through an entrance: every elf is back at its starting pose and waits its full
    // delay again; the first entrance no longer moves them.
    screen().refreshViewState();
    harness.advance(0.6);
    ASSERT_GT(elf(0).alpha(), 0);
    screen().refreshViewState();
    harness.advance(0.3);
    for (int slot : { 0, 4 }) {
        SCOPED_TRACE("elf " + std::to_string(slot + 1));
        EXPECT_DOUBLE_EQ(elf(slot).alpha(), 0);
        EXPECT_DOUBLE_EQ(elf(slot).x(), screen().restingX(slot) + dx[slot]);
        EXPECT_DOUBLE_EQ(elf(slot).y(), height + 50);
    }
    harness.advance(2);
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE("elf " + std::to_string(slot + 1));
        EXPECT_DOUBLE_EQ(elf(slot).x(), screen().restingX(slot));
        EXPECT_DOUBLE_EQ(elf(slot).alpha(), 1);
    }

    // A head on its way out stays cast when a refresh comes before the drop ends.
    harness.tap(faceOf(2));
    harness.advance(0.5);
    harness.tap(faceOf(2));
    harness.advance(0.1);
    screen().refreshViewState();
    harness.advance(2);
    EXPECT_EQ(AppConstants::casting[2], 2);
    EXPECT_TRUE(elf(2).isCasted());
    EXPECT_EQ(soundCount("Elf_Rotate"), 0);
    EXPECT_EQ(elf(2).getMode(), ElfCastable::MODE_SELECTOR);
    EXPECT_DOUBLE_EQ(elf(2).y(), height);
}

TEST_F(CastingScreenTest, ASlotWhoseHeadHasNoTextureCountsAsCastButCannotBeErased)
{
    // Elf 5 names head 5, which has no file.
    boot({ 0, 1, 2, 3 }, "0%1%2%3%5");
    ASSERT_EQ(AppConstants::casting[4], 5);
    EXPECT_FALSE(elf(4).isCasted());
    EXPECT_DOUBLE_EQ(elf(4).userHeadHolder->alpha(), 0);
    EXPECT_EQ(screen().addButton().upState(), snowtrot::Root::assets().getTexture("btn-add-elf-disabled"));

    const int modalBefore = root()->getModalManager()->currentModalIndex;
    for (int tap = 0; tap < 2; ++tap) {
        SCOPED_TRACE("tap " + std::to_string(tap + 1));
        const int deletes = soundCount("Delete_X");
        harness.tap(faceOf(4));
        harness.advance(0.5);
        EXPECT_EQ(soundCount("Delete_X"), deletes + 1);
        EXPECT_EQ(elf(4).getMode(), ElfCastable::MODE_SELECTOR);
        EXPECT_TRUE(eraseButtonDown(4));
        EXPECT_EQ(AppConstants::casting[4], 5);
        EXPECT_DOUBLE_EQ(elf(4).alpha(), 1);
    }
    EXPECT_EQ(root()->getModalManager()->currentModalIndex, modalBefore);
}

TEST_F(CastingScreenTest, FiveHeadsScreenshot)
{
    boot({ 0, 1, 2, 3, 4 }, "0%1%2%3%4");
    harness.advance(0.5);
    auto picture = harness.screenshot();
    // Each elf shows its own head's colour in the middle of its face.
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE("elf " + std::to_string(slot + 1));
        const auto face = harness.toDevice(faceOf(slot));
        EXPECT_EQ(picture.getPixel32(int(face.x), int(face.y)) & 0xFFFFFF, FACE_COLOURS[slot]);
    }
    if (const char* folder = std::getenv("SNOWTROT_SCREENSHOT_DIR")) {
        EXPECT_TRUE(harness.saveScreenshot(std::string(folder) + "/casting-five-heads.png"));
    }
}

}

TEST_F(CastingScreenTest, TouchesOnAnOpenModalAreTheModalsNotTheScreens)
{
    boot({ 0, 1 }, "0%1%-1%-1%-1");
    harness.tap(faceOf(0));
    harness.advance(0.5);
    ASSERT_EQ(elf(0).getMode(), ElfCastable::MODE_ERASOR);

    auto& modals = *root()->getModalManager();
    modals.openModal(ModalManager::MODAL_USER_LIBRARY);
    harness.advance(1.5);
    auto* title = harness.find("library-title");
    ASSERT_TRUE(title && Harness::isShown(*title));
    harness.tap(*title); // on the library's box
    harness.tap(EMPTY_SPACE); // on the backdrop beside it
    harness.advance(0.3);
    EXPECT_EQ(elf(0).getMode(), ElfCastable::MODE_ERASOR);
    EXPECT_TRUE(eraseButtonUp(0));

    // With the modal away, the same tap on empty space is the screen's again.
    modals.closeModal();
    harness.advance(1);
    harness.tap(EMPTY_SPACE);
    harness.advance(0.3);
    EXPECT_EQ(elf(0).getMode(), ElfCastable::MODE_SELECTOR);
}

namespace {

/// Auto-casting from the casting screen, as the prompt's button does; the player is due 1.5 s later.
void autoCast(snowtrot::Root& root)
{
    snowtrot::AppEvent event(snowtrot::Root::EVENT_AUTOCAST_MISSING_HEADS);
    root.activeScreen()->dispatchEvent(event);
}

}

TEST_F(CastingScreenTest, AutoCastShowsTheNewHeadsOnTheScreenBeforeThePlayerOpens)
{
    boot({ 4 }, "4%-1%-1%-1%-1");
    autoCast(*root());
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 4, 4, 4, 4, 4 }));
    harness.advance(1.3); // the entrance has settled, the dance is not yet due
    ASSERT_EQ(root()->activeScreenName(), "CastingScreen");
    const auto head = snowtrot::MastersHandler::getUserMasterTexture(4);
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE("elf " + std::to_string(slot + 1));
        EXPECT_TRUE(elf(slot).isCasted());
        EXPECT_EQ(elf(slot).userHead->texture(), head);
        EXPECT_TRUE(Harness::isShown(*elf(slot).userHead));
    }
    harness.advance(0.3);
    EXPECT_EQ(root()->activeScreenName(), "VideoPlayerScreen");
}

TEST_F(CastingScreenTest, AHeadRemovedBeforeTheAutoCastDanceIsDueKeepsThePlayerClosed)
{
    boot({ 0, 1 }, "0%1%-1%-1%-1");
    autoCast(*root());
    harness.advance(0.85); // the middle elf has risen
    harness.tap(faceOf(2));
    harness.advance(0.1);
    harness.tap(faceOf(2)); // removed when its 0.3 s drop ends, before 1.5 s
    harness.advance(0.5);
    ASSERT_EQ(AppConstants::casting[2], -1);
    harness.advance(2);
    // Neither the player nor, for the elf now empty, the auto-cast prompt again.
    EXPECT_EQ(root()->activeScreenName(), "CastingScreen");
    auto& modals = *root()->getModalManager();
    EXPECT_TRUE(!modals.currentModal || modals.currentModal->parent() != &modals);
    EXPECT_DOUBLE_EQ(modals.alpha(), 0);
}

TEST_F(CastingScreenTest, AnotherModalOrScreenBeforeTheAutoCastDanceIsDueKeepsThePlayerClosed)
{
    boot({ 0, 1 }, "0%1%-1%-1%-1");
    autoCast(*root());
    harness.advance(0.5);
    snowtrot::AppEvent open(ModalManager::OPEN_MODAL, ModalManager::MODAL_APP_INFO);
    screen().dispatchEvent(open); // as the info button does, once it has popped in
    ASSERT_EQ(root()->getModalManager()->currentModalIndex, ModalManager::MODAL_APP_INFO);
    harness.advance(2);
    EXPECT_EQ(root()->activeScreenName(), "CastingScreen");
    EXPECT_EQ(root()->getModalManager()->currentModal->parent(), root()->getModalManager().get());

    // A second auto-cast, then the casting screen is left for another screen.
    autoCast(*root());
    harness.advance(0.5);
    root()->showScreen(snowtrot::Root::SCREEN_TOUCH_BOARD);
    harness.advance(2);
    EXPECT_EQ(root()->activeScreenName(), "TouchBoardScreen");
}
