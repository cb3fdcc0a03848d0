/*
 * Tests the library of saved heads: ten slots that either cast a head onto the chosen elf or, in
 * delete mode, lead through a confirmation to its removal. Heads are stored through MastersHandler
 * before the library is shown, taps go to positions measured on the laid-out objects, and results
 * are read from the library, the shared AppConstants and the events that reach the root. Many
 * steps are followed by an advance of the virtual clock, because the trash button locks for a
 * second and the confirmation animates. A last test drives the library inside a real modal layer
 * to take screenshots.
 */
#include <algorithm>
#include <any>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/modals/ModalUserLibrary.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/HeadButton.h>
#include <snowtrot/utils/SettingsManager.h>
#include <support/AppAssets.h>
#include <support/Harness.h>
#include <utility>
#include <vector>

using namespace snowtrot;
using platform::Point;

namespace {

using Library = ModalUserLibrary;

/// One face colour per slot, so a picture tells the heads apart.
uint32_t faceColour(int slot)
{
    // Red rises by 20 per slot and stays within a byte, 48 + 180 = 228 for slot 9, so no two slots
    // match. Slot 2 gives red 0x58, green 0x90 and blue 0x60 | 0x18 = 0x78, or 0xFF589078.
    return 0xFF000000 | uint32_t(0x30 + 20 * slot) << 16 | 0x9060u | uint32_t(slot * 12);
}

/// The library on its own under a scaled root on a 1136 x 640 phone (568 x 320 design units),
/// with the app events that reach the root recorded.
class ModalUserLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppConstants::computeMetrics(1136, 640);
        AppConstants::scaleAssetsRatio = 2;
        // Set before a head is saved, so that pictures and settings land in the harness's own
        // folder; the deletion test looks for the files there.
        CacheManager::setStorageDirectory(harness.storageDirectory());
        AppTracker::initialize();
        auto& booted = harness.boot([] { return std::make_shared<scene::Sprite>(); });
        root = std::static_pointer_cast<scene::Sprite>(booted.sharedFromThis());
        root->setScale(AppConstants::scaleToScreen);
        testing_assets::loadAppAssets(harness.installDirectory());
        for (auto* type : { ModalManager::CLOSE_MODAL, ModalManager::REFRESH_MAIN_VIEW,
                 ModalManager::OPEN_MODAL, Root::EVENT_DISPOSE_USER_HEAD }) {
            // Events are kept in the order they arrive, with -1 where no int is carried, so tests
            // can compare content and order in one step. The type is captured by value because it
            // changes with each turn of the loop.
            root->addEventListener(type,
                [this, type](scene::Event& event) { appEvents.emplace_back(type, event.dataAs<int>(-1)); });
        }
    }

    void saveHeads(const std::vector<int>& slots)
    {
        // A failed ASSERT here returns from this helper alone; the calling test goes on with the
        // heads saved so far.
        for (int slot : slots)
            ASSERT_TRUE(
                MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, faceColour(slot)), true).ok());
    }

    /// Shows the library as the modal layer would, and lets its entrance and title change end.
    void show(bool compulsory = false)
    {
        // Built on the first call and reused later, so a second show replays the entrance on the
        // same object with whatever state it kept.
        if (!library) {
            library = std::make_shared<Library>();
            root->addChild(library);
        }
        // Written on each call, before the entrance in which the library takes up its mode, since
        // the flag is shared and an earlier value would otherwise carry over.
        AppConstants::mustDeleteHeadBeforeNewOne = compulsory;
        library->animateIn();
        harness.advance(1.0);
    }

    Point centre(const scene::DisplayObject& object) const
    {
        auto bounds = harness.designBounds(object);
        return { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
    }
    void tapHead(int slot) { harness.tap(centre(*library->heads[size_t(slot)])); }
    void tapTrash() { harness.tap(centre(library->trashButton())); }

    int soundCount(const std::string& name) const
    {
        auto& played = harness.soundsPlayed();
        return int(std::count(played.begin(), played.end(), name));
    }
    std::vector<std::pair<std::string, std::string>> analyticsEvents() const
    {
        std::vector<std::pair<std::string, std::string>> events;
        for (auto& hit : harness.analyticsHits()) {
            // Hits of other kinds are left out, so back() on the result is the last event.
            if (hit.kind == platform::AnalyticsHit::Kind::Event)
                events.emplace_back(hit.category, hit.action);
        }
        return events;
    }
    bool markShown(int slot) const
    {
        auto& mark = *library->headErasers[size_t(slot)];
        // A mark's resting scale is 0.5, not 1. All three values must have arrived, so a mark
        // still on its way in counts as not shown.
        return mark.alpha() == 1 && mark.scaleX() == 0.5 && std::abs(mark.rotation()) < 1e-9;
    }
    bool markHidden(int slot) const
    {
        auto& mark = *library->headErasers[size_t(slot)];
        // Not the plain opposite of markShown: a mark half-way through its animation satisfies
        // neither.
        return mark.alpha() == 0 && mark.scaleX() == 0;
    }
    bool titleIs(const std::string& texture) const
    {
        // The name, the texture on display and the full scale are all required, so a title still
        // changing over does not pass.
        return library->titleName() == texture
            && library->title().texture() == Root::assets().getTexture(texture)
            && library->title().scaleX() == 1;
    }

    // Declared first and so destroyed last, after the root and the library that were set up on it.
    support::Harness harness;
    std::shared_ptr<scene::Sprite> root;
    std::shared_ptr<Library> library;
    std::vector<std::pair<std::string, int>> appEvents;
};

}

