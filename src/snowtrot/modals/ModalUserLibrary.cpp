/*
 * Shows the saved heads in two rows and lets the user cast one or delete one. In selector mode a
 * touched head is cast and the library closes; in erasor mode it opens a confirmation, which takes
 * the grid's place. closeDeleteConfirmation leads back from there and sets the mode, and animateIn
 * calls it with no duration to reach the starting state. The confirmation's animations go through
 * move(), which records them so that they can be cancelled together. deleteCompulsory, taken from
 * AppConstants on opening, holds the library in erasor mode until a head is deleted.
 */
#include "ModalUserLibrary.h"

#include "ModalManager.h"

#include <numbers>
#include <scene/AssetManager.h>
#include <scene/DelayedCall.h>
#include <scene/TouchEvent.h>
#include <scene/Tween.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/HeadButton.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

namespace {

    constexpr const char* TITLE_SELECT = "label-cast-a-saved-elf";
    constexpr const char* TITLE_DELETE = "delete-a-saved-elf";
    constexpr const char* TITLE_DELETE_COMPULSORY = "delete-a-saved-elf-compulsory";
    constexpr double MARK_SCALE = 0.5;

    /// The two rows are staggered alike: the fifth button of a row waits as long as the fifth of the other.
    double staggerIndex(int k) { return k > 4 ? k - 5 : k; }

    void centrePivot(scene::Image& image)
    {
        // Measured on the texture, because an image's own width follows its scale and the title is
        // at scale 0 when its picture changes.
        image.setPivot(image.texture()->width() / 2, image.texture()->height() / 2);
    }

}

ModalUserLibrary::ModalUserLibrary()
{
    libraryBox = centredImage("user-library-box", 0, 0);
    titleTexture = TITLE_SELECT;
    titleImage = centredImage(titleTexture, 0, 0);
    bottomNote = centredImage("note-max-10-heads", 0, 0);
    btnClose = centredImage("close-btn", 0, 0);
    btnTrash = centredImage("trash-can", 0, 0);
    deleteBox = centredImage("box-delete-head", 0, 0);
    deleteTitle = centredImage("delete-face-label", 0, 0);
    btnDelete = centredImage("delete-btn", 0, 0);
    btnCancel = centredImage("cancel-btn", 0, 0);

    libraryBox->setName("library-box");
    titleImage->setName("library-title");
    bottomNote->setName("library-note");
    btnClose->setName("library-close");
    btnTrash->setName("library-trash");
    deleteBox->setName("library-delete-box");
    deleteTitle->setName("library-delete-title");
    btnDelete->setName("library-delete");
    btnCancel->setName("library-cancel");

    // Labels are pictures, not controls: touches on them fall through to the box.
    for (auto* label : { titleImage.get(), bottomNote.get(), deleteTitle.get() })
        label->setTouchable(false);

    // The heads are added after both boxes, so the chosen one stays visible over the confirmation
    // box.
    addChild(libraryBox);
    addChild(deleteBox);
    addChild(titleImage);
    addChild(bottomNote);
    addChild(deleteTitle);
    for (int slot = 0; slot < NUM_HEADS; ++slot) {
        auto button = std::make_shared<HeadButton>();
        button->setName("head-button-" + std::to_string(slot));
        button->setPivot(button->width() / 2, button->height() / 2);
        auto mark = centredImage("close-btn", button->width() / 7.8, button->height() / 2.5);
        mark->setName("head-eraser-" + std::to_string(slot));
        // Touches on the mark count for the head below it.
        mark->setTouchable(false);
        mark->setScale(0);
        mark->setAlpha(0);
        // As a child of the button, the mark moves, scales and fades with its head.
        button->addChild(mark);
        heads[slot] = button;
        headErasers[slot] = mark;
        addChild(button);
    }
    addChild(btnTrash);
    addChild(btnDelete);
    addChild(btnCancel);
    addChild(btnClose);
    place();
}

// Five columns 76 apart, with half of the spare width added on the left. With no spare width and a
// height of 320, slot 0 lies at 88, 115 and slot 7, column 2 of the lower row, at 240, 210.
platform::Point ModalUserLibrary::gridPosition(int slot)
{
    const int column = slot < 5 ? slot : slot - 5;
    const double half = AppConstants::screenHeight() / 2;
    return { 76.0 * column + 38 + AppConstants::remainderWidth / 2.0 + 50, slot < 5 ? half - 45 : half + 50 };
}

