/*
 * Checks the timing of the modal layer, where two movements run side by side: the manager slides
 * itself and its backdrop in and out, and each modal slides within the manager. Opening starts
 * both at once if no modal is on show; otherwise the old modal leaves first, and only then is the
 * new one built and attached. The clock advances in frames of 0.01 seconds, so the tests stop
 * halfway through a half-second slide, or just before and after its end, and compare positions
 * with the easing curve. Modals are kept after they leave, so having been built and being shown
 * are separate questions.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <scene/Renderer.h>
#include <scene/Transitions.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalManager.h>
#include <support/AppAssets.h>
#include <support/Harness.h>

using namespace snowtrot;
using scene::Transition;

namespace {

// Short enough to stop one frame before or after a slide ends; one frame is 0.02 of a half-second
// slide.
constexpr double MODAL_FRAME = 0.01;
constexpr double WIDTH = 568; // design width of a 1136 x 640 screen
// The layer rests two screen widths to the left, at -1136, as the backdrop reaches beyond one
// width with its fade.
constexpr double CLOSED_X = -2 * WIDTH;

/// The modal layer on its own, on the scripted device of a 1136 x 640 phone, driven frame by frame.
class ModalManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The metrics come first because the root is then scaled by scaleToScreen; from there on
        // the tests reckon in design units.
        AppConstants::computeMetrics(1136, 640);
        auto& root = harness.boot([] { return std::make_shared<scene::Sprite>(); });
        root.setScale(AppConstants::scaleToScreen);
        // Loaded before the manager is created, as its construction already builds the add-photo
        // modal.
        testing_assets::loadAppAssets(harness.installDirectory());
        manager = ModalManager::create();
        static_cast<scene::Sprite&>(root).addChild(manager);
        step(0.5); // the closing slide of the construction
    }

    /// Advances the virtual clock by whole frames.
    void step(double seconds)
    {
        // Rounded and not cut off: a quotient such as 0.25 / 0.01 may land just below the whole
        // number, and the test would then run one frame short.
        for (int frame = 0, frames = int(std::lround(seconds / MODAL_FRAME)); frame < frames; ++frame)
            harness.step(MODAL_FRAME);
    }
    std::shared_ptr<Modal> modal(int id) const { return manager->modalFor(id); }
    // A modal that has left still exists but is no longer a child of the manager, so its parent is
    // what tells whether it is on show. The null check covers modals that were not built yet.
    bool shown(int id) const { return modal(id) && modal(id)->parent() == manager.get(); }

    // Declared before the manager, so it is destroyed after it and the scene's surroundings
    // outlive the layer.
    support::Harness harness;
    std::shared_ptr<ModalManager> manager;
};

// The value a tween should have after the given share of its time: 0.25 seconds into a half-second
// slide is a ratio of 0.5.
double slide(Transition transition, double from, double to, double ratio)
{
    return from + (to - from) * scene::ease(transition, ratio);
}

}

TEST_F(ModalManagerTest, ClosedLayerWithOnlyTheBackdropAfterConstruction)
{
    EXPECT_DOUBLE_EQ(manager->x(), CLOSED_X);
    EXPECT_DOUBLE_EQ(manager->alpha(), 0);
    // Two children although the add-photo modal exists: it is built early but not attached until
    // it is opened.
    ASSERT_EQ(manager->numChildren(), 2);
    EXPECT_EQ(manager->getChildAt(0), manager->bgPlain);
    EXPECT_EQ(manager->getChildAt(1), manager->bgFade);
    EXPECT_EQ(manager->bgPlain->color(), 0x006699u);
    EXPECT_DOUBLE_EQ(manager->bgPlain->alpha(), 0.8);
    EXPECT_DOUBLE_EQ(manager->bgPlain->width(), WIDTH);
    EXPECT_DOUBLE_EQ(manager->bgPlain->height(), 320);
    // The fade starts exactly where the plain backdrop ends, at 568, so no gap shows between them
    // while the layer slides.
    EXPECT_DOUBLE_EQ(manager->bgFade->x(), WIDTH);
    EXPECT_DOUBLE_EQ(manager->bgFade->vertexAlpha(0), 1);
    EXPECT_DOUBLE_EQ(manager->bgFade->vertexAlpha(2), 1);
    EXPECT_DOUBLE_EQ(manager->bgFade->vertexAlpha(1), 0);
    EXPECT_DOUBLE_EQ(manager->bgFade->vertexAlpha(3), 0);
    // The add-photo modal is built with the layer; nothing else is.
    EXPECT_TRUE(modal(ModalManager::MODAL_ADD_PHOTO));
    EXPECT_FALSE(modal(ModalManager::MODAL_APP_INFO));
    EXPECT_FALSE(manager->currentModal);
}

TEST_F(ModalManagerTest, CloseWithNoModalEverOpenedOnlyTweensTheLayer)
{
    // The layer is already closed, so alpha is raised by hand to give the close something to
    // animate; x starts and ends at the same place. There is no current modal to send away, and
    // the close has to cope with that.
    manager->setAlpha(1);
    manager->closeModal();
    step(0.25);
    EXPECT_DOUBLE_EQ(manager->x(), CLOSED_X);
    EXPECT_NEAR(manager->alpha(), 0.5, 1e-9);
    step(0.25);
    EXPECT_DOUBLE_EQ(manager->alpha(), 0);
    EXPECT_EQ(manager->numChildren(), 2);
}

TEST_F(ModalManagerTest, OpeningWithNothingOpenSlidesBackdropAndModalInAtOnce)
{
    manager->openModal(ModalManager::MODAL_APP_INFO);
    // Read without advancing the clock: with nothing to wait for, the modal is built and attached
    // within the call.
    auto info = modal(ModalManager::MODAL_APP_INFO);
    ASSERT_TRUE(info);
    EXPECT_TRUE(shown(ModalManager::MODAL_APP_INFO));
    EXPECT_EQ(manager->currentModal, info);
    // Topmost, so the modal is drawn over both parts of the backdrop.
    EXPECT_EQ(manager->getChildAt(manager->numChildren() - 1), info);
    EXPECT_DOUBLE_EQ(info->x(), CLOSED_X);

    step(0.25);
    EXPECT_NEAR(manager->x(), slide(Transition::EaseInOut, CLOSED_X, 0, 0.5), 1e-6);
    EXPECT_NEAR(manager->alpha(), 0.5, 1e-6);
    // The modal's own entrance is applied last and prevails while it runs: it started from about
    // two screen widths left.
    EXPECT_NEAR(info->x(), slide(Transition::EaseOut, CLOSED_X, 0, 0.24 / 0.4), 20);
    // After 0.25 seconds the modal's shorter ease-out has covered more of its way than the layer's
    // half-second slide.
    EXPECT_GT(info->x(), manager->x());

    step(0.25);
    EXPECT_NEAR(manager->x(), 0, 1e-9);
    EXPECT_NEAR(manager->alpha(), 1, 1e-9);
    EXPECT_NEAR(info->x(), 0, 1e-9);
    EXPECT_NEAR(info->alpha(), 1, 1e-9);
}

TEST_F(ModalManagerTest, OpeningWhileAnotherIsShownSwapsModalsAndKeepsTheBackdrop)
{
    manager->openModal(ModalManager::MODAL_SHARE_READY);
    step(1);
    auto shareReady = modal(ModalManager::MODAL_SHARE_READY);
    ASSERT_TRUE(shown(ModalManager::MODAL_SHARE_READY));

    manager->openModal(ModalManager::MODAL_EMAIL_FORM);
    // The wanted id changes at once, while the modal itself follows only when the old one is away.
    // Between the two, the index already names a modal that does not exist.
    EXPECT_EQ(manager->currentModalIndex, ModalManager::MODAL_EMAIL_FORM);
    EXPECT_FALSE(modal(ModalManager::MODAL_EMAIL_FORM)); // built when its turn comes
    step(0.25);
    // An exit runs one screen width to the left, from 0 to -568, over half a second, while an
    // entrance starts from twice that distance.
    EXPECT_NEAR(shareReady->x(), slide(Transition::EaseIn, 0, -WIDTH, 0.5), 1e-6);
    EXPECT_NEAR(shareReady->alpha(), slide(Transition::EaseIn, 1, 0, 0.5), 1e-6);
    EXPECT_DOUBLE_EQ(manager->x(), 0);
    EXPECT_DOUBLE_EQ(manager->alpha(), 1);

    // Now at 0.49 seconds, just before the old modal's exit ends; the next 0.02 take the clock to
    // 0.51, just past it.
    step(0.24);
    EXPECT_FALSE(modal(ModalManager::MODAL_EMAIL_FORM));
    step(0.02);
    EXPECT_FALSE(shown(ModalManager::MODAL_SHARE_READY));
    ASSERT_TRUE(shown(ModalManager::MODAL_EMAIL_FORM));
    EXPECT_EQ(manager->currentModal, modal(ModalManager::MODAL_EMAIL_FORM));
    // Barely started from -1136, so it is still farther left than where the old modal ended.
    EXPECT_LT(modal(ModalManager::MODAL_EMAIL_FORM)->x(), -WIDTH);

    step(0.5);
    EXPECT_NEAR(modal(ModalManager::MODAL_EMAIL_FORM)->x(), 0, 1e-9);
    EXPECT_NEAR(modal(ModalManager::MODAL_EMAIL_FORM)->alpha(), 1, 1e-9);
    EXPECT_DOUBLE_EQ(manager->x(), 0); // the backdrop never moved
    EXPECT_DOUBLE_EQ(manager->alpha(), 1);
}

TEST_F(ModalManagerTest, OpeningDuringACloseStopsTheSlideAndWaitsForTheOldModal)
{
    manager->openModal(ModalManager::MODAL_APP_INFO);
    step(0.5);
    manager->closeModal();
    step(0.2);
    // Kept to show that the opening halts the layer where it stands: it neither finishes the close
    // nor turns back while the old modal is still leaving.
    const double stoppedX = manager->x(), stoppedAlpha = manager->alpha();
    EXPECT_NEAR(stoppedX, slide(Transition::EaseInOut, 0, CLOSED_X, 0.4), 1e-6);
    ASSERT_TRUE(shown(ModalManager::MODAL_APP_INFO)); // still sliding out

    manager->openModal(ModalManager::MODAL_NETWORK_ERROR);
    step(0.25);
    EXPECT_DOUBLE_EQ(manager->x(), stoppedX);
    EXPECT_DOUBLE_EQ(manager->alpha(), stoppedAlpha);
    EXPECT_FALSE(modal(ModalManager::MODAL_NETWORK_ERROR));

    // Takes the clock to 0.51 seconds after the opening. The old modal is gone by then, and the
    // layer's way back has only just begun.
    step(0.26);
    EXPECT_FALSE(shown(ModalManager::MODAL_APP_INFO));
    ASSERT_TRUE(shown(ModalManager::MODAL_NETWORK_ERROR));
    step(0.25);
    // The return starts from the stopped position about one frame before the last check, hence the
    // extra 0.02 in the ratio. The wide tolerance allows for the exact frame in which it starts.
    EXPECT_NEAR(manager->x(), slide(Transition::EaseInOut, stoppedX, 0, 0.25 / 0.5 + 0.02), 15);
    EXPECT_GT(manager->x(), stoppedX);
    step(0.25);
    EXPECT_NEAR(manager->x(), 0, 1e-9);
    EXPECT_NEAR(manager->alpha(), 1, 1e-9);
    EXPECT_NEAR(modal(ModalManager::MODAL_NETWORK_ERROR)->x(), 0, 1e-9);
}

TEST_F(ModalManagerTest, OpeningAfterTheOldModalIsAwayComesInAtOnceFromWhereTheLayerStands)
{
    manager->openModal(ModalManager::MODAL_APP_INFO);
    step(0.5);
    // With 0 passed, the modal is away well before the layer's own slide ends, which gives an
    // opening with no old modal to wait for but a layer still on the move.
    manager->closeModal(0);
    step(0.2);
    ASSERT_FALSE(shown(ModalManager::MODAL_APP_INFO));
    const double stoppedX = manager->x();
    EXPECT_LT(stoppedX, 0);

    manager->openModal(ModalManager::MODAL_AUTOCAST_ELVES);
    EXPECT_TRUE(shown(ModalManager::MODAL_AUTOCAST_ELVES));
    step(0.25);
    // The slide begins with the call itself, so the ratio is exactly 0.25 / 0.5 and the tolerance
    // can be tight, unlike after a wait.
    EXPECT_NEAR(manager->x(), slide(Transition::EaseInOut, stoppedX, 0, 0.5), 1e-6);
    step(0.25);
    EXPECT_NEAR(manager->x(), 0, 1e-9);
}

TEST_F(ModalManagerTest, OpeningTheModalThatIsShownSlidesItOutAndInAgain)
{
    manager->openModal(ModalManager::MODAL_APP_INFO);
    step(0.5);
    auto info = modal(ModalManager::MODAL_APP_INFO);
    // The same id is not ignored: the modal goes through the full exit and entrance like a swap
    // between two modals.
    manager->openModal(ModalManager::MODAL_APP_INFO);
    step(0.25);
    EXPECT_NEAR(info->x(), slide(Transition::EaseIn, 0, -WIDTH, 0.5), 1e-6);
    EXPECT_LT(info->alpha(), 1);
    step(0.27);
    EXPECT_TRUE(shown(ModalManager::MODAL_APP_INFO));
    // Past the 0.5 second exit it has jumped to the entrance's starting side, left of the -568
    // where the exit ended.
    EXPECT_LT(info->x(), -WIDTH);
    step(0.5);
    EXPECT_TRUE(shown(ModalManager::MODAL_APP_INFO));
    EXPECT_NEAR(info->x(), 0, 1e-9);
    EXPECT_NEAR(info->alpha(), 1, 1e-9);
    // The same object came back; reopening does not build a second one.
    EXPECT_EQ(modal(ModalManager::MODAL_APP_INFO), info);
}

TEST_F(ModalManagerTest, BothLibraryIdsShareOneModalAndSetTheDeleteFirstFlag)
{
    // A full store, where the library keeps to the must-delete-first mode it is opened in.
    for (int slot = 0; slot < MastersHandler::NUM_SLOTS; ++slot)
        ASSERT_TRUE(MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, 0xFF000000)));
    // Either id leads to the one library modal; the id only decides the flag, which is already set
    // when the call returns.
    manager->openModal(ModalManager::MODAL_USER_LIBRARY_ERASOR);
    EXPECT_TRUE(AppConstants::mustDeleteHeadBeforeNewOne);
    auto library = manager->currentModal;
    step(1);
    // Same modal on both sides of the swap, so it slides out and in again; one second covers both
    // halves.
    manager->openModal(ModalManager::MODAL_USER_LIBRARY);
    step(1);
    EXPECT_FALSE(AppConstants::mustDeleteHeadBeforeNewOne);
    EXPECT_EQ(manager->currentModal, library);
    EXPECT_EQ(modal(ModalManager::MODAL_USER_LIBRARY), modal(ModalManager::MODAL_USER_LIBRARY_ERASOR));
    EXPECT_TRUE(shown(ModalManager::MODAL_USER_LIBRARY));
}

TEST_F(ModalManagerTest, ACloseSlidesOutOnlyAndAnOpeningStillWaitingComesInAfterIt)
{
    // After a share: the success modal is up, the player's end card asks for the carousel (which
    // waits for the success modal), then the screen switch closes the layer.
    manager->openModal(ModalManager::MODAL_FB_POST_SUCCESS);
    step(1);
    auto success = modal(ModalManager::MODAL_FB_POST_SUCCESS);
    manager->openModal(ModalManager::MODAL_MAKE_MORE_CAROUSEL);
    // The close does not cancel the opening that waits. The layer starts to leave with the success
    // modal, then turns round when the carousel's turn comes.
    manager->closeModal();
    step(0.25);
    EXPECT_LT(manager->x(), 0); // the layer starts to close
    EXPECT_FALSE(modal(ModalManager::MODAL_MAKE_MORE_CAROUSEL));

    // At 0.52 seconds the success modal's exit is over, which is what releases the waiting
    // carousel.
    step(0.27);
    EXPECT_FALSE(shown(ModalManager::MODAL_FB_POST_SUCCESS));
    ASSERT_TRUE(shown(ModalManager::MODAL_MAKE_MORE_CAROUSEL));
    EXPECT_EQ(manager->currentModal, modal(ModalManager::MODAL_MAKE_MORE_CAROUSEL));
    step(0.6);
    EXPECT_NEAR(manager->x(), 0, 1e-9);
    EXPECT_NEAR(manager->alpha(), 1, 1e-9);
    EXPECT_NEAR(modal(ModalManager::MODAL_MAKE_MORE_CAROUSEL)->x(), 0, 1e-9);
    EXPECT_NE(success, manager->currentModal);
}

TEST_F(ModalManagerTest, CloseRemembersTheModalAndAModalAlreadyAwayGetsNothingToDo)
{
    manager->openModal(ModalManager::MODAL_SHARE_READY);
    step(0.5);
    manager->closeModal();
    step(1);
    auto shareReady = modal(ModalManager::MODAL_SHARE_READY);
    EXPECT_FALSE(shown(ModalManager::MODAL_SHARE_READY));
    // The closed modal stays the current one, so a later close finds it again and must notice that
    // it has already left.
    EXPECT_EQ(manager->currentModal, shareReady);
    EXPECT_DOUBLE_EQ(manager->x(), CLOSED_X);
    EXPECT_DOUBLE_EQ(manager->alpha(), 0);
    // No tween is left behind once the exit is done; the loop below relies on this as its starting
    // point.
    EXPECT_TRUE(shareReady->juggler().isEmpty());

    // Every screen switch closes the layer again; the away modal gains no tween from it.
    for (int switchCount = 0; switchCount < 3; ++switchCount) {
        manager->closeModal();
        step(0.6);
    }
    EXPECT_TRUE(shareReady->juggler().isEmpty());
    // Still where its exit ended. Another exit tween would have shown up in the juggler or moved
    // it.
    EXPECT_DOUBLE_EQ(shareReady->x(), -WIDTH);
    EXPECT_DOUBLE_EQ(manager->x(), CLOSED_X);
}

TEST_F(ModalManagerTest, AnUnknownIdOpensNothing)
{
    manager->openModal(ModalManager::MODAL_APP_INFO);
    step(0.5);
    manager->openModal(15);
    // Long enough for an exit and an entrance one after the other. An unknown id still sends the
    // shown modal away, but nothing follows it, and the two children left are the backdrop.
    step(1.5);
    EXPECT_FALSE(shown(ModalManager::MODAL_APP_INFO));
    EXPECT_EQ(manager->numChildren(), 2);
    // A negative id with no modal on show takes the path without a wait and must be turned down
    // there as well.
    manager->openModal(-1);
    step(1);
    EXPECT_EQ(manager->numChildren(), 2);
}
