/*
 * Runs one upload of the current make and turns its outcome into app events. animateIn borrows the
 * shared progress bar and, after a short delay, calls startUpload, which hands MakeManager three
 * callbacks for success, progress and failure. Each callback first checks two weak references, one
 * to a token that cancelUpload drops and one to the screen itself. An outcome then leaves through
 * dispatchAppEvent, which has a route whether or not the screen still has a parent.
 */
#include "ScreenUploading.h"

#include <platform/Log.h>
#include <scene/DelayedCall.h>
#include <scene/Renderer.h>
#include <snowtrot/api/MakeManager.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/ProgressBar.h>
#include <snowtrot/utils/Widgets.h>
#include <snowtrot/utils/elfCastables/ElfCastable1.h>
#include <snowtrot/vo/VOHelper.h>

namespace snowtrot {

ScreenUploading::ScreenUploading()
{
    const double width = AppConstants::screenWidth();
    const double remainderHeight = AppConstants::remainderHeight;
    title = centredImage("title-uploading", 0, 0);
    title->setPosition(width / 2, remainderHeight / 2 + 30 + title->height() / 2);
    caption = centredImage("caption-uploading", 0, 0);
    // The bar sits between them; its y is the title's y plus the title's height.
    const double barY = title->y() + title->height();
    caption->setPosition(width / 2 + AppConstants::remainderWidth / 2.0, barY + caption->height());
    title->setTouchable(false);
    caption->setTouchable(false);

    // A fresh figure of its own, showing the default face: the casting screen keeps the shared ones.
    elf = std::make_shared<ElfCastable1>();
    elf->setTouchable(false);
    elf->setScale(0.8);
    // Measured in the elf's own space, so the pivot lands at the bottom centre of the figure and
    // setPosition below places that point, whatever the scale.
    const auto bounds = elf->getBounds(elf.get());
    elf->setPivot(bounds.x + bounds.width / 2, bounds.y + bounds.height);
    elf->setPosition(width / 6, AppConstants::SAFE_HEIGHT + remainderHeight);

    btnCancel = centredButton("arrow-back", 30, 30);
    btnCancel->setName("uploadCancel");
    btnCancel->addEventListener(scene::Event::TRIGGERED, [this](scene::Event&) { cancelUpload(); });

    title->setName("uploadTitle");
    caption->setName("uploadCaption");
    elf->setName("uploadElf");
    for (const auto& child :
        std::initializer_list<std::shared_ptr<scene::DisplayObject>> { title, caption, elf, btnCancel })
        addChild(child);
}

void ScreenUploading::animateIn()
{
    // Taken while the parent is known, as a weak reference that does not keep the parent alive.
    // dispatchAppEvent falls back on it once the screen has been removed.
    shownUnder = parent() ? parent()->sharedFromThis() : std::shared_ptr<scene::DisplayObject>();
    auto bar = CommonObjects::getProgressBar();
    // The start-up fade may still be running on it.
    scene::globalScheduler().removeTweens(bar.get());
    // The same height as barY in the constructor, which placed the caption below it; change the
    // two together.
    bar->setPosition(AppConstants::screenWidth() / 2, title->y() + title->height());
    addChild(bar);
    bar->ratio(0);
    bar->setVisible(true);
    bar->setAlpha(1);
    AppTracker::trackView(AppTracker::PAGE_SHARE_UPLOAD);

    // A second animateIn within the delay replaces the first start, so one upload begins and not
    // two.
    if (pendingStart) pendingStart->cancel();
    pendingStart = scene::globalScheduler().delayCall(
        sharedFromThis(),
        [this] {
            pendingStart.reset();
            startUpload();
        },
        START_DELAY);
}

void ScreenUploading::startUpload()
{
    auto bar = CommonObjects::getProgressBar();
    auto make = VOHelper::make;
    if (make && !make->externalMakeKey().empty()) {
        bar->ratio(1);
        dispatchAppEvent(ModalManager::OPEN_MODAL, ModalManager::MODAL_SHARE_READY);
        return;
    }
    // The callbacks hold the token weakly, so this member is its one owner. Resetting it, or
    // replacing it here for a new upload, silences the callbacks of the upload before.
    uploadAlive = std::make_shared<bool>(true);
    std::weak_ptr<bool> alive = uploadAlive;
    std::weak_ptr<scene::DisplayObject> self = sharedFromThis();
    MakeManager::saveActorsAndMake(
        [this, alive, self, make](
            const std::string& view, const std::string& thumbnail, const std::string& key) {
            // Tested before anything else because the lambda holds a bare this, which
            // dispatchAppEvent below needs alive.
            if (alive.expired() || self.expired()) return;
            // Written to the make captured at the start, even if another has become current since,
            // so the key is there when that make comes back and startUpload can skip the upload.
            if (make) {
                make->setViewUrl(view);
                make->setThumbnailUrl(thumbnail);
                make->setExternalMakeKey(key);
            }
            // The result belongs to the make it uploaded: over another dance it offers nothing.
            if (make != VOHelper::make) {
                platform::logInfo(
                    "an upload finished for a make that is no longer the current one; nothing opens");
                return;
            }
            AppTracker::trackEvent(AppTracker::CATEGORY_SHARE_UPLOAD, AppTracker::ACTION_SUCCESS);
            dispatchAppEvent(ModalManager::OPEN_MODAL, ModalManager::MODAL_SHARE_READY);
        },
        [alive, self](double ratio) {
            if (alive.expired() || self.expired()) return;
            CommonObjects::getProgressBar()->ratio(ratio);
        },
        [this, alive, self, make] {
            if (alive.expired() || self.expired()) return;
            if (make != VOHelper::make) {
                platform::logInfo(
                    "an upload failed for a make that is no longer the current one; nothing opens");
                return;
            }
            AppTracker::trackEvent(AppTracker::CATEGORY_SHARE_UPLOAD, AppTracker::ACTION_FAIL);
            dispatchAppEvent(Root::EVENT_ERROR_DISPATCH, std::string(SAVE_FAILED));
        });
}

void ScreenUploading::cancelUpload()
{
    // A start not yet run is dropped, so no upload begins.
    if (pendingStart) {
        pendingStart->cancel();
        pendingStart.reset();
    }
    MakeManager::clearCallbacks();
    // With the token gone, a callback that still arrives returns at its first line.
    uploadAlive.reset();
    AppTracker::trackEvent(AppTracker::CATEGORY_SHARE_UPLOAD, AppTracker::ACTION_USER_CANCEL);
    dispatchAppEvent(Root::EVENT_OPEN_HOME_SCREEN);
}

void ScreenUploading::dispatchAppEvent(const std::string& type, std::any payload)
{
    AppEvent event(type, std::move(payload));
    if (parent()) {
        dispatchEvent(event);
        return;
    }
    // Left by the back key: the outcome still reaches the navigation controller.
    if (auto root = shownUnder.lock()) root->dispatchEvent(event);
}

}