TEST_F(ModalUserLibraryTest, LayoutOfTheGridAndTheBoxOnAWideScreen)
{
    saveHeads({ 0, 6 });
    show();
    // 568 units wide: the columns of a 480-unit screen (88 ... 392) move right by half the extra 88.
    const double columns[] = { 88, 164, 240, 316, 392 };
    for (int slot = 0; slot < Library::NUM_HEADS; ++slot) {
        SCOPED_TRACE(slot);
        auto& button = *library->heads[size_t(slot)];
        // Slots run left to right, five to a row: slot 7 is column 2 of the lower row, at x = 240
        // + 44 = 284 and y = 160 + 50 = 210.
        EXPECT_DOUBLE_EQ(button.x(), columns[slot % 5] + 44);
        EXPECT_DOUBLE_EQ(button.y(), slot < 5 ? 160 - 45 : 160 + 50);
        EXPECT_EQ(button.isCasted(), slot == 0 || slot == 6);
        EXPECT_DOUBLE_EQ(button.alpha(), 1);
    }
    auto box = harness.designBounds(library->box());
    EXPECT_DOUBLE_EQ(box.x + box.width / 2, 284);
    EXPECT_DOUBLE_EQ(box.y + box.height / 2, 160);
    EXPECT_DOUBLE_EQ(library->title().y(), 160 - box.height / 2.4);
    EXPECT_DOUBLE_EQ(library->note().y(), 160 + box.height / 2.4);
    EXPECT_DOUBLE_EQ(library->closeButton().x(), box.x + box.width);
    EXPECT_DOUBLE_EQ(library->closeButton().y(), box.y + 5);
    EXPECT_DOUBLE_EQ(library->trashButton().x(), box.x + box.width - 12);
    EXPECT_DOUBLE_EQ(library->trashButton().y(), box.y + box.height - 14);
    EXPECT_DOUBLE_EQ(library->confirmationBox().alpha(), 0);
    EXPECT_TRUE(titleIs("label-cast-a-saved-elf"));
    EXPECT_EQ(harness.analyticsViews().back(), "SavedElvesOverlay");
    EXPECT_EQ(soundCount("Add_Photo_Appear"), 1);
}

