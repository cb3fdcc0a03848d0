/*
 * Places a box and five button pictures around the screen's centre and turns a touch that ends on
 * a button into a close request or a web link. The constructor does all the placing, so every
 * opening reuses the same pictures. Touches arrive through the base class's hook, and the four
 * link buttons share one path that plays a sound, records the tap and then asks the runtime for
 * the browser.
 */
#include "ModalAppInfo.h"

#include "ModalManager.h"

#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <scene/AssetManager.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/DynamicStrings.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

ModalAppInfo::ModalAppInfo()
{
    const double cx = AppConstants::screenWidth() / 2, cy = AppConstants::screenHeight() / 2;
    panel = centredImage("info-box", cx, cy);
    // Hangs on the box's top right corner through the measured size; the buttons below use fixed
    // offsets from the centre and do not follow the box.
    closeBtn = centredImage("close-btn", cx + panel->width() / 2, cy - panel->height() / 2 + 5);
    createMoreBtn = centredImage("create-more-btn", cx, cy + 60);
    faqBtn = centredImage("info-faq-btn", cx + 57, cy + 94);
    privacyPolicyBtn = centredImage("info-privacy-btn", cx + 38, cy + 141);
    termsOfServiceBtn = centredImage("info-terms-btn", cx + 104, cy + 141);
    panel->setName("info-box");
    closeBtn->setName("info-close");
    createMoreBtn->setName("info-create-more");
    faqBtn->setName("info-faq");
    privacyPolicyBtn->setName("info-privacy");
    termsOfServiceBtn->setName("info-terms");
    // The panel goes in first so that the buttons are drawn over it.
    for (auto& part : { panel, closeBtn, createMoreBtn, faqBtn, privacyPolicyBtn, termsOfServiceBtn })
        addChild(part);
}

void ModalAppInfo::animateIn()
{
    AppModal::animateIn();
    AppTracker::trackView(AppTracker::PAGE_INFO_OVERLAY);
}

void ModalAppInfo::animateOut(double duration) { AppModal::animateOut(duration); }

void ModalAppInfo::onTouch(scene::TouchEvent& touches)
{
    auto ended = [&](const std::shared_ptr<scene::Image>& button) {
        return touches.getTouch(button.get(), scene::TouchPhase::Ended) != nullptr;
    };
    if (ended(closeBtn)) {
        Root::assets().playSound("Question_Mark_Button_Reverse");
        // This is a request to whoever listens; the modal does not start its own exit here.
        AppEvent close(ModalManager::CLOSE_MODAL);
        dispatchEvent(close);
    } else if (ended(createMoreBtn)) {
        openLink(AppTracker::ACTION_CONTINUE_TO_QUIBBO, DynamicStrings::URL_INFO_MORE_VIDEOS());
    } else if (ended(faqBtn)) {
        openLink(AppTracker::ACTION_FAQ, DynamicStrings::URL_INFO_FAQ());
    } else if (ended(privacyPolicyBtn)) {
        openLink(AppTracker::ACTION_PRIVACY_POLICY, DynamicStrings::URL_INFO_PRIVACY());
    } else if (ended(termsOfServiceBtn)) {
        openLink(AppTracker::ACTION_TERMS_OF_SERVICE, DynamicStrings::URL_INFO_TERMS());
    }
}

void ModalAppInfo::openLink(const char* action, const std::string& link)
{
    // Sound and tracking come before the host check, so a tap on a link that stays closed is
    // counted too.
    Root::assets().playSound("Add_Elf");
    AppTracker::trackEvent(AppTracker::CATEGORY_INFO_SCREEN, action);
    // Without its host setting a link would open "http:///...": nothing to show the user.
    if (DynamicStrings::hostOf(link).empty()) {
        platform::logWarning("no host is set for the link " + link + "; it stays closed");
        return;
    }
    if (auto* runtime = platform::services().runtime) runtime->openUrl(DynamicStrings::withSourceTag(link));
}

}