// Sets everything outright, without tweens, so an opening does not depend on the state in which
// the library was last closed.
void ModalUserLibrary::place()
{
    const double bx = AppConstants::screenWidth() / 2, by = AppConstants::screenHeight() / 2;
    // The confirmation shrinks the box by width and height. Back at scale 1, it gives the natural
    // size that the positions below are worked out from.
    libraryBox->setScale(1);
    libraryBox->setPosition(bx, by);
    const double boxWidth = libraryBox->width(), boxHeight = libraryBox->height();
    titleImage->setPosition(bx, by - boxHeight / 2.4);
    bottomNote->setPosition(bx, by + boxHeight / 2.4);
    btnTrash->setPosition(bx + boxWidth / 2 - 12, by + boxHeight / 2 - 14);

    deleteBox->setPosition(bx, by);
    const double confirmHeight = deleteBox->height();
    deleteTitle->setPosition(bx, by - confirmHeight / 3);
    // Both buttons rest at scale 0, where their sizes would read 0; they are enlarged for
    // measuring and shrunk again further down.
    btnDelete->setScale(1);
    btnCancel->setScale(1);
    btnDelete->setPosition(bx + btnDelete->width() / 3, by - confirmHeight / 8 + btnDelete->height() / 2);
    btnCancel->setPosition(bx + btnCancel->width() / 3, by + confirmHeight / 8 + btnCancel->height() / 2);

    // The library's resting state: no confirmation, every head at its place, marks away.
    cancelConfirmationMoves();
    confirming = false;
    btnClose->setPosition(bx + boxWidth / 2, by - boxHeight / 2 + 5);
    for (auto* hidden : { deleteBox.get(), deleteTitle.get(), btnDelete.get(), btnCancel.get() })
        hidden->setAlpha(0);
    btnDelete->setScale(0);
    btnCancel->setScale(0);
    for (int slot = 0; slot < NUM_HEADS; ++slot) {
        const auto at = gridPosition(slot);
        heads[slot]->setPosition(at.x, at.y);
        heads[slot]->setScale(1);
        heads[slot]->setAlpha(1);
    }
}

// A slot needs both its master and its texture to show a head; if either is missing, the button
// goes back to its placeholder.
void ModalUserLibrary::refreshHeads()
{
    for (int slot = 0; slot < NUM_HEADS; ++slot) {
        auto texture = MastersHandler::getUserMasterTexture(slot);
        if (MastersHandler::getUserMaster(slot) && texture)
            heads[slot]->updateHeadTexture(texture);
        else
            heads[slot]->rollBack();
    }
}

void ModalUserLibrary::animateIn()
{
    AppModal::animateIn();
    place();
    refreshHeads();
    // An index of -1 means that no slot is empty. With a free slot nothing has to be deleted, even
    // if the library was opened by the id that demands it.
    if (MastersHandler::getEmptyUserMasterIndex() != -1) AppConstants::mustDeleteHeadBeforeNewOne = false;
    deleteCompulsory = AppConstants::mustDeleteHeadBeforeNewOne;
    // Zero duration applies the layout at once. deleteCompulsory must be set before this call,
    // since setMode picks the title by it.
    closeDeleteConfirmation(0, deleteCompulsory ? MODE_ERASOR : MODE_SELECTOR);
    AppTracker::trackView(AppTracker::PAGE_SAVED_ELVES_OVERLAY);
    Root::assets().playSound("Add_Photo_Appear");
    // A lock begun just before the last closing must not leave the trash dead on this opening.
    trashUnlock.reset();
    trashEnabled = true;
}

void ModalUserLibrary::animateOut(double duration)
{
    // The close button also answers during a confirmation, so its two buttons fade along with the
    // exit.
    juggler().tween(btnDelete, duration)->fadeTo(0);
    juggler().tween(btnCancel, duration)->fadeTo(0);
    AppModal::animateOut(duration);
}