TEST_F(ModalUserLibraryTest, HeadButtonShowsTheHeadOnlyThroughItsWindow)
{
    saveHeads({ 2 });
    show();
    auto& button = *library->heads[2];
    const auto& head = button.headImage();
    EXPECT_DOUBLE_EQ(head.x(), 8);
    EXPECT_DOUBLE_EQ(head.y(), 12);
    EXPECT_DOUBLE_EQ(head.width(), 50);
    EXPECT_DOUBLE_EQ(head.height(), 75);
    EXPECT_EQ(head.texture(), MastersHandler::getUserMasterTexture(2));

    // In design units of the root: the button's top-left corner plus button coordinates.
    const auto corner = harness.designBounds(button);
    const uint32_t face = faceColour(2) & 0xFFFFFF;
    auto pixel = [&](double x, double y) {
        return harness.pixelAt({ corner.x + x, corner.y + y }) & 0xFFFFFF;
    };
    // Both points lie within the head's rectangle, x 8 to 58 and y 12 to 87, so the different
    // colour at y = 25 comes from the window's clipping and not from a miss.
    EXPECT_EQ(pixel(33, 60), face); // inside the window
    EXPECT_NE(pixel(33, 25), face); // the top of the head is clipped away

    button.rollBack();
    EXPECT_FALSE(button.isCasted());
    EXPECT_EQ(head.texture(), Root::assets().getTexture("happy-face"));
    EXPECT_DOUBLE_EQ(head.width(), 50);
    EXPECT_DOUBLE_EQ(head.height(), 75);
}

TEST_F(ModalUserLibraryTest, TenHeadsInCompulsoryModeLockTheTrashUntilOneIsDeleted)
{
    saveHeads({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    show(/*compulsory=*/true);
    EXPECT_TRUE(library->deleteCompulsory);
    EXPECT_EQ(library->currentMode, Library::MODE_ERASOR);
    EXPECT_TRUE(titleIs("delete-a-saved-elf-compulsory"));
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_TRUE(markShown(slot)) << slot;

    // The tap is heard but changes nothing: the sound plays while the mode, title and marks stay.
    // Waiting 1.1 s takes the trash past its one-second lock before it is used again.
    tapTrash();
    harness.advance(1.1);
    EXPECT_EQ(soundCount("Trash_Can"), 1);
    EXPECT_EQ(library->currentMode, Library::MODE_ERASOR);
    EXPECT_TRUE(titleIs("delete-a-saved-elf-compulsory"));
    EXPECT_TRUE(markShown(9));

    tapHead(4);
    harness.advance(0.7);
    ASSERT_TRUE(library->isConfirming());
    harness.tap(centre(library->deleteButton()));
    harness.advance(1.0);
    // One deletion settles the debt: the library's own flag and the shared one are both cleared,
    // and it returns to selection with nine heads.
    EXPECT_FALSE(library->deleteCompulsory);
    EXPECT_FALSE(AppConstants::mustDeleteHeadBeforeNewOne);
    EXPECT_EQ(library->currentMode, Library::MODE_SELECTOR);
    EXPECT_TRUE(titleIs("label-cast-a-saved-elf"));
    EXPECT_FALSE(library->heads[4]->isCasted());
    EXPECT_EQ(library->heads[4]->headImage().texture(), Root::assets().getTexture("happy-face"));
    EXPECT_EQ(MastersHandler::numUserHeads(), 9);

    // The trash answers again, into the ordinary delete mode.
    tapTrash();
    harness.advance(1.0);
    EXPECT_EQ(library->currentMode, Library::MODE_ERASOR);
    EXPECT_TRUE(titleIs("delete-a-saved-elf"));
    // Slot 4 is empty now, so it gets no mark although its neighbour, slot 5, does.
    EXPECT_TRUE(markHidden(4));
    EXPECT_TRUE(markShown(5));
}

TEST_F(ModalUserLibraryTest, CompulsoryModeIsDroppedWhenASlotIsFree)
{
    saveHeads({ 0, 1, 2, 3, 4, 5, 6, 7, 8 });
    // Compulsory mode is asked for with slot 9 free; the library must refuse it and reset the
    // shared flag too.
    show(/*compulsory=*/true);
    EXPECT_FALSE(library->deleteCompulsory);
    EXPECT_FALSE(AppConstants::mustDeleteHeadBeforeNewOne);
    EXPECT_EQ(library->currentMode, Library::MODE_SELECTOR);
    EXPECT_TRUE(titleIs("label-cast-a-saved-elf"));
}

TEST_F(ModalUserLibraryTest, MarksOnlyOnSavedSlotsAndPlaceholdersDoNothing)
{
    saveHeads({ 0, 3, 7 });
    show();
    tapTrash();
    // Right to left along each row, 0.06 s apart: slot 7 waits 0.12 s, slot 3 0.06 s, slot 0 0.24 s.
    harness.advance(0.5);
    EXPECT_TRUE(markShown(3));
    EXPECT_TRUE(markShown(7));
    // At 0.5 s slot 0 has spent 0.24 s waiting and is not yet opaque, which shows that the marks
    // are staggered.
    EXPECT_LT(library->headErasers[0]->alpha(), 1);
    harness.advance(0.5);
    for (int slot = 0; slot < 10; ++slot) {
        SCOPED_TRACE(slot);
        const bool saved = slot == 0 || slot == 3 || slot == 7;
        EXPECT_TRUE(saved ? markShown(slot) : markHidden(slot));
    }

    appEvents.clear();
    tapHead(5);
    // The same 0.7 s in which a tap on a saved head brings up the confirmation.
    harness.advance(0.7);
    EXPECT_FALSE(library->isConfirming());
    EXPECT_EQ(soundCount("Trash_Can_X"), 0);
    EXPECT_TRUE(appEvents.empty());

    // Back in select mode a placeholder casts nothing either.
    harness.advance(0.5);
    tapTrash();
    harness.advance(1.0);
    ASSERT_EQ(library->currentMode, Library::MODE_SELECTOR);
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_TRUE(markHidden(slot)) << slot;
    tapHead(5);
    EXPECT_TRUE(appEvents.empty());
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { -1, -1, -1, -1, -1 }));
}

