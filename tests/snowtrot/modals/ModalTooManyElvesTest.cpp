/*
 * Tests a prompt that sends the user off to delete a saved head. It is first hung directly on the
 * root to check its layout, sound and events, then opened inside a modal layer to follow where its
 * buttons lead: ok to the library in its compulsory delete mode, close to nothing but the screen
 * beneath.
 */
#include "ModalTestBed.h"

#include <gtest/gtest.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalTooManyElves.h>
#include <snowtrot/modals/ModalUserLibrary.h>

using namespace snowtrot;
using testing_modals::SeenEvent;

TEST(ModalTooManyElvesTest, LayoutSoundAndButtons)
{
    testing_modals::ModalTestBed bed;
    auto prompt = std::make_shared<ModalTooManyElves>();
    bed.root->addChild(prompt);
    // Compared again after the entrance: the prompt must play its sound without reporting an
    // analytics view.
    const size_t viewsBefore = bed.harness.analyticsViews().size();
    prompt->animateIn();
    bed.harness.advance(0.5);
    EXPECT_EQ(bed.harness.soundsPlayed().back(), "Error");
    EXPECT_EQ(bed.harness.analyticsViews().size(), viewsBefore);

    const double bx = 284, by = 160;
    auto box = bed.harness.designBounds(prompt->box());
    EXPECT_DOUBLE_EQ(box.x + box.width / 2, bx);
    EXPECT_DOUBLE_EQ(box.y + box.height / 2, by);
    EXPECT_DOUBLE_EQ(prompt->title().y(), by - 30);
    EXPECT_DOUBLE_EQ(prompt->okButton().x(), bx);
    EXPECT_DOUBLE_EQ(prompt->okButton().y(), by + 30);
    EXPECT_DOUBLE_EQ(prompt->closeButton().x(), box.x + box.width);
    EXPECT_DOUBLE_EQ(prompt->closeButton().y(), box.y + 5);

    // No modal layer listens here, so the openModal from the ok tap is recorded and nothing more;
    // the prompt stays and its close button can be tapped next.
    ASSERT_TRUE(bed.harness.tap(prompt->okButton()));
    ASSERT_TRUE(bed.harness.tap(prompt->closeButton()));
    EXPECT_EQ(bed.events,
        (std::vector<SeenEvent> { { "openModal", ModalManager::MODAL_USER_LIBRARY_ERASOR, "Add_Elf" },
            { "closeModal", -1, "Back_Arrow" } }));
}

TEST(ModalTooManyElvesTest, OkOpensTheLibraryInCompulsoryDeleteModeAndCloseOpensNothing)
{
    testing_modals::ModalTestBed bed;
    // Every slot is filled because the library drops its compulsory mode when one is free.
    for (int slot = 0; slot < MastersHandler::NUM_SLOTS; ++slot)
        ASSERT_TRUE(MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, 0xFF806040), true).ok());
    auto manager = bed.addModalLayer();

    manager->openModal(ModalManager::MODAL_TOO_MANY_ELVES);
    bed.harness.advance(1.0);
    auto prompt = manager->modalFor(ModalManager::MODAL_TOO_MANY_ELVES);
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(bed.harness.tap(*prompt->getChildByName("too-many-ok")));
    // Time for both halves of the swap, the prompt's exit and the library's entrance.
    bed.harness.advance(2.0);
    auto library
        = std::dynamic_pointer_cast<ModalUserLibrary>(manager->modalFor(ModalManager::MODAL_USER_LIBRARY));
    ASSERT_TRUE(library);
    EXPECT_EQ(manager->currentModal, library);
    EXPECT_EQ(library->parent(), manager.get());
    EXPECT_EQ(prompt->parent(), nullptr);
    EXPECT_TRUE(library->deleteCompulsory);
    EXPECT_EQ(library->currentMode, ModalUserLibrary::MODE_ERASOR);
    EXPECT_EQ(library->titleName(), "delete-a-saved-elf-compulsory");

    // Closing the prompt instead leaves only the screen beneath.
    manager->openModal(ModalManager::MODAL_TOO_MANY_ELVES);
    bed.harness.advance(1.5);
    ASSERT_EQ(prompt->parent(), manager.get());
    ASSERT_TRUE(bed.harness.tap(*prompt->getChildByName("too-many-close")));
    bed.harness.advance(1.0);
    // currentModal keeps the last modal after a close, so the missing parents and the zero opacity
    // are what show that nothing is open.
    EXPECT_EQ(manager->currentModal, prompt);
    EXPECT_EQ(prompt->parent(), nullptr);
    EXPECT_EQ(library->parent(), nullptr);
    EXPECT_DOUBLE_EQ(manager->alpha(), 0);
}
