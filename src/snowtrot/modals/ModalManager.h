#pragma once

#include "Modal.h"

#include <array>
#include <memory>
#include <scene/DisplayObjectContainer.h>
#include <scene/Quad.h>
#include <scene/Scheduler.h>

namespace snowtrot {

/// The modal layer, topmost in the scene: a tinted backdrop and at most one modal, addressed by id.
/// Each modal is built on its first opening and kept. The backdrop and the modal slide in from the
/// left; a modal asked for while another is on screen waits until the other has slid out.
class ModalManager : public scene::Sprite {
public:
    static constexpr const char* OPEN_MODAL = "openModal";
    static constexpr const char* CLOSE_MODAL = "closeModal";
    static constexpr const char* REFRESH_MAIN_VIEW = "refreshMainView";

    static constexpr int MODAL_APP_INFO = 0;
    static constexpr int MODAL_ADD_PHOTO = 1;
    static constexpr int MODAL_UPLOADING = 2;
    static constexpr int MODAL_CAMERA_ROLL = 3;
    static constexpr int MODAL_CAMERA_VIEW = 4;
    static constexpr int MODAL_SHARE_READY = 5;
    static constexpr int MODAL_EMAIL_FORM = 6;
    static constexpr int MODAL_EMAIL_SUCCESS = 7;
    static constexpr int MODAL_FB_POST_SUCCESS = 8;
    static constexpr int MODAL_NETWORK_ERROR = 9;
    static constexpr int MODAL_USER_LIBRARY = 10;
    static constexpr int MODAL_USER_LIBRARY_ERASOR = 11;
    static constexpr int MODAL_TOO_MANY_ELVES = 12;
    static constexpr int MODAL_MAKE_MORE_CAROUSEL = 13;
    static constexpr int MODAL_AUTOCAST_ELVES = 14;
    static constexpr int NUM_MODAL_IDS = 15;

    static constexpr uint32_t BG_COLOR = 26265; // 0x006699
    static constexpr double BG_ALPHA = 0.8;
    static constexpr double DEFAULT_DURATION = 0.5;
    static constexpr double SLIDE_DURATION = 0.5;

    /// Builds the layer closed, with the add-photo modal built ahead.
    static std::shared_ptr<ModalManager> create();
    ~ModalManager() override;

    /// Shows that modal; `duration` is the wait before it comes in while another is still on screen.
    void openModal(int id, double duration = DEFAULT_DURATION);
    /// Slides the current modal out over `duration` and the layer out over 0.5 s.
    void closeModal(double duration = DEFAULT_DURATION);

    /// The modal of an id, or none when it was never built (or the id is unknown).
    std::shared_ptr<Modal> modalFor(int id) const;

    /// The modal opened last; it stays set after it is closed.
    std::shared_ptr<Modal> currentModal;
    /// The id being opened.
    int currentModalIndex = -1;
    std::shared_ptr<scene::Quad> bgPlain;
    std::shared_ptr<scene::Quad> bgFade;

    scene::Scheduler& juggler() { return *scheduler; }

private:
    ModalManager() = default;
    void finalizeOpening();
    /// The slot of an id's modal class: ids 10 and 11 share the library.
    static int slotFor(int id);
    std::shared_ptr<Modal> buildModal(int id);

    std::shared_ptr<scene::Scheduler> scheduler;
    std::shared_ptr<scene::DelayedCall> pendingOpening;
    std::array<std::shared_ptr<Modal>, NUM_MODAL_IDS> modals;
};

}