TEST_F(ModalUserLibraryTest, TrashLocksForOneSecondAndAnswersAroundItsPicture)
{
    saveHeads({ 1 });
    show();
    tapTrash();
    harness.advance(0.5);
    tapTrash(); // still locked
    harness.advance(0.4);
    EXPECT_EQ(library->currentMode, Library::MODE_ERASOR);
    // The locked tap still plays its sound, hence two. It does not restart the lock either: the
    // tap below comes 1.1 s after the first but just 0.6 s after the second, and it is answered.
    EXPECT_EQ(soundCount("Trash_Can"), 2);
    harness.advance(0.2);
    tapTrash();
    EXPECT_EQ(library->currentMode, Library::MODE_SELECTOR);

    struct Case {
        const char* name;
        double dx, dy; // from the picture's left or top edge
        bool toggles;
    };
    const Case cases[] = {
        { "25 units left of the picture", -25, 20, true },
        { "25 units above the picture", 18, -25, true },
        { "35 units left of the picture", -35, 20, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the lock from the previous tap run out, so a tap without effect is down to its
        // position alone.
        harness.advance(1.1);
        const int before = library->currentMode;
        auto trash = harness.designBounds(library->trashButton());
        harness.tap(trash.x + c.dx, trash.y + c.dy);
        EXPECT_EQ(library->currentMode != before, c.toggles);
    }
}

TEST_F(ModalUserLibraryTest, CastingSlotThreeOntoElfTwoRefreshesAndCloses)
{
    saveHeads({ 0, 1, 2, 3, 4 });
    // Indexed by elf, holding the slot of its head: here elf 0 wears head 0 and elf 4 wears head
    // 1. With elf 2 selected, tapping head 3 must change index 2 and leave the rest.
    AppConstants::casting = { 0, -1, -1, -1, 1 };
    AppConstants::selectedThumb = 2;
    show();
    tapHead(3);
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, -1, 3, -1, 1 }));
    // The main view is refreshed before the close is requested; comparing whole vectors fixes that
    // order.
    EXPECT_EQ(appEvents,
        (std::vector<std::pair<std::string, int>> { { "refreshMainView", -1 }, { "closeModal", -1 } }));
    EXPECT_EQ(
        analyticsEvents(), (std::vector<std::pair<std::string, std::string>> { { "CastSavedElf", "Done" } }));
    EXPECT_EQ(harness.soundsPlayed().back(), "Cast_Success");
    // Casting does not write the setting; the navigation controller saves it on the way home.
    EXPECT_EQ(SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING), "");

    // With no elf chosen nothing is cast, and the library still closes.
    appEvents.clear();
    AppConstants::selectedThumb = -1;
    // No modal layer acts on closeModal here, so the library is still on the root and showing it
    // again is just a new entrance.
    show();
    tapHead(1);
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, -1, 3, -1, 1 }));
    EXPECT_EQ(appEvents,
        (std::vector<std::pair<std::string, int>> { { "refreshMainView", -1 }, { "closeModal", -1 } }));
}

