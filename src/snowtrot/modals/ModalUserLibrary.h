#pragma once

#include "Modal.h"

#include <array>
#include <memory>
#include <optional>
#include <scene/EventDispatcher.h>
#include <scene/Image.h>
#include <scene/Transitions.h>
#include <string>
#include <vector>

namespace scene {
class DelayedCall;
class Tween;
}

namespace snowtrot {

class HeadButton;

/// The saved-heads library: the ten head slots as a grid. In select mode a saved head is cast on
/// the elf being filled; in delete mode a saved head is deleted after a confirmation. When all ten
/// slots are full and the user wants a new head, it opens in compulsory delete mode, where the
/// trash button cannot leave delete mode until a head is gone.
class ModalUserLibrary : public AppModal {
public:
    static constexpr int MODE_SELECTOR = 0;
    static constexpr int MODE_ERASOR = 1;
    static constexpr int NUM_HEADS = 10;
    /// How long the trash button stays locked after a press.
    static constexpr double TRASH_LOCK_SECONDS = 1;
    /// The trash button answers this far outside its picture, for fingers that miss it.
    static constexpr double TRASH_HIT_MARGIN = 30;
    static constexpr double CONFIRMATION_DURATION = 0.6;
    static constexpr double MODE_DURATION = 0.4;
    static constexpr double MARK_STAGGER = 0.06;

    ModalUserLibrary();

    void animateIn() override;
    void animateOut(double duration) override;
    using Modal::animateOut;

    void setMode(int mode);
    void toggleMode();
    void handleHeadTouch(int slot);
    void openDeleteConfirmation();
    void closeDeleteConfirmation(double duration = CONFIRMATION_DURATION, int mode = MODE_SELECTOR);
    void deleteHead();

    /// Where head button i rests, centred, in the library's coordinates.
    static platform::Point gridPosition(int slot);

    int currentMode = MODE_SELECTOR;
    /// The slot last touched.
    int focusedId = 0;
    /// Set while the user must delete a head before a new one can be made.
    bool deleteCompulsory = false;
    std::array<std::shared_ptr<HeadButton>, NUM_HEADS> heads;
    std::array<std::shared_ptr<scene::Image>, NUM_HEADS> headErasers;

    bool isTrashEnabled() const { return trashEnabled; }
    bool isConfirming() const { return confirming; }
    /// The texture name the title shows or is about to show.
    const std::string& titleName() const { return titleTexture; }
    scene::Image& box() { return *libraryBox; }
    scene::Image& title() { return *titleImage; }
    scene::Image& note() { return *bottomNote; }
    scene::Image& closeButton() { return *btnClose; }
    scene::Image& trashButton() { return *btnTrash; }
    scene::Image& confirmationBox() { return *deleteBox; }
    scene::Image& confirmationTitle() { return *deleteTitle; }
    scene::Image& deleteButton() { return *btnDelete; }
    scene::Image& cancelButton() { return *btnCancel; }

private:
    /// End values of one move; unset values are left alone.
    struct Motion {
        std::optional<double> x {}, y {}, alpha {}, scale {}, width {}, height {};
    };
    /// Moves an object to the motion's values over `seconds` on the modal's scheduler, or at once
    /// for no time. Tweens of the confirmation are kept so that the next one replaces them.
    void move(const std::shared_ptr<scene::DisplayObject>& object, double seconds, const Motion& motion,
        scene::Transition transition = scene::Transition::EaseInOut, double delay = 0);
    void cancelConfirmationMoves();
    /// Puts every element at its place for the current screen size.
    void place();
    void refreshHeads();
    void showTitle(const std::string& texture);
    void castHead(int slot);
    void onTouch(scene::TouchEvent& touches) override;

    std::shared_ptr<scene::Image> libraryBox, titleImage, bottomNote, btnClose, btnTrash;
    std::shared_ptr<scene::Image> deleteBox, deleteTitle, btnDelete, btnCancel;
    std::string titleTexture;
    std::vector<std::shared_ptr<scene::Tween>> confirmationMoves;
    std::shared_ptr<scene::Tween> titleChange;
    std::shared_ptr<scene::DelayedCall> trashUnlock;
    bool trashEnabled = true;
    bool confirming = false;
};

}
