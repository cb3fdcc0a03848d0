/*
 * Keeps five elves in step with the shared casting, where entry k holds the saved head of elf k+1,
 * or -1 for an empty elf. The elves and buttons are built once; each refresh stops what is moving,
 * puts the faces back from the casting and replays the entrance. Touches arrive at one hook, which
 * passes a tap on an elf or a button to its handler, and any other touch closes the erase buttons.
 * A new head is not placed here: the chosen slot is left in `selectedThumb`, and the positioning
 * screen writes the head into that casting entry.
 */
#include "ScreenCasting.h"

#include <algorithm>
#include <cmath>
#include <scene/AssetManager.h>
#include <scene/Button.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <scene/Stage.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/Widgets.h>
#include <snowtrot/utils/elfCastables/ElfCastable1.h>
#include <snowtrot/utils/elfCastables/ElfCastable2.h>
#include <snowtrot/utils/elfCastables/ElfCastable3.h>
#include <snowtrot/utils/elfCastables/ElfCastable4.h>
#include <snowtrot/utils/elfCastables/ElfCastable5.h>

namespace snowtrot {

namespace {

    // Both the entrance and `removeHead` use this pose, so an elf leaves to the same depth and
    // size it came from.
    constexpr double ENTRANCE_DROP = 50;
    constexpr double ENTRANCE_SCALE = 0.5;

    /// Where each elf starts its entrance, relative to its resting place, and when it sets off.
    struct EntrancePose {
        double dx;
        // In radians; the entrance turns it back to 0.
        double rotation;
        double delay;
    };
    // Indexed by slot, with delays in seconds. With the 0.8 second tween the middle elf lands at
    // 0.81 and the outer two at 1.2.
    constexpr std::array<EntrancePose, ScreenCasting::NUM_ELVES> ENTRANCE { {
        { -80, -0.6, 0.4 },
        { -40, -0.3, 0.23 },
        { 0, 0, 0.01 },
        { -40, 0.3, 0.2 },
        { 80, 0.6, 0.4 },
    } };