TEST_F(ModalUserLibraryTest, DeletingRemovesTheFileUncastsEveryElfAndSavesTheCasting)
{
    saveHeads({ 0, 2, 5 });
    // Elves 0 and 1 share head 2, so its deletion has to clear two entries; heads 0 and 5 must
    // stay on elves 3 and 4.
    AppConstants::casting = { 2, 2, -1, 0, 5 };
    show();
    tapTrash();
    harness.advance(0.5);
    tapHead(2);
    EXPECT_EQ(library->focusedId, 2);
    EXPECT_EQ(harness.soundsPlayed().back(), "Trash_Can_X");
    harness.advance(0.7);

    // The confirmation: the chosen head left of its centre, the others gone, the close button on
    // the smaller box, the library box shrunk to it and faded.
    const double bx = 284, by = 160;
    auto& chosen = *library->heads[2];
    EXPECT_NEAR(chosen.x(), bx - 66 * 1.2, 1e-9);
    EXPECT_NEAR(chosen.y(), by + 92.0 / 6, 1e-9);
    EXPECT_DOUBLE_EQ(chosen.scaleX(), 1);
    for (int other : { 0, 5, 9 }) {
        EXPECT_DOUBLE_EQ(library->heads[size_t(other)]->scaleX(), 0) << other;
        EXPECT_DOUBLE_EQ(library->heads[size_t(other)]->alpha(), 0) << other;
    }
    auto confirmation = harness.designBounds(library->confirmationBox());
    EXPECT_DOUBLE_EQ(library->confirmationBox().alpha(), 1);
    EXPECT_DOUBLE_EQ(library->box().alpha(), 0);
    EXPECT_NEAR(library->box().width(), confirmation.width, 1e-9);
    EXPECT_NEAR(library->box().height(), confirmation.height, 1e-9);
    EXPECT_NEAR(library->closeButton().x(), confirmation.x + confirmation.width, 1e-9);
    EXPECT_NEAR(library->closeButton().y(), confirmation.y + 5, 1e-9);
    EXPECT_DOUBLE_EQ(library->trashButton().alpha(), 0);
    EXPECT_DOUBLE_EQ(library->confirmationTitle().alpha(), 1);
    EXPECT_DOUBLE_EQ(library->deleteButton().scaleX(), 1);
    EXPECT_DOUBLE_EQ(library->cancelButton().alpha(), 1);
    // The delete button stands at x = 284 + 36.67 = 320.67. Cancel lies a quarter of the
    // confirmation's height below it: one eighth above the middle against one eighth below, with
    // the same 18 added to both.
    EXPECT_NEAR(library->deleteButton().x(), bx + 110.0 / 3, 1e-9);
    EXPECT_NEAR(library->deleteButton().y(), by - confirmation.height / 8 + 18, 1e-9);
    EXPECT_NEAR(library->cancelButton().y(), by + confirmation.height / 8 + 18, 1e-9);

    appEvents.clear();
    // The checks that follow run with no further advance: the file, the casting and the saved
    // setting change with the tap itself, not at the end of the closing animation.
    harness.tap(centre(library->deleteButton()));
    EXPECT_EQ(harness.soundsPlayed().back(), "Delete_X");
    EXPECT_FALSE(std::filesystem::exists(CacheManager::pathFor(MastersHandler::fileName(2))));
    EXPECT_TRUE(std::filesystem::exists(CacheManager::pathFor(MastersHandler::fileName(5))));
    EXPECT_FALSE(MastersHandler::getUserMaster(2));
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { -1, -1, -1, 0, 5 }));
    // Unlike casting, deletion writes the setting itself, one slot per elf joined by percent
    // signs.
    EXPECT_EQ(SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING), "-1%-1%-1%0%5");
    // The payload 2 is the freed slot; no closeModal comes with it, as the library stays open.
    EXPECT_EQ(appEvents, (std::vector<std::pair<std::string, int>> { { "eventDisposeUserHead", 2 } }));
    EXPECT_EQ(
        analyticsEvents().back(), (std::pair<std::string, std::string> { "DeleteSavedElf", "Confirm" }));

    // Closing: the chosen head glides home over the whole 0.6 s, the others wait half of it.
    harness.advance(0.25);
    // 0.25 s is short of the 0.3 s the others wait, while the chosen head has already moved right
    // from 284 - 79.2 = 204.8.
    EXPECT_DOUBLE_EQ(library->heads[0]->scaleX(), 0);
    EXPECT_GT(chosen.x(), bx - 66 * 1.2);
    harness.advance(0.45);
    EXPECT_FALSE(library->isConfirming());
    EXPECT_EQ(library->currentMode, Library::MODE_SELECTOR);
    for (int slot = 0; slot < 10; ++slot) {
        SCOPED_TRACE(slot);
        auto& button = *library->heads[size_t(slot)];
        const auto home = Library::gridPosition(slot);
        EXPECT_NEAR(button.x(), home.x, 1e-9);
        EXPECT_NEAR(button.y(), home.y, 1e-9);
        EXPECT_DOUBLE_EQ(button.scaleX(), 1);
        EXPECT_DOUBLE_EQ(button.alpha(), 1);
        EXPECT_EQ(button.isCasted(), slot == 0 || slot == 5);
    }
    EXPECT_DOUBLE_EQ(library->box().alpha(), 1);
    EXPECT_NEAR(library->box().width(), library->box().texture()->width(), 1e-9);
    EXPECT_DOUBLE_EQ(library->confirmationBox().alpha(), 0);
    EXPECT_DOUBLE_EQ(library->deleteButton().scaleX(), 0);
    EXPECT_DOUBLE_EQ(library->trashButton().alpha(), 1);
}

