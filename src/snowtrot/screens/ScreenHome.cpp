/*
 * Lays its fixed pictures out once in the constructor, then fits the photo-source buttons in each
 * time listeners are added. `addListeners` fills `shownButtons`, which `animateIn` walks, so the
 * buttons join the entrance only if it has run first. Taps leave as events dispatched from this
 * screen, which opens nothing itself.
 */
#include "ScreenHome.h"

#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

namespace {

    int halfWidth() { return int(AppConstants::screenWidth()) / 2; }

}

ScreenHome::ScreenHome()
{
    const double height = AppConstants::screenHeight();
    const double remainderHeight = AppConstants::remainderHeight;

    panel = centredImage("add-photo-bg", halfWidth(), 0);
    // Positions are centres, so the panel's bottom edge rests 5 units below the screen: with
    // height 800 and a panel 200 high, y is 705 and the edge is at 805.
    panel->setY(height + 5 - panel->height() / 2);
    prompt = centredImage("add-photo-to-get-started", halfWidth(), height - 130);
    title = centredImage("snowtrot-title", halfWidth(), remainderHeight / 2 + 65);
    tagLine = centredImage("headliner-title", halfWidth(), remainderHeight / 2 + 130);
    btnInfo = centredButton("info-btn", AppConstants::screenWidth() - 30, 30);
    notSupported = centredImage("label-device-not-supported", halfWidth(), 255 + remainderHeight / 2);
    for (auto& picture : { panel, prompt, title, tagLine, notSupported })
        picture->setTouchable(false);
    // `notSupported` is left out here; `addListeners` attaches it only when there is no photo
    // source.
    addChild(panel);
    addChild(prompt);
    addChild(title);
    addChild(tagLine);
    addChild(btnInfo);
}

bool ScreenHome::isNotSupportedLabelShown() const { return notSupported->parent() == this; }

void ScreenHome::addListeners()
{
    shownButtons.clear();
    for (auto& source : supportedPhotoSources()) {
        // The buttons are shared with the add-photo modal: adopt each one back.
        addChild(source.button);
        // The handler runs after this loop has ended, so it captures copies, not the loop's
        // reference.
        auto event = source.event;
        auto action = source.action;
        handlers.push_back(source.button->connectScoped(
            scene::Event::TRIGGERED, [this, event, action](scene::Event&) { onSource(event, action); }));
        shownButtons.push_back(source.button);
    }

    const int count = int(shownButtons.size());
    if (count == 0) {
        addChild(notSupported);
        popIn(notSupported, 1.2, 0.7);
    } else {
        notSupported->removeFromParent();
    }
    // Equal gaps on both sides and between buttons: two give a spacing of 160 and x of 160 and
    // 320, three give 120, 240 and 360, each shifted by half the extra width.
    const int spacing = 480 / (count + 1);
    // Worked out from the panel's resting place, 20 units below its centre, because `panel->y()`
    // may be mid-entrance.
    const double buttonY = AppConstants::screenHeight() - panel->height() / 2 + 25;
    for (int i = 0; i < count; ++i)
        shownButtons[i]->setPosition(spacing * i + spacing + AppConstants::remainderWidth / 2.0, buttonY);

    handlers.push_back(btnInfo->connectScoped(scene::Event::TRIGGERED, [this](scene::Event&) { onInfo(); }));
}

// Dropping the scoped connections disconnects them. Call this before another `addListeners`, which
// appends, or one tap would be handled twice.
void ScreenHome::removeListeners() { handlers.clear(); }

void ScreenHome::animateIn()
{
    auto& scheduler = scene::globalScheduler();
    const double width = AppConstants::screenWidth();
    const double height = AppConstants::screenHeight();

    const double panelRest = height + 5 - panel->height() / 2;
    // An unfinished slide from an earlier entrance would otherwise keep moving the panel away from
    // its new start.
    scheduler.removeTweens(panel.get());
    panel->setY(height + 120);
    scheduler.tween(panel, 0.9, scene::Transition::EaseOut)->animate(scene::TweenProperty::Y, panelRest);

    popIn(prompt, 1.2, 0.4);

    scheduler.removeTweens(title.get());
    title->setX(-2 * width);
    scheduler.tween(title, 0.8, scene::Transition::EaseOut)->animate(scene::TweenProperty::X, halfWidth());
    scheduler.removeTweens(tagLine.get());
    tagLine->setX(2 * width);
    scheduler.tween(tagLine, 0.8, scene::Transition::EaseOut)
        ->animate(scene::TweenProperty::X, halfWidth())
        .setDelay(0.2);

    for (auto& button : shownButtons) {
        scheduler.removeTweens(button.get());
        popIn(button, 1.2, 0.7);
    }
    scheduler.removeTweens(btnInfo.get());
    popIn(btnInfo, 0.6, 1.0);

    AppTracker::trackView(AppTracker::PAGE_HOME);
    Root::assets().playSound("Home_Screen_Appear");
}

void ScreenHome::onSource(const char* event, const char* action)
{
    Root::assets().playSound("Add_Photo_Button");
    AppTracker::trackEvent(AppTracker::CATEGORY_ADD_PHOTO, action);
    AppEvent open(event);
    dispatchEvent(open);
}

void ScreenHome::onInfo()
{
    Root::assets().playSound("Question_Mark_Button_002");
    AppEvent open(ModalManager::OPEN_MODAL, ModalManager::MODAL_APP_INFO);
    dispatchEvent(open);
}

}
