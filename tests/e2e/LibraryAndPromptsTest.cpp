/*
 * Runs the whole app through its prompts and its library of saved heads, from stored files to the
 * screen that ends up active. Each test first writes head pictures and a casting, then opens a
 * modal by an event or a tap and advances the clock past the animations. A casting is five
 * numbers, one for each elf: the slot of a saved head, or -1 for an empty elf. It exists both in
 * AppConstants and as a stored string joined by % signs, and the tests check that choosing or
 * deleting a head keeps these in step with the files.
 */
#include "AppFixture.h"

#include <filesystem>
#include <scene/Button.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/modals/ModalUserLibrary.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/HeadButton.h>
#include <snowtrot/utils/SettingsManager.h>

using namespace snowtrot;

namespace {

/// The whole app with saved heads and a stored casting, driven through the prompts and the library.
class LibraryAndPromptsTest : public e2e::AppTest {
protected:
    void launchWith(std::vector<int> slots, std::string casting)
    {
        // The heads and the casting are written in the callback given to launch, so that the app
        // finds them when it starts and can open on the casting screen.
        launch({}, [&] {
            for (int slot : slots) {
                // Every slot gets its own grey: slot 3 gives 0x3F3F3F and slot 9 gives 0xBDBDBD.
                // Up to slot 12 no colour byte overflows into the next.
                ASSERT_TRUE(CacheManager::putInCacheEncodedImage(MastersHandler::fileName(slot),
                    platform::Bitmap(400, 600, 0xFF000000 | uint32_t(slot) * 0x151515)));
            }
            ASSERT_TRUE(SettingsManager::saveSetting(SettingsManager::SETTING_LATEST_CASTING, casting));
        });
        harness->advance(1.0);
    }

    ModalManager& layer() const { return *root()->getModalManager(); }
    /// The modal of an id once it is on screen, else none.
    std::shared_ptr<Modal> shown(int id) const
    {
        auto modal = layer().modalFor(id);
        // A modal object can exist without being on screen, so it must also be a child of the
        // layer and the current one.
        return modal && modal->parent() == &layer() && layer().currentModalIndex == id ? modal : nullptr;
    }
    std::shared_ptr<ModalUserLibrary> library() const
    {
        // Unlike shown(), this also gives the library after it has closed, which lets tests check
        // that its parent is gone. The library opened under MODAL_USER_LIBRARY_ERASOR is reached
        // through this id as well.
        return std::dynamic_pointer_cast<ModalUserLibrary>(
            layer().modalFor(ModalManager::MODAL_USER_LIBRARY));
    }
    bool tapChild(const Modal& modal, const std::string& name)
    {
        auto child = modal.getChildByName(name);
        return child && harness->tap(*child);
    }
    /// In the library's delete mode, taps head `slot` and confirms.
    void deleteFromLibrary(int slot)
    {
        auto lib = library();
        ASSERT_TRUE(lib);
        // The trash button is tapped only from another mode, since the library may already be in
        // delete mode when it opens.
        if (lib->currentMode != ModalUserLibrary::MODE_ERASOR) {
            ASSERT_TRUE(harness->tap(lib->trashButton()));
            harness->advance(1.0);
        }
        ASSERT_TRUE(harness->tap(*lib->heads[size_t(slot)]));
        harness->advance(0.8);
        // Tapping a head only asks for confirmation; the delete button does the deletion.
        ASSERT_TRUE(lib->isConfirming());
        ASSERT_TRUE(harness->tap(lib->deleteButton()));
    }
};

}

TEST_F(LibraryAndPromptsTest, AutoCastPutsTheOneSavedHeadOnBothEmptyElvesThenThePlayerOpens)
{
    // Elves 2 and 5 are empty and head 3 is the only one saved, so auto-cast has a single possible
    // result.
    launchWith({ 3 }, "3%-1%3%3%-1");
    ASSERT_EQ(activeName(), "CastingScreen");
    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER);
    harness->advance(1.5);
    auto prompt = shown(ModalManager::MODAL_AUTOCAST_ELVES);
    ASSERT_TRUE(prompt);

    ASSERT_TRUE(tapChild(*prompt, "autocast-button"));
    // The casting changes with the tap itself. The prompt then leaves, and the player opens only
    // after that: still the casting screen at 1.3 s, the player at 1.6 s.
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 3, 3, 3, 3, 3 }));
    harness->advance(1.3);
    EXPECT_EQ(prompt->parent(), nullptr);
    EXPECT_EQ(activeName(), "CastingScreen");
    harness->advance(0.3);
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
}

