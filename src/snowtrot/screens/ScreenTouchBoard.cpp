#include "ScreenTouchBoard.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <platform/FaceFinder.h>
#include <platform/Log.h>
#include <platform/Services.h>
#include <scene/AssetManager.h>
#include <scene/Button.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <snowtrot/api/ActorSave.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/HeadHole.h>
#include <snowtrot/utils/ImageOrientation.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/TouchSheet.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

ScreenTouchBoard::ScreenTouchBoard()
{
    const double width = AppConstants::screenWidth();
    const double height = AppConstants::screenHeight();

    title = centredImage("label-position-your-face", width / 2, AppConstants::remainderHeight / 2.0 + 40);
    title->setTouchable(false);
    btnBack = centredButton("arrow-back", 30, 30);
    btnInfo = centredButton("info-btn", width - 30, 30);

    // The board holds the photo, the preview area the static preview box and the next button.
    const double areaTop = std::trunc(height / 4);
    const double areaHeight = std::trunc(height * 3 / 4 - 35);
    const double boardLeft = 35;
    const double boardWidth = std::trunc((width - 70) * 3 / 5);
    const double previewLeft = boardLeft + boardWidth;
    const double previewWidth = std::trunc((width - 70) * 2 / 5);

    previewBox = centredImage("preview-box", 0, 0);
    previewBox->setTouchable(false);
    btnNext = centredButton("next-btn", 0, 0);
    const double stackHeight = previewBox->height() + 10 + btnNext->height();
    const double stackTop = areaTop + (areaHeight - stackHeight) / 2;
    const double previewCentre = previewLeft + previewWidth / 2;
    previewBox->setPosition(previewCentre, stackTop + previewBox->height() / 2);
    btnNext->setPosition(previewCentre, stackTop + previewBox->height() + 10 + btnNext->height() / 2);

    whiteFrame = centredImage("white-frame", boardLeft + boardWidth / 2, areaTop + areaHeight / 2);
    whiteFrame->setTouchable(false);
    const double frameLeft = whiteFrame->x() - whiteFrame->width() / 2;
    const double frameTop = whiteFrame->y() - whiteFrame->height() / 2;
    clipRect = { frameLeft + 12, frameTop + 10.4, whiteFrame->width() - 27, whiteFrame->height() - 26 };

    // The sheet's parent coordinates start at the clip rectangle's top-left.
    clippedSheet = std::make_shared<scene::Sprite>();
    clippedSheet->setPosition(clipRect.x, clipRect.y);
    clippedSheet->setClipRect(platform::Rectangle { 0, 0, clipRect.width, clipRect.height });
    sheet = std::make_shared<TouchSheet>();
    clippedSheet->addChild(sheet);

    auto frameTexture = scene::Texture::fromBitmap(HeadHole::getDefaultHeadFrame(0xFFFFFF, 1));
    cover = std::make_shared<scene::Image>(frameTexture);
    cover->setPosition(clipRect.x, clipRect.y);
    cover->setScaleX(clipRect.width / HeadHole::FRAME_WIDTH);
    cover->setScaleY(clipRect.height / HeadHole::FRAME_HEIGHT);
    cover->setTouchable(false);

    hat = std::make_shared<scene::Image>(Root::assets().getTexture("white-frame-hat"));
    hat->setPivot(hat->width() / 2, 0);
    hat->setPosition(whiteFrame->x() - 2, frameTop - 5);
    hat->setTouchable(false);

    for (auto& child : std::initializer_list<std::shared_ptr<scene::DisplayObject>> {
             title, btnBack, btnInfo, previewBox, btnNext, whiteFrame, clippedSheet, cover, hat })
        addChild(child);

    btnBack->setName("btnBack");
    btnInfo->setName("btnInfo");
    btnNext->setName("btnNext");
    btnBack->addEventListener(scene::Event::TRIGGERED, [this](scene::Event&) { goHome(); });
    btnInfo->addEventListener(scene::Event::TRIGGERED, [this](scene::Event&) { handleInfo(); });
    btnNext->addEventListener(scene::Event::TRIGGERED, [this](scene::Event&) { cropMasterHead(); });
    sheet->addEventListener(TouchSheet::EVENT_DRAG_START, [this](scene::Event&) {
        // The user's hand wins over the fit: an answer still to come is dropped, a tween stops.
        photoTouched = true;
        scene::globalScheduler().removeTweens(sheet.get());
        fadeCover(0.4);
    });
    sheet->addEventListener(TouchSheet::EVENT_DRAG_STOP, [this](scene::Event&) { fadeCover(1); });

    // Once, when the screen is built; later visits show them as they are.
    popIn(title, 1.2, 0.7);
    popIn(btnBack, 0.6, 0.8);
    popIn(btnInfo, 0.6, 1.3);
}