    /// Back to front: the middle elf stands furthest back, the second and fourth in front.
    constexpr std::array<int, ScreenCasting::NUM_ELVES> STACKING { 2, 4, 0, 1, 3 };

}

ScreenCasting::ScreenCasting()
{
    const double width = AppConstants::screenWidth();
    const double height = AppConstants::screenHeight();
    const double halfRemainderWidth = AppConstants::remainderWidth / 2.0;
    const double halfRemainderHeight = AppConstants::remainderHeight / 2.0;

    elfs = { CommonObjects::getElfCastable1(), CommonObjects::getElfCastable2(),
        CommonObjects::getElfCastable3(), CommonObjects::getElfCastable4(),
        CommonObjects::getElfCastable5() };
    for (int slot = 0; slot < NUM_ELVES; ++slot) {
        auto& elf = elfs[slot];
        // `slotOf` reads the slot back from the last character of this name, so the digit must
        // stay at the end.
        elf->setName("actor" + std::to_string(slot + 1));
        // Half the remainder moves a safe-area x onto the screen, and truncation keeps it whole:
        // with a remainder of 25, slot 0 rests at 12.5 + 78 = 90.5, cut to 90.
        restingXs[slot] = std::trunc(halfRemainderWidth + ELF_X[slot]);
        elf->setPosition(restingXs[slot], height);
        elf->setScale(ELF_SCALE);
    }

    title = centredImage("banner-snowtrot", width / 2, halfRemainderHeight + 40);
    title->setName("title");
    motto = centredImage("cast-up-to-5", width / 2, halfRemainderHeight + 90);
    motto->setName("motto");

    auto& assets = Root::assets();
    btnAddElf
        = std::make_shared<scene::Button>(assets.getTexture("btn-add-elf"), assets.getTexture("btn-add-elf"));
    btnAddElf->setName("btnAddElf");
    btnAddElf->setPivot(btnAddElf->width() / 2, btnAddElf->height() / 2);
    // The pivot is the button's centre, so its right edge lies 10 units left of the middle of the
    // screen, and the dance button's left edge 10 units right of it. With a width of 480 and
    // buttons 100 wide, the centres are 180 and 300 and the gap runs from 230 to 250.
    btnAddElf->setPosition((width - btnAddElf->width()) / 2 - 10, height - btnAddElf->height());

    btnDance
        = std::make_shared<scene::Button>(assets.getTexture("btn-dance"), assets.getTexture("btn-dance"));
    btnDance->setName("btnDance");
    btnDance->setPivot(btnDance->width() / 2, btnDance->height() / 2);
    btnDance->setPosition((width + btnDance->width()) / 2 + 10, height - btnDance->height());

    btnInfo = centredButton("info-btn", width - 30, 30);
    btnInfo->setName("btnInfo");

    for (int slot : STACKING)
        addChild(elfs[slot]);
    for (auto& child : std::initializer_list<std::shared_ptr<scene::DisplayObject>> {
             title, motto, btnDance, btnAddElf, btnInfo })
        addChild(child);
}

double ScreenCasting::restingX(int slot) const { return restingXs[slot]; }

// Gives -1 for a name that does not end in 1 to 5, so callers must check before indexing. "actor3"
// gives slot 2.
int ScreenCasting::slotOf(const ElfCastable& elf) const
{
    // The digit in the elf's name, "actor1" to "actor5".
    const std::string& name = elf.name();
    if (name.empty()) return -1;
    const int digit = name.back() - '0';
    return digit >= 1 && digit <= NUM_ELVES ? digit - 1 : -1;
}

void ScreenCasting::animateIn()
{
    refreshViewState();
    // With no head left the home screen has taken over already.
    if (MastersHandler::numUserHeads() < 1) return;
    Root::assets().playSound("Home_Screen_Appear");
    AppTracker::trackView(AppTracker::PAGE_CASTING);
}

void ScreenCasting::refreshViewState()
{
    if (MastersHandler::numUserHeads() < 1) {
        sendAppEvent(*this, Root::EVENT_OPEN_HOME_SCREEN);
        return;
    }

    auto& scheduler = scene::globalScheduler();
    // Tweens left from an earlier entrance or removal would pull against the poses set below.
    for (auto& elf : elfs)
        scheduler.removeTweens(elf.get());
    for (auto* object : std::initializer_list<scene::DisplayObject*> {
             title.get(), motto.get(), btnDance.get(), btnAddElf.get(), btnInfo.get() })
        scheduler.removeTweens(object);
    // Otherwise only the end of a removal's drop clears these flags; with that tween taken away, a
    // flag left set would make the elf ignore taps.
    leaving = {};

    setElfsMode(ElfCastable::MODE_SELECTOR);
    for (int slot = 0; slot < NUM_ELVES; ++slot) {
        auto& elf = elfs[slot];
        // Uncasting comes first, so an elf whose slot is empty, or whose head has no texture, ends
        // up without a face.
        elf->unCast();
        const int head = AppConstants::casting[slot];
        if (head > -1) {
            if (auto texture = MastersHandler::getUserMasterTexture(head)) elf->updateHeadTexture(texture);
        }
    }

    const double height = AppConstants::screenHeight();
    for (int slot = 0; slot < NUM_ELVES; ++slot) {
        auto& elf = elfs[slot];
        const auto& pose = ENTRANCE[slot];
        // The middle elf rises where it stands; the others swing in from the sides.
        if (pose.dx != 0) elf->setX(restingXs[slot] + pose.dx);
        // The starting pose is set at once, not by the tween, so the elf is already hidden while
        // its delay runs.
        elf->setY(height + ENTRANCE_DROP);
        elf->setScale(ENTRANCE_SCALE);
        elf->setAlpha(0);
        elf->setRotation(pose.rotation);
        scheduler.tween(elf, 0.8, scene::Transition::EaseInOut)
            ->moveTo(restingXs[slot], height)
            .scaleTo(ELF_SCALE)
            .fadeTo(1)
            .animate(scene::TweenProperty::Rotation, 0)
            .setDelay(pose.delay);
    }

    btnAddElf->setScale(0);
    btnDance->setScale(0);
    // Needs the casting as it is now, since heads may have changed since the last showing.
    setAddButtonLook();
    for (auto* object :
        std::initializer_list<scene::DisplayObject*> { title.get(), motto.get(), btnInfo.get() }) {
        object->setAlpha(0);
        object->setScale(0);
    }
    auto bounceIn = [&](const std::shared_ptr<scene::DisplayObject>& object, double seconds, double delay) {
        scheduler.tween(object, seconds, scene::Transition::EaseOutBounce)
            ->fadeTo(1)
            .scaleTo(1)
            .setDelay(delay);
    };
    bounceIn(title, 1.2, 0.7);
    bounceIn(btnDance, 1.2, 0.8);
    bounceIn(btnAddElf, 1.2, 0.9);
    bounceIn(motto, 1.2, 0.9);
    bounceIn(btnInfo, 0.6, 1.3);
}

void ScreenCasting::onTouch(scene::TouchEvent& event)
{
    // Touches on an open modal (its box, its backdrop) belong to the modal, not to this screen.
    for (auto* object = dynamic_cast<const scene::DisplayObject*>(event.target()); object;
         object = object->parent()) {
        if (dynamic_cast<const ModalManager*>(object)) return;
    }
    // A hovering mouse is no touch; only fingers (and pressed buttons) count.
    if (std::ranges::all_of(event.touches(),
            [](const scene::Touch& touch) { return touch.phase() == scene::TouchPhase::Hover; }))
        return;
    auto touchOn
        = [&](const scene::DisplayObject* object, std::optional<scene::TouchPhase> phase = std::nullopt) {
              for (const auto* touch : event.getTouches(object, phase)) {
                  if (touch->phase() != scene::TouchPhase::Hover) return touch;
              }
              // The cast gives both returns of the lambda the same type; a bare `nullptr` would
              // not compile.
              return static_cast<const scene::Touch*>(nullptr);
          };

    for (auto& elf : elfs) {
        // No phase is asked for, so moving or lifting a finger on an elf also ends here. Otherwise
        // the lift after a tap would fall through to the last line and close the erase button that
        // the tap had just opened.
        if (const auto* touch = touchOn(elf.get())) {
            handleThumbClick(*elf, *touch);
            return;
        }
    }
    if (touchOn(btnInfo.get(), scene::TouchPhase::Began)) {
        onInfo();
        return;
    }
    if (touchOn(btnDance.get(), scene::TouchPhase::Began)) {
        onDance();
        return;
    }
    if (touchOn(btnAddElf.get(), scene::TouchPhase::Began)) {
        addElf();
        return;
    }
    // Moving or lifting a finger that pressed one of the buttons changes nothing.
    if (touchOn(btnInfo.get()) || touchOn(btnDance.get()) || touchOn(btnAddElf.get())) return;
    // Reached by a touch on none of the elves or buttons, in any phase but hover.
    setElfsMode(ElfCastable::MODE_SELECTOR);
}

void ScreenCasting::onInfo()
{
    Root::assets().playSound("Question_Mark_Button_002");
    sendAppEvent(*this, ModalManager::OPEN_MODAL, ModalManager::MODAL_APP_INFO);
}

void ScreenCasting::onDance()
{
    Root::assets().playSound("Dance");
    // Counts the filled slots for the tracker: a casting of 2, -1, 0, -1, -1 gives 2. The player
    // opens whatever the count, zero included.
    const int cast = int(std::ranges::count_if(AppConstants::casting, [](int head) { return head != -1; }));
    AppTracker::trackEvent(
        AppTracker::CATEGORY_CASTING, AppTracker::ACTION_DANCE, AppTracker::APP_NAME, cast);
    sendAppEvent(*this, Root::EVENT_OPEN_VIDEO_PLAYER);
}

// The casting decides first, then the elf's mode: an empty slot asks for a photo, a filled one
// shows its erase button on the first tap and loses its head on the second.
void ScreenCasting::handleThumbClick(ElfCastable& elf, const scene::Touch& touch)
{
    if (touch.phase() != scene::TouchPhase::Began) return;
    const int slot = slotOf(elf);
    // While an elf drops out, its casting entry still holds the head, so without this flag another
    // tap would start the removal again.
    if (slot < 0 || leaving[slot]) return;

    if (AppConstants::casting[slot] == -1) {
        castThatGuy(slot);
    } else if (elf.getMode() == ElfCastable::MODE_ERASOR) {
        Root::assets().playSound("Delete_X");
        removeHead(elf, slot);
    } else {
        elf.setMode(ElfCastable::MODE_ERASOR);
        // The tapped slot is left out, so its erase button is the only one showing after the tap.
        setElfsMode(ElfCastable::MODE_SELECTOR, slot);
        Root::assets().playSound("Delete_X");
        setAddButtonLook();
    }
}

void ScreenCasting::removeHead(ElfCastable& elf, int slot)
{
    const double height = AppConstants::screenHeight();
    // The callback below holds the elf only weakly, so a waiting tween's callback does not keep it
    // alive.
    auto target = std::static_pointer_cast<ElfCastable>(elf.sharedFromThis());
    std::weak_ptr<ElfCastable> weakElf = target;
    leaving[slot] = true;
    scene::globalScheduler()
        .tween(target, 0.3, scene::Transition::EaseInOut)
        ->animate(scene::TweenProperty::Y, height + ENTRANCE_DROP)
        .scaleTo(ENTRANCE_SCALE)
        .fadeTo(0)
        .setOnComplete([this, weakElf, slot, height] {
            auto left = weakElf.lock();
            if (!left) return;
            leaving[slot] = false;
            left->setMode(ElfCastable::MODE_SELECTOR);
            left->unCast();
            // Must come before `setAddButtonLook`, which reads the casting; the removal frees a
            // slot, so the button gets its normal look back.
            AppConstants::casting[slot] = -1;
            setAddButtonLook();
            // Closes the other erase buttons too, so after `addElf` has opened all five, one
            // removal ends that state.
            setElfsMode(ElfCastable::MODE_SELECTOR);
            scene::globalScheduler()
                .tween(left, 0.3, scene::Transition::EaseInOut)
                ->animate(scene::TweenProperty::Y, height)
                .scaleTo(ELF_SCALE)
                .fadeTo(1);
            Root::assets().playSound("Elf_Rotate");
        });
}

void ScreenCasting::castThatGuy(int slot)
{
    // Set before the modal opens, because the positioning screen later uses it as the index of the
    // casting entry to fill.
    AppConstants::selectedThumb = slot;
    setElfsMode(ElfCastable::MODE_SELECTOR);
    sendAppEvent(*this, ModalManager::OPEN_MODAL, ModalManager::MODAL_ADD_PHOTO);
}

void ScreenCasting::addElf()
{
    // The lowest empty slot wins: a casting of 2, 0, -1, 1, -1 picks slot 2, the middle elf.
    const auto empty = std::ranges::find(AppConstants::casting, -1);
    if (empty != AppConstants::casting.end())
        castThatGuy(int(empty - AppConstants::casting.begin()));
    else
        setElfsMode(ElfCastable::MODE_ERASOR);
}

void ScreenCasting::setElfsMode(int mode, int butHead)
{
    // The default `butHead` of -1 matches no slot of these named elves, so all five get the mode.
    for (auto& elf : elfs) {
        if (slotOf(*elf) != butHead) elf->setMode(mode);
    }
}

void ScreenCasting::setAddButtonLook()
{
    const bool allCast = std::ranges::none_of(AppConstants::casting, [](int head) { return head == -1; });
    auto texture = Root::assets().getTexture(allCast ? "btn-add-elf-disabled" : "btn-add-elf");
    // Pressed and released share one texture; setting only one would let the other look show
    // through on a press.
    btnAddElf->setUpState(texture);
    btnAddElf->setDownState(texture);
}

}