TEST_F(ModalUserLibraryTest, CancelReturnsToSelectionOrToTheOwedDeletion)
{
    struct Case {
        const char* name;
        bool compulsory;
        int mode;
        const char* title;
    };
    const Case cases[] = {
        { "by choice", false, Library::MODE_SELECTOR, "label-cast-a-saved-elf" },
        { "compulsory", true, Library::MODE_ERASOR, "delete-a-saved-elf-compulsory" },
    };
    // Ten heads throughout: with a free slot the compulsory case would fall back to selection.
    // Cancelling deletes nothing, so the second case still finds a full store.
    saveHeads({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.compulsory);
        // A compulsory library is in delete mode on entering and its trash is locked, so the trash
        // is tapped in the other case alone.
        if (!c.compulsory) {
            tapTrash();
            harness.advance(1.0);
        }
        tapHead(6);
        harness.advance(0.7);
        ASSERT_TRUE(library->isConfirming());
        harness.tap(centre(library->cancelButton()));
        EXPECT_EQ(harness.soundsPlayed().back(), "Back_Arrow");
        EXPECT_EQ(
            analyticsEvents().back(), (std::pair<std::string, std::string> { "DeleteSavedElf", "Cancel" }));
        harness.advance(1.0);
        EXPECT_FALSE(library->isConfirming());
        EXPECT_EQ(library->currentMode, c.mode);
        EXPECT_EQ(library->deleteCompulsory, c.compulsory);
        EXPECT_TRUE(titleIs(c.title));
        EXPECT_TRUE(library->heads[6]->isCasted());
        EXPECT_EQ(MastersHandler::numUserHeads(), 10);
        // Cancelling a compulsory deletion brings the mark back, since one is still owed; by
        // choice, the library has left delete mode and the mark must not be shown.
        EXPECT_EQ(c.mode == Library::MODE_ERASOR, markShown(6));
    }
}