TEST_F(LibraryAndPromptsTest, AddElfFromThePromptCastsTheSavedHeadOnTheFirstEmptyElf)
{
    launchWith({ 0, 3, 5 }, "0%-1%5%-1%0");
    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER);
    harness->advance(1.5);
    auto prompt = shown(ModalManager::MODAL_AUTOCAST_ELVES);
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(tapChild(*prompt, "autocast-add-elf"));
    // Elves count from 0: in 0, -1, 5, -1, 0 the first empty one is index 1. Head 3 goes there
    // later and index 3 stays empty.
    EXPECT_EQ(AppConstants::selectedThumb, 1);
    harness->advance(1.5);
    ASSERT_TRUE(shown(ModalManager::MODAL_ADD_PHOTO));

    ASSERT_TRUE(harness->tap(*CommonObjects::getBtnUserHeads()));
    harness->advance(1.5);
    ASSERT_TRUE(shown(ModalManager::MODAL_USER_LIBRARY));
    EXPECT_EQ(library()->currentMode, ModalUserLibrary::MODE_SELECTOR);
    ASSERT_TRUE(harness->tap(*library()->heads[3]));
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, 3, 5, -1, 0 }));
    harness->advance(1.0);
    EXPECT_EQ(library()->parent(), nullptr);
    EXPECT_EQ(activeName(), "CastingScreen");
}

TEST_F(LibraryAndPromptsTest, AFullStoreLeadsThroughTheWarningToACompulsoryDeletion)
{
    launchWith({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, "7%7%1%-1%2");
    dispatchFromScreen(ModalManager::OPEN_MODAL, ModalManager::MODAL_TOO_MANY_ELVES);
    harness->advance(1.0);
    auto prompt = shown(ModalManager::MODAL_TOO_MANY_ELVES);
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(tapChild(*prompt, "too-many-ok"));
    harness->advance(1.5);
    ASSERT_TRUE(shown(ModalManager::MODAL_USER_LIBRARY_ERASOR));
    EXPECT_TRUE(library()->deleteCompulsory);
    EXPECT_EQ(library()->titleName(), "delete-a-saved-elf-compulsory");

    // Head 7 is on the first two elves, so both become -1 while 1, -1 and 2 stay. With the other
    // nine slots taken, 7 is also the first free one.
    deleteFromLibrary(7);
    EXPECT_FALSE(std::filesystem::exists(CacheManager::pathFor("master-7")));
    EXPECT_EQ(MastersHandler::numUserHeads(), 9);
    EXPECT_EQ(MastersHandler::getEmptyUserMasterIndex(), 7);
    EXPECT_EQ(SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING), "-1%-1%1%-1%2");
    harness->advance(1.0);
    EXPECT_FALSE(library()->deleteCompulsory);
    EXPECT_EQ(library()->currentMode, ModalUserLibrary::MODE_SELECTOR);
    EXPECT_EQ(activeName(), "CastingScreen");
}

TEST_F(LibraryAndPromptsTest, DeletingTheLastSavedHeadLeadsToTheHomeScreen)
{
    launchWith({ 4 }, "-1%4%-1%-1%-1");
    dispatchFromScreen(ModalManager::OPEN_MODAL, ModalManager::MODAL_USER_LIBRARY);
    harness->advance(1.5);
    ASSERT_TRUE(shown(ModalManager::MODAL_USER_LIBRARY));
    deleteFromLibrary(4);
    harness->advance(1.0);
    // With no head left there is nothing to cast, so the app goes to the home screen instead of
    // back to the casting screen.
    EXPECT_EQ(activeName(), "HomeScreen");
    EXPECT_EQ(library()->parent(), nullptr);
    EXPECT_EQ(SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING), "-1%-1%-1%-1%-1");
}

TEST_F(LibraryAndPromptsTest, SourceButtonsLentToTheAddPhotoModalComeBackToTheHomeScreen)
{
    launchWith({ 4 }, "-1%4%-1%-1%-1");
    dispatchFromScreen(ModalManager::OPEN_MODAL, ModalManager::MODAL_ADD_PHOTO);
    harness->advance(2.0);
    auto addPhoto = shown(ModalManager::MODAL_ADD_PHOTO);
    ASSERT_TRUE(addPhoto);
    // One button object is shared between the modal and the home screen; the pointer is kept to
    // follow it from parent to parent.
    auto cameraRoll = CommonObjects::getBtnCameraRoll();
    ASSERT_EQ(cameraRoll->parent(), addPhoto.get()); // lent to the modal
    ASSERT_TRUE(harness->tap(*CommonObjects::getBtnUserHeads()));
    harness->advance(1.5);
    ASSERT_TRUE(shown(ModalManager::MODAL_USER_LIBRARY));
    deleteFromLibrary(4);
    harness->advance(1.0);
    ASSERT_EQ(activeName(), "HomeScreen");

    // Back on the home screen, shown, and working.
    harness->advance(2.0);
    EXPECT_EQ(cameraRoll->parent(), root()->activeScreen().get());
    ASSERT_TRUE(support::Harness::isShown(*cameraRoll));
    // The answer is queued before the tap, so that the picker has a cancellation ready when it
    // opens.
    harness->scripted().photoLibrary.queueCancel();
    ASSERT_TRUE(harness->tap(*cameraRoll));
    EXPECT_EQ(layer().currentModalIndex, ModalManager::MODAL_CAMERA_ROLL);
    harness->advance(1.5);
    EXPECT_EQ(activeName(), "HomeScreen"); // the cancelled pick went home
    EXPECT_EQ(harness->scripted().photoLibrary.browseCount(), 1);
}