// Changes just the properties set in the motion and leaves the others alone. Without a positive
// duration the values are applied immediately, transition and delay are ignored and nothing is
// recorded; otherwise the tween is kept for cancelConfirmationMoves.
void ModalUserLibrary::move(const std::shared_ptr<scene::DisplayObject>& object, double seconds,
    const Motion& motion, scene::Transition transition, double delay)
{
    if (seconds <= 0) {
        if (motion.x) object->setX(*motion.x);
        if (motion.y) object->setY(*motion.y);
        if (motion.alpha) object->setAlpha(*motion.alpha);
        if (motion.scale) object->setScale(*motion.scale);
        if (motion.width) object->setWidth(*motion.width);
        if (motion.height) object->setHeight(*motion.height);
        return;
    }
    auto tween = juggler().tween(object, seconds, transition);
    tween->setDelay(delay);
    if (motion.x) tween->animate(scene::TweenProperty::X, *motion.x);
    if (motion.y) tween->animate(scene::TweenProperty::Y, *motion.y);
    if (motion.alpha) tween->fadeTo(*motion.alpha);
    if (motion.scale) tween->scaleTo(*motion.scale);
    if (motion.width) tween->animate(scene::TweenProperty::Width, *motion.width);
    if (motion.height) tween->animate(scene::TweenProperty::Height, *motion.height);
    confirmationMoves.push_back(std::move(tween));
}

// Removes the recorded tweens one by one instead of clearing the objects' tweens, because the
// title may be changing its scale for a new mode at the same time and that must go on. Without
// this step, moves of an opening and a closing confirmation would pull the same objects both ways.
void ModalUserLibrary::cancelConfirmationMoves()
{
    for (auto& tween : confirmationMoves)
        juggler().remove(tween.get());
    confirmationMoves.clear();
}

void ModalUserLibrary::showTitle(const std::string& texture)
{
    titleTexture = texture;
    titleImage->setTexture(Root::assets().getTexture(texture));
    titleImage->readjustSize();
    centrePivot(*titleImage);
}

// Starts the marks and the title moving towards a mode. The heads must be up to date before the
// call, because isCasted decides which of them get a mark.
void ModalUserLibrary::setMode(int mode)
{
    currentMode = mode;
    const bool erasing = mode == MODE_ERASOR;
    if (erasing) {
        // Right to left along each row.
        for (int k = 0; k < NUM_HEADS; ++k) {
            // With ten heads, k = 3 is slot 6 and k = 8 is slot 1. Both have stagger index 3, so
            // the marks of a column appear together.
            const int slot = NUM_HEADS - 1 - k;
            auto& mark = headErasers[slot];
            // A mark may still be moving from the previous mode; its old tween would work against
            // the new one.
            juggler().removeTweens(mark.get());
            if (!heads[slot]->isCasted()) {
                // Hidden at once, so an empty slot does not keep a mark from an earlier state.
                mark->setScale(0);
                mark->setAlpha(0);
                continue;
            }
            juggler()
                .tween(mark, MODE_DURATION, scene::Transition::EaseOut)
                ->fadeTo(1)
                .scaleTo(MARK_SCALE)
                .animate(scene::TweenProperty::Rotation, 0)
                .setDelay(MARK_STAGGER * staggerIndex(k));
        }
    } else {
        // Left to right this time. Marks turn by half a circle as they shrink and turn back when
        // they next appear.
        for (int slot = 0; slot < NUM_HEADS; ++slot) {
            auto& mark = headErasers[slot];
            juggler().removeTweens(mark.get());
            juggler()
                .tween(mark, MODE_DURATION, scene::Transition::EaseOut)
                ->fadeTo(0)
                .scaleTo(0)
                .animate(scene::TweenProperty::Rotation, std::numbers::pi)
                .setDelay(MARK_STAGGER * staggerIndex(slot));
        }
    }

    const std::string next = !erasing ? TITLE_SELECT
        : deleteCompulsory            ? TITLE_DELETE_COMPULSORY
                                      : TITLE_DELETE;
    // The title shrinks, swaps its picture while invisible and grows again. titleChange holds
    // whichever half is running; removing the first half also drops its completion, so an outdated
    // title is not shown after a quick second change.
    if (titleChange) juggler().remove(titleChange.get());
    titleChange = juggler().tween(titleImage, MODE_DURATION, scene::Transition::EaseOut);
    titleChange->scaleTo(0).setOnComplete([this, next] {
        showTitle(next);
        titleChange = juggler().tween(titleImage, MODE_DURATION, scene::Transition::EaseOut);
        titleChange->scaleTo(1);
    });
}

// After an accepted press the trash ignores further ones for TRASH_LOCK_SECONDS, so the mode
// cannot flip back and forth faster than that.
void ModalUserLibrary::toggleMode()
{
    if (!trashEnabled) return;
    trashEnabled = false;
    trashUnlock = juggler().delayCall(
        sharedFromThis(),
        [this] {
            trashEnabled = true;
            trashUnlock.reset();
        },
        TRASH_LOCK_SECONDS);
    // While a deletion is owed, erasor mode cannot be left this way; the press just starts the
    // lock.
    if (deleteCompulsory) return;
    setMode(currentMode == MODE_ERASOR ? MODE_SELECTOR : MODE_ERASOR);
}