void ScreenTouchBoard::updateScreen(const std::any& parameter)
{
    const platform::Bitmap* photo = nullptr;
    std::shared_ptr<const platform::Bitmap> sharedPhoto;
    if (auto* shared = std::any_cast<std::shared_ptr<platform::Bitmap>>(&parameter)) {
        photo = shared->get();
        sharedPhoto = *shared;
    } else if (auto* plain = std::any_cast<platform::Bitmap>(&parameter))
        photo = plain;
    if (!photo || photo->isEmpty()) {
        platform::logWarning("positioning screen: shown without a photo");
        return;
    }

    stopFaceFit();
    const int turn = ImageOrientation::latestLoaded;
    // Making a photo's texture is most of the frame it arrives in; one of the last photo's size
    // (the same camera's) takes over the last photo's texture instead.
    auto texture = sheet->contentsTexture();
    if (!texture || texture->nativeWidth() != photo->width() || texture->nativeHeight() != photo->height()
        || !texture->uploadBitmap(*photo))
        texture = scene::Texture::fromBitmap(*photo);
    sheet->updateContents(std::move(texture));
    sheet->setPosition(clipRect.width / 2, clipRect.height / 2);
    sheet->setRotation(turn * std::numbers::pi / 180);
    ImageOrientation::latestLoaded = 0;
    // The face finder reads the photo on its own thread: a shared photo is lent to it (nobody
    // changes a photo on its way here), a plain one copied.
    if (auto* finder = platform::services().faceFinder; finder && finder->isAvailable())
        askForFaces(
            *finder, sharedPhoto ? sharedPhoto : std::make_shared<const platform::Bitmap>(*photo), turn);
}

FaceTargets ScreenTouchBoard::faceTargets() const
{
    // Head pixels are the outline's path units times 400 over the path's exact width (as the cut
    // below makes them), and the path sits at (150, 20) of the cover, scaled by the cover's
    // horizontal scale.
    const double headPerPath = HeadHole::HEAD_WIDTH / HeadHole::getDefaultHeadShape().shape.bounds().width;
    const double s = cover->scaleX() / headPerPath;
    const double jawX = std::strtod(ActorSave::JAW_CENTER_X, nullptr);
    const double jawY = std::strtod(ActorSave::JAW_CENTER_Y, nullptr);
    const double eyeLine = std::strtod(ActorSave::EYE_LINE_Y, nullptr);
    // The cover sits at the clip rectangle's top-left, the origin of the sheet's parent.
    const double left = cover->x() - clipRect.x + 150 * cover->scaleX();
    const double top = cover->y() - clipRect.y + 20 * cover->scaleX();
    return { { left + jawX * s, top + eyeLine * s }, (jawY - eyeLine) * s };
}

void ScreenTouchBoard::askForFaces(
    platform::FaceFinder& finder, std::shared_ptr<const platform::Bitmap> photo, int turnDegrees)
{
    shownPhoto = { photo->width(), photo->height(), sheet->contents() ? sheet->contents()->scaleX() : 1.0,
        turnDegrees };
    fitState = FaceFit::Waiting;
    const int request = faceRequest;
    finder.findFaces(std::move(photo), turnDegrees,
        [this, request, alive = alive.watch()](const std::vector<platform::Face>& faces) {
            if (alive && request == faceRequest) onFaces(faces);
        });
}

void ScreenTouchBoard::onFaces(const std::vector<platform::Face>& faces)
{
    if (photoTouched) {
        fitState = FaceFit::Dropped;
        return;
    }
    auto face = chooseFace(faces, shownPhoto.width, shownPhoto.height);
    if (!face) {
        fitState = FaceFit::NoFace;
        return;
    }
    fitted = fitFace(*face, shownPhoto, faceTargets());
    fitState = FaceFit::Fitted;
    easeInto(fitted);
}

void ScreenTouchBoard::easeInto(const SheetPlacement& placement)
{
    // The pivot moves to the point between the eyes first, with the sheet held where it shows, so
    // that the tween carries the eyes straight to their place while the photo turns about them.
    const auto shown = sheet->transformationMatrix().transformPoint({ placement.pivotX, placement.pivotY });
    sheet->setPivot(placement.pivotX, placement.pivotY);
    sheet->setPosition(shown.x, shown.y);
    auto& scheduler = scene::globalScheduler();
    scheduler.removeTweens(sheet.get());
    scheduler.tween(sheet, FIT_SECONDS, scene::Transition::EaseOut)
        ->moveTo(placement.x, placement.y)
        .scaleTo(placement.scale)
        .animate(scene::TweenProperty::Rotation, placement.rotation);
}

void ScreenTouchBoard::stopFaceFit()
{
    ++faceRequest;
    photoTouched = false;
    fitState = FaceFit::Unasked;
    scene::globalScheduler().removeTweens(sheet.get());
}