TEST_F(ModalUserLibraryTest, CloseButtonActsWhereverTheTouchEnds)
{
    saveHeads({ 0 });
    show();
    const auto at = centre(library->closeButton());
    harness.press(at);
    harness.step();
    EXPECT_TRUE(appEvents.empty());
    // The finger is lifted 80 units left and 60 down from where it was pressed. The press alone
    // sends nothing, and the release out there still closes.
    harness.move({ at.x - 80, at.y + 60 });
    harness.step();
    harness.release({ at.x - 80, at.y + 60 });
    harness.step();
    EXPECT_EQ(appEvents, (std::vector<std::pair<std::string, int>> { { "closeModal", -1 } }));
    EXPECT_EQ(harness.soundsPlayed().back(), "Back_Arrow");
}

// Looked at by hand: the library in delete mode over the modal backdrop.
TEST(ModalUserLibraryPicture, DeleteModeScreenshot)
{
    support::Harness harness;
    AppConstants::computeMetrics(1136, 640);
    AppConstants::scaleAssetsRatio = 2;
    CacheManager::setStorageDirectory(harness.storageDirectory());
    AppTracker::initialize();
    auto& booted = harness.boot([] { return std::make_shared<scene::Sprite>(); });
    auto root = std::static_pointer_cast<scene::Sprite>(booted.sharedFromThis());
    root->setScale(AppConstants::scaleToScreen);
    testing_assets::loadAppAssets(harness.installDirectory());
    // Slots 2, 5 and 8 are left empty so that placeholders without marks appear beside the heads.
    for (int slot : { 0, 1, 3, 4, 6, 7, 9 })
        ASSERT_TRUE(
            MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, faceColour(slot)), true).ok());
    auto manager = ModalManager::create();
    root->addChild(manager);
    harness.advance(0.5);
    manager->openModal(ModalManager::MODAL_USER_LIBRARY);
    harness.advance(1.0);
    auto library
        = std::dynamic_pointer_cast<ModalUserLibrary>(manager->modalFor(ModalManager::MODAL_USER_LIBRARY));
    ASSERT_TRUE(library);
    auto trash = harness.designBounds(library->trashButton());
    harness.tap(trash.x + trash.width / 2, trash.y + trash.height / 2);
    harness.advance(1.0);
    ASSERT_EQ(library->currentMode, ModalUserLibrary::MODE_ERASOR);

    const auto folder = std::filesystem::path(SNOWTROT_TEST_ASSET_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(harness.saveScreenshot((folder / "library-delete-mode.png").string()));

    auto chosen = harness.designBounds(*library->heads[6]);
    // Slot 6 was saved above; an empty slot would raise no confirmation and stop the test at the
    // assertion below.
    harness.tap(chosen.x + chosen.width / 2, chosen.y + chosen.height / 2);
    harness.advance(1.0);
    ASSERT_TRUE(library->isConfirming());
    EXPECT_TRUE(harness.saveScreenshot((folder / "library-delete-confirmation.png").string()));
}