void ModalUserLibrary::handleHeadTouch(int slot)
{
    // Remembered for deleteHead and for the moves of the confirmation, which treat this head
    // differently from the rest.
    focusedId = slot;
    if (currentMode == MODE_ERASOR) {
        // A placeholder offers nothing to delete, and delete mode never casts.
        if (heads[slot]->isCasted()) {
            Root::assets().playSound("Trash_Can_X");
            openDeleteConfirmation();
        }
        return;
    }
    // In selector mode an empty slot does nothing.
    if (!MastersHandler::getUserMaster(slot)) return;
    castHead(slot);
}

void ModalUserLibrary::castHead(int slot)
{
    AppTracker::trackEvent(AppTracker::CATEGORY_CAST_SAVED_ELF, AppTracker::ACTION_DONE);
    const int elf = AppConstants::selectedThumb;
    // No elf chosen: nothing is cast, but the library still closes.
    if (elf >= 0 && elf < AppConstants::NUM_ELVES) {
        // Maps the elf to a head slot: casting slot 7 while elf 2 is selected stores 7 at index 2.
        AppConstants::casting[size_t(elf)] = slot;
        // Kept at once: an app closed from the dance would otherwise come back without this elf.
        (void)SettingsManager::saveSetting(
            SettingsManager::SETTING_LATEST_CASTING, MastersHandler::castingSetting());
    }
    // Sent after the new casting is stored, so that a handler redrawing the main view finds it.
    AppEvent refresh(ModalManager::REFRESH_MAIN_VIEW);
    dispatchEvent(refresh);
    AppEvent close(ModalManager::CLOSE_MODAL);
    dispatchEvent(close);
    Root::assets().playSound("Cast_Success");
}

// Turns the grid into the question about one head: the library box shrinks to the size of the
// confirmation box while the two cross-fade, the chosen head moves beside the buttons and the rest
// vanish. Moves still running from a closing confirmation are dropped first.
void ModalUserLibrary::openDeleteConfirmation()
{
    cancelConfirmationMoves();
    confirming = true;
    const double d = CONFIRMATION_DURATION;
    const double bx = AppConstants::screenWidth() / 2, by = AppConstants::screenHeight() / 2;
    const double confirmWidth = deleteBox->width(), confirmHeight = deleteBox->height();

    move(btnClose, d, { .x = bx + confirmWidth / 2, .y = by - confirmHeight / 2 + 5 });
    move(libraryBox, d, { .alpha = 0, .width = confirmWidth, .height = confirmHeight });
    move(deleteBox, d, { .alpha = 1 });

    for (int slot = 0; slot < NUM_HEADS; ++slot) {
        auto& button = heads[slot];
        if (slot == focusedId) {
            const auto size = button->getBounds(button.get()); // its own size, whatever its scale
            // Left of the centre: with the centre at 240, 160 and a head 60 by 72, it goes to 168,
            // 172. Heads take half the time of the boxes.
            move(button, d / 2,
                { .x = bx - size.width * 1.2, .y = by + size.height / 6, .alpha = 1, .scale = 1 });
        } else
            move(button, d / 2, { .alpha = 0, .scale = 0 });
    }

    // The trash is just made transparent; the confirming flag is what keeps it from answering.
    for (auto& away : { titleImage, bottomNote, btnTrash })
        move(away, d, { .alpha = 0 });
    move(deleteTitle, d, { .alpha = 1 });
    move(btnDelete, d, { .alpha = 1, .scale = 1 }, scene::Transition::EaseOutBounce);
    move(btnCancel, d, { .alpha = 1, .scale = 1 }, scene::Transition::EaseOutBounce);
}