void ScreenTouchBoard::animateIn() { AppTracker::trackView(AppTracker::PAGE_POSITION_FACE); }

void ScreenTouchBoard::fadeCover(double alpha)
{
    for (auto* object : { cover.get(), hat.get() }) {
        scene::globalScheduler().removeTweens(object);
        scene::globalScheduler().tween(object->sharedFromThis(), 0.5)->fadeTo(alpha);
    }
}

platform::Bitmap ScreenTouchBoard::getMaskedData()
{
    auto* renderer = scene::Renderer::current();
    const double k = AppConstants::scaleToScreen;
    const double s = cover->scaleX();
    const auto coverTopLeft = cover->localToGlobal({ 0, 0 });

    // The capture is in device pixels, where the stage is drawn into the viewport. Where the
    // viewport is the whole screen this is left = (cx + 150 s) k, top = (cy + 20 s) k and a scale of
    // s k; where it leaves room for a status bar (iOS 7) the stage is moved down by that offset and
    // squeezed, and the hole is found through the same mapping so the head is cut where it shows.
    const auto viewport = renderer->viewport();
    const auto& stage = renderer->stage();
    const double toDeviceX = viewport.width / stage.stageWidth();
    const double toDeviceY = viewport.height / stage.stageHeight();
    const double left = viewport.x + (coverTopLeft.x + 150 * s * k) * toDeviceX;
    const double top = viewport.y + (coverTopLeft.y + 20 * s * k) * toDeviceY;

    auto& head = HeadHole::getDefaultHeadShape();
    head.x = left;
    head.y = top;
    head.scaleX = s * k * toDeviceX;
    head.scaleY = s * k * toDeviceY;

    // Only the head's box of the capture matters; cut it out before masking the whole screen.
    auto box = head.bounds();
    platform::Rectangle area { std::floor(box.x), std::floor(box.y),
        std::ceil(box.right()) - std::floor(box.x), std::ceil(box.bottom()) - std::floor(box.y) };
    // Whatever of the box lies off the screen stays transparent in the head.
    auto& device = renderer->device();
    area = area.intersection({ 0, 0, double(device.pixelWidth()), double(device.pixelHeight()) });
    if (area.isEmpty()) return platform::Bitmap(HeadHole::HEAD_WIDTH, HeadHole::HEAD_HEIGHT);
    // Only that box is drawn and read back, without the cover and the hat. Nothing of it is
    // presented: the next frame draws the whole screen again, cover and hat included.
    cover->setVisible(false);
    hat->setVisible(false);
    platform::Bitmap region = renderer->drawToBitmap(area);
    cover->setVisible(true);
    hat->setVisible(true);
    region.mask(
        head.shape, platform::Matrix { head.scaleX, 0, 0, head.scaleY, head.x - area.x, head.y - area.y });

    // The outline's box becomes 400 units wide; a squeezed capture is stretched back upright.
    const double f = HeadHole::HEAD_WIDTH / box.width;
    platform::Matrix placement = platform::Matrix::translation(area.x - left, area.y - top);
    placement.scale(f, f * head.scaleX / head.scaleY);
    return platform::Bitmap::drawnFrom(HeadHole::HEAD_WIDTH, HeadHole::HEAD_HEIGHT, region, placement, true);
}

void ScreenTouchBoard::cropMasterHead()
{
    auto head = getMaskedData();
    const int slot = MastersHandler::getEmptyUserMasterIndex();
    if (slot >= 0)
        (void)MastersHandler::setUserMaster(
            slot, head.clone(), /*cacheIt=*/true); // failures are logged there

    // A full store leaves the chosen elf empty rather than showing a head that was never saved.
    if (AppConstants::selectedThumb > -1) {
        AppConstants::casting[AppConstants::selectedThumb] = slot;
        if (auto status = SettingsManager::saveSetting(
                SettingsManager::SETTING_LATEST_CASTING, MastersHandler::castingSetting());
            !status && !CacheManager::isInUseElsewhere())
            platform::logError("positioning screen: casting not saved: " + status.error());
    }
    head.dispose();
    stopFaceFit();
    sheet->disposeContents();
    AppTracker::trackEvent(AppTracker::CATEGORY_POSITION_FACE, AppTracker::ACTION_DONE);
    AppEvent event(Root::EVENT_OPEN_HOME_SCREEN);
    dispatchEvent(event);
    Root::assets().playSound("Add_Elf");
}

void ScreenTouchBoard::goHome()
{
    stopFaceFit();
    sheet->disposeContents();
    AppEvent event(Root::EVENT_OPEN_HOME_SCREEN);
    dispatchEvent(event);
    Root::assets().playSound("Back_Arrow");
}

void ScreenTouchBoard::handleInfo()
{
    AppEvent event(ModalManager::OPEN_MODAL, ModalManager::MODAL_APP_INFO);
    dispatchEvent(event);
}

}
