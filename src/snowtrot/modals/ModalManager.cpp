/*
 * Keeps the modals in slots filled on demand by buildModal and runs two nested slides, the layer's
 * own and the current modal's. openModal records the id and calls finalizeOpening at once or,
 * while another modal is still attached, after a delay. finalizeOpening attaches the modal, starts
 * both slides and calls its animateIn. closeModal sends modal and layer out but leaves a delayed
 * opening in place. These slides and the delay share one scheduler, so purging it drops all of
 * them together.
 */
#include "ModalManager.h"

#include "ModalAddPhoto.h"
#include "ModalAppInfo.h"
#include "ModalAutoCastElves.h"
#include "ModalCameraRoll.h"
#include "ModalCameraView.h"
#include "ModalEmailForm.h"
#include "ModalEmailSuccess.h"
#include "ModalFbPostSuccess.h"
#include "ModalMakeMoreCarousel.h"
#include "ModalNetworkError.h"
#include "ModalShareReady.h"
#include "ModalTooManyElves.h"
#include "ModalUploading.h"
#include "ModalUserLibrary.h"

#include <platform/Log.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>

namespace snowtrot {

namespace {

    // Two widths, because the backdrop is two quads side by side: on a 480-wide screen it spans 0
    // to 960, so at x = -960 its right edge lies on the screen's left border.
    double closedX() { return -2 * AppConstants::screenWidth(); }

}

std::shared_ptr<ModalManager> ModalManager::create()
{
    std::shared_ptr<ModalManager> manager(new ModalManager());
    manager->setName("modalManager");
    manager->scheduler = std::make_shared<scene::Scheduler>();
    scene::globalScheduler().add(manager->scheduler);
    manager->setX(closedX());

    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    manager->bgPlain = std::make_shared<scene::Quad>(width, height, BG_COLOR);
    manager->bgPlain->setAlpha(BG_ALPHA);
    // The soft leading edge: the backdrop colour fading to nothing towards the right.
    manager->bgFade = std::make_shared<scene::Quad>(width, height, BG_COLOR);
    manager->bgFade->setAlpha(BG_ALPHA);
    manager->bgFade->setVertexAlpha(1, 0);
    manager->bgFade->setVertexAlpha(3, 0);
    manager->bgFade->setX(width);
    manager->addChild(manager->bgPlain);
    manager->addChild(manager->bgFade);

    manager->modals[MODAL_ADD_PHOTO] = manager->buildModal(MODAL_ADD_PHOTO);
    // No modal is current yet and the layer already stands at its closed x, so this just fades the
    // layer to 0.
    manager->closeModal(0);
    return manager;
}

ModalManager::~ModalManager()
{
    // With no current renderer the removal is skipped, so the layer can be destroyed after it.
    if (auto* renderer = scene::Renderer::current()) renderer->scheduler().remove(scheduler.get());
}

// Every access to the slots goes through this mapping, so slot 11 stays empty and both ids reach
// the same library object.
int ModalManager::slotFor(int id) { return id == MODAL_USER_LIBRARY_ERASOR ? MODAL_USER_LIBRARY : id; }

std::shared_ptr<Modal> ModalManager::modalFor(int id) const
{
    if (id < 0 || id >= NUM_MODAL_IDS) return nullptr;
    return modals[slotFor(id)];
}

std::shared_ptr<Modal> ModalManager::buildModal(int id)
{
    std::shared_ptr<Modal> modal;
    switch (slotFor(id)) {
    case MODAL_APP_INFO:
        modal = std::make_shared<ModalAppInfo>();
        break;
    case MODAL_ADD_PHOTO:
        modal = std::make_shared<ModalAddPhoto>();
        break;
    case MODAL_UPLOADING:
        modal = std::make_shared<ModalUploading>();
        break;
    case MODAL_CAMERA_ROLL:
        modal = std::make_shared<ModalCameraRoll>();
        break;
    case MODAL_CAMERA_VIEW:
        modal = std::make_shared<ModalCameraView>();
        break;
    case MODAL_SHARE_READY:
        modal = std::make_shared<ModalShareReady>();
        break;
    case MODAL_EMAIL_FORM:
        modal = std::make_shared<ModalEmailForm>();
        break;
    case MODAL_EMAIL_SUCCESS:
        modal = std::make_shared<ModalEmailSuccess>();
        break;
    case MODAL_FB_POST_SUCCESS:
        modal = std::make_shared<ModalFbPostSuccess>();
        break;
    case MODAL_NETWORK_ERROR:
        modal = std::make_shared<ModalNetworkError>();
        break;
    case MODAL_USER_LIBRARY:
        modal = std::make_shared<ModalUserLibrary>();
        break;
    case MODAL_TOO_MANY_ELVES:
        modal = std::make_shared<ModalTooManyElves>();
        break;
    case MODAL_MAKE_MORE_CAROUSEL:
        modal = std::make_shared<ModalMakeMoreCarousel>();
        break;
    case MODAL_AUTOCAST_ELVES:
        modal = std::make_shared<ModalAutoCastElves>();
        break;
    default:
        // Not reached for ids 0 to 14: each has a case above once slotFor has turned 11 into 10.
        return nullptr;
    }
    modal->setName("modal-" + std::to_string(slotFor(id)));
    return modal;
}

// The last request wins. If 5 and then 6 are asked for while modal 1 is sliding out, the purge
// drops the delay of 5 and the new delay opens 6.
void ModalManager::openModal(int id, double duration)
{
    // A running slide of the layer (a close included), a delayed opening and the slides of modals.
    scheduler->purge();
    bool wasAttached = false;
    if (currentModal) {
        // currentModal stays set after a close, so having a parent is what tells whether it is
        // still on screen.
        wasAttached = currentModal->parent() != nullptr;
        currentModal->animateOut();
    }
    currentModalIndex = id;
    if (!wasAttached)
        finalizeOpening();
    else
        pendingOpening = scheduler->delayCall(
            sharedFromThis(), [this] { finalizeOpening(); }, duration);
}

void ModalManager::finalizeOpening()
{
    pendingOpening.reset();
    const int id = currentModalIndex;
    if (id < 0 || id >= NUM_MODAL_IDS) {
        platform::logWarning("no modal has the id " + std::to_string(id));
        return;
    }
    auto& modal = modals[slotFor(id)];
    if (!modal) modal = buildModal(id);
    // Ids 10 and 11 open the same object, and this flag is what tells them apart. It must be set
    // before animateIn below, where the library reads it.
    if (id == MODAL_USER_LIBRARY)
        AppConstants::mustDeleteHeadBeforeNewOne = false;
    else if (id == MODAL_USER_LIBRARY_ERASOR)
        AppConstants::mustDeleteHeadBeforeNewOne = true;

    // Replaced here and not in openModal, so that during the wait a close still reaches the
    // outgoing modal.
    currentModal = modal;
    addChild(modal);
    // Drops the layer's slide out if closeModal ran during the wait; it would otherwise pull
    // against the slide in started below.
    scheduler->purge();
    // Relative to the layer: if the layer was closed too, the modal starts four widths to the left
    // and both slides add up; if the layer is already in, the modal travels alone.
    modal->setX(closedX());
    scheduler->tween(modal, SLIDE_DURATION, scene::Transition::EaseInOut)
        ->animate(scene::TweenProperty::X, 0)
        .fadeTo(1);
    modal->animateIn();
    scheduler->tween(sharedFromThis(), SLIDE_DURATION, scene::Transition::EaseInOut)
        ->animate(scene::TweenProperty::X, 0)
        .fadeTo(1);
}

void ModalManager::closeModal(double duration)
{
    // Only the slides: a modal still waiting for its turn comes in after all, as when a screen
    // switch closes the layer while the new screen has already asked for a modal.
    if (currentModal) currentModal->animateOut(duration);
    scheduler->tween(sharedFromThis(), SLIDE_DURATION, scene::Transition::EaseInOut)
        ->fadeTo(0)
        .animate(scene::TweenProperty::X, closedX());
}

}