// Brings the grid back and enters the given mode. It also works with no confirmation open, which
// animateIn relies on.
void ModalUserLibrary::closeDeleteConfirmation(double duration, int mode)
{
    cancelConfirmationMoves();
    confirming = false;
    const double d = duration;
    const double bx = AppConstants::screenWidth() / 2, by = AppConstants::screenHeight() / 2;
    // The box may still have the confirmation's size, so its natural size is taken from the
    // texture.
    const auto& boxTexture = *libraryBox->texture();

    move(btnClose, d, { .x = bx + boxTexture.width() / 2, .y = by - boxTexture.height() / 2 + 5 });
    move(libraryBox, d, { .alpha = 1, .width = boxTexture.width(), .height = boxTexture.height() });
    move(deleteBox, d, { .alpha = 0 });

    // Comes before the heads return, so that a slot just emptied comes back as a placeholder, and
    // before setMode, which looks at the heads.
    refreshHeads();
    for (int slot = 0; slot < NUM_HEADS; ++slot) {
        const auto at = gridPosition(slot);
        const Motion home { .x = at.x, .y = at.y, .alpha = 1, .scale = 1 };
        // The chosen head travels for the whole duration. The others wait for half of it and take
        // the other half, so all arrive together: over 0.4 s, they move from 0.2 to 0.4.
        if (slot == focusedId)
            move(heads[slot], d, home);
        else
            move(heads[slot], d / 2, home, scene::Transition::EaseInOut, d / 2);
    }

    for (auto& back : { titleImage, bottomNote, btnTrash })
        move(back, d, { .alpha = 1 });
    move(deleteTitle, d, { .alpha = 0 });
    move(btnDelete, d, { .alpha = 0, .scale = 0 }, scene::Transition::EaseInBounce);
    move(btnCancel, d, { .alpha = 0, .scale = 0 }, scene::Transition::EaseInBounce);

    setMode(mode);
}

// Clears the obligation and the slot first, because closeDeleteConfirmation reads both: the slot
// when it refreshes the heads, the obligation when it chooses the title. One deletion is enough to
// return to selector mode.
void ModalUserLibrary::deleteHead()
{
    const int slot = focusedId;
    heads[slot]->rollBack();
    deleteCompulsory = false;
    AppConstants::mustDeleteHeadBeforeNewOne = false;
    MastersHandler::deleteUserMaster(slot);
    // Carries the slot number, and goes out once the master has been deleted.
    AppEvent disposed(Root::EVENT_DISPOSE_USER_HEAD, slot);
    dispatchEvent(disposed);
    closeDeleteConfirmation(CONFIRMATION_DURATION, MODE_SELECTOR);
    AppTracker::trackEvent(AppTracker::CATEGORY_DELETE_SAVED_ELF, AppTracker::ACTION_CONFIRM);
}

// Takes the first match in a fixed order: heads, close button, then either the trash or the two
// confirmation buttons, depending on confirming. The close button acts on release, the others as
// soon as they are pressed.
void ModalUserLibrary::onTouch(scene::TouchEvent& touches)
{
    for (int slot = 0; slot < NUM_HEADS; ++slot) {
        if (touches.getTouch(heads[slot].get(), scene::TouchPhase::Began)) {
            handleHeadTouch(slot);
            return;
        }
    }
    if (touches.getTouch(btnClose.get(), scene::TouchPhase::Ended)) {
        Root::assets().playSound("Back_Arrow");
        AppEvent close(ModalManager::CLOSE_MODAL);
        dispatchEvent(close);
        return;
    }
    // The trash is out of sight under the confirmation, so it does not answer there.
    if (!confirming) {
        // Widened on all four sides to make a small target easier to hit: with a margin of 10, a
        // 30 by 40 picture answers over 50 by 60.
        auto area = btnTrash->getBounds(this);
        area.x -= TRASH_HIT_MARGIN;
        area.y -= TRASH_HIT_MARGIN;
        area.width += 2 * TRASH_HIT_MARGIN;
        area.height += 2 * TRASH_HIT_MARGIN;
        // Compared by position, not by the object touched, since a press in the margin lands on
        // something other than the trash.
        for (const auto* touch : touches.getTouches(this, scene::TouchPhase::Began)) {
            if (area.contains(touch->getLocation(this))) {
                Root::assets().playSound("Trash_Can");
                toggleMode();
                return;
            }
        }
        // Without a confirmation, delete and cancel are not looked at, so a head cannot be deleted
        // before the question is shown.
        return;
    }
    if (touches.getTouch(btnDelete.get(), scene::TouchPhase::Began)) {
        Root::assets().playSound("Delete_X");
        deleteHead();
        return;
    }
    if (touches.getTouch(btnCancel.get(), scene::TouchPhase::Began)) {
        Root::assets().playSound("Back_Arrow");
        // While a deletion is owed, cancelling one choice goes back to choosing another.
        closeDeleteConfirmation(CONFIRMATION_DURATION, deleteCompulsory ? MODE_ERASOR : MODE_SELECTOR);
        AppTracker::trackEvent(AppTracker::CATEGORY_DELETE_SAVED_ELF, AppTracker::ACTION_CANCEL);
    }
}

}
