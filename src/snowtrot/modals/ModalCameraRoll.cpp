/*
 * Takes one photo from the platform's library to the touch board. The path runs from `browse`
 * through `onSelected`, which opens the photo and waits if its data is asynchronous, to
 * `readMediaData`, which notes the orientation and starts the decoder, and ends in
 * `onMediaPromiseLoaded`. `picking` tells whether the library's signals concern this modal at all.
 * Cancelling leads back home, while a failure shows a box that does so when touched. The
 * orientation travels separately, in the shared `ImageOrientation::latestLoaded`, so each way out
 * has to leave it right for the next photo.
 */
#include "ModalCameraRoll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <platform/ImageLoader.h>
#include <platform/Log.h>
#include <platform/PhotoLibrary.h>
#include <platform/Services.h>
#include <scene/AssetManager.h>
#include <scene/Image.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/ExifReader.h>
#include <snowtrot/utils/ImageOrientation.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

namespace {

    platform::PhotoLibrary* library() { return platform::services().photoLibrary; }

}

ModalCameraRoll::ModalCameraRoll()
{
    // The error box: the whole box is one touch target, its buttons have no handlers of their own.
    const double centreX = AppConstants::screenWidth() / 2;
    const double centreY = AppConstants::screenHeight() / 2;
    errorBox = std::make_shared<scene::Sprite>();
    auto box = centredImage("box-network-error", centreX, centreY);
    const double boxRight = centreX + box->width() / 2;
    const double boxTop = centreY - box->height() / 2;
    errorBox->addChild(box);
    errorBox->addChild(centredImage("image-error-text", centreX, centreY - 30));
    errorBox->addChild(centredImage("close-btn", boxRight, boxTop + 5));
    errorBox->addChild(centredImage("close-dark-btn", centreX, centreY + 20));
    errorBox->setVisible(false);
    addChild(errorBox);

    // The connections last as long as the modal, not just while it is shown; the `picking` test in
    // each keeps signals outside a pick from having an effect.
    if (auto* photos = library()) {
        selectedListener
            = photos->selected.connectScoped([this](const std::shared_ptr<platform::MediaPromise>& promise) {
                  if (picking) onSelected(promise);
              });
        cancelledListener = photos->cancelled.connectScoped([this] {
            if (picking) goHome();
        });
        failedListener = photos->failed.connectScoped([this](const std::string& reason) {
            if (!picking) return;
            platform::logWarning("camera roll: the picker failed: " + reason);
            showError();
        });
    }
}

ModalCameraRoll::~ModalCameraRoll() = default;

void ModalCameraRoll::animateIn()
{
    AppModal::animateIn();
    // Clears the orientation of an earlier photo, since one without the tag would not overwrite
    // it.
    ImageOrientation::latestLoaded = 0;
    errorBox->setVisible(false);

    auto* photos = library();
    if (!photos || !photos->isBrowseSupported()) {
        goHome();
        return;
    }
    // Set before `browse`, so that a signal sent during that call is not ignored.
    picking = true;
    photos->browse();
}

void ModalCameraRoll::animateOut(double duration)
{
    // A photo still on its way belongs to a pick the user has left (the back key, a screen switch);
    // its orientation must not turn the next photo, which may come from the camera.
    if (picking || dataSource || loadId) ImageOrientation::latestLoaded = 0;
    picking = false;
    releaseSource();
    if (loadId) {
        if (auto* loader = platform::services().imageLoader) loader->cancel(loadId);
        loadId = 0;
    }
    AppModal::animateOut(duration);
}

bool ModalCameraRoll::isErrorShown() const { return errorBox->visible(); }

// Returns the turn for an orientation value. A big-endian 6 arrives as 393216, which prints as
// "60000" and gives `ROTATED_LEFT`, just as a plain 6 does. Values not listed, 0 and 1 among them,
// give `NORMAL`.
int ModalCameraRoll::rotationForOrientation(uint32_t orientation)
{
    // The reader hands back the raw value field: n in a little-endian file, n x 65536 in a
    // big-endian one; both forms are matched by their hexadecimal text.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", orientation);
    const std::string text = hex;
    if (text == "3" || text == "30000") return ImageOrientation::UPSIDE_DOWN;
    if (text == "6" || text == "60000") return ImageOrientation::ROTATED_LEFT;
    if (text == "8" || text == "80000") return ImageOrientation::ROTATED_RIGHT;
    return ImageOrientation::NORMAL;
}

platform::Bitmap ModalCameraRoll::limitSize(platform::Bitmap photo)
{
    if (photo.width() <= MAX_SIDE && photo.height() <= MAX_SIDE) return photo;
    // The smaller ratio is the one that makes both sides fit while keeping the proportions. Were
    // `MAX_SIDE` 1000, a 4000 x 3000 photo would have ratios of 0.25 and 0.33, and come out 1000 x
    // 750.
    const double ratio = std::min(double(MAX_SIDE) / photo.width(), double(MAX_SIDE) / photo.height());
    // Rounded to the nearest pixel, and never below one: a photo beyond 2048:1 would otherwise come
    // out 0 pixels high and be saved as a blank head.
    auto reducedSide = [ratio](int side) { return std::max(1, int(std::lround(side * ratio))); };
    const int width = reducedSide(photo.width()), height = reducedSide(photo.height());
    platform::Bitmap reduced(width, height);
    // Each side is scaled to fill its whole pixels, so the rounding leaves no empty row or column.
    reduced.draw(photo,
        platform::Matrix::scaling(double(width) / photo.width(), double(height) / photo.height()),
        /*smoothing=*/false);
    return reduced;
}

void ModalCameraRoll::onSelected(const std::shared_ptr<platform::MediaPromise>& promise)
{
    // A null promise is turned into an error result, so it takes the same way out as a photo that
    // cannot be opened.
    auto opened = promise ? promise->open()
                          : platform::Result<std::shared_ptr<platform::MediaDataSource>>(
                              platform::Error { "no media promise" });
    if (!opened) {
        platform::logWarning("camera roll: the photo cannot be opened: " + opened.error());
        showError();
        return;
    }
    dataSource = opened.value();
    if (!promise->isAsync()) {
        readMediaData();
        return;
    }
    // The asynchronous path reads only when `complete` arrives; a source unable to report it would
    // leave the user waiting without end, so it counts as an error.
    if (!dataSource->reportsCompletion()) {
        platform::logWarning("camera roll: the photo's data source cannot report completion");
        showError();
        return;
    }
    sourceCompleteListener = dataSource->complete.connectScoped([this] { readMediaData(); });
    sourceFailedListener = dataSource->failed.connectScoped([this](const std::string& reason) {
        platform::logWarning("camera roll: reading the photo failed: " + reason);
        releaseSource();
        showError();
    });
}

void ModalCameraRoll::releaseSource()
{
    if (!dataSource) return;
    sourceCompleteListener.disconnect();
    sourceFailedListener.disconnect();
    dataSource.reset();
}

void ModalCameraRoll::readMediaData()
{
    // A source already released has nothing to read.
    if (!dataSource) return;
    // The bytes are taken out before the release, which drops this modal's hold on the source.
    std::vector<uint8_t> bytes = dataSource->readAll();
    releaseSource();

    ExifReader exif;
    exif.addEventListener(scene::Event::COMPLETE, [&exif](scene::Event&) {
        auto value = exif.getValue("Orientation");
        // Only an unsigned integer counts as an orientation; a missing or different value leaves
        // `latestLoaded` at the 0 from `animateIn`.
        if (auto* raw = std::get_if<uint32_t>(&value))
            ImageOrientation::latestLoaded = rotationForOrientation(*raw);
    });
    // The tags are read first because the bytes are moved into the loader below.
    exif.processFromByteArray(bytes);

    auto* loader = platform::services().imageLoader;
    if (!loader) {
        showError();
        return;
    }
    // The id is kept so that `animateOut` can cancel a decoding still under way.
    loadId = loader->loadBytes(std::move(bytes),
        { [this](platform::Bitmap image) { onMediaPromiseLoaded(std::move(image)); },
            [this](const std::string& reason) {
                platform::logWarning("camera roll: the photo cannot be decoded: " + reason);
                showError();
            } },
        MAX_SIDE);
}

void ModalCameraRoll::onMediaPromiseLoaded(platform::Bitmap image)
{
    // Both are cleared before the event goes out: if its handler closes the modal, `animateOut`
    // would otherwise take the photo for an abandoned one and wipe its orientation.
    picking = false;
    loadId = 0;
    // The loader was given `MAX_SIDE` too; limiting again makes the bound hold whatever size it
    // delivers.
    auto photo = std::make_shared<platform::Bitmap>(limitSize(std::move(image)));
    AppEvent event(Root::EVENT_OPEN_TOUCH_BOARD, photo);
    dispatchEvent(event);
}

void ModalCameraRoll::showError()
{
    // Ends the pick, so a later signal from the library cannot act behind the error box.
    picking = false;
    errorBox->setVisible(true);
}

void ModalCameraRoll::goHome()
{
    picking = false;
    Root::assets().playSound("Back_Arrow");
    // No photo goes on from here, so its orientation must not stay behind for the next one.
    ImageOrientation::latestLoaded = 0;
    AppEvent event(Root::EVENT_OPEN_HOME_SCREEN);
    dispatchEvent(event);
}

void ModalCameraRoll::onTouch(scene::TouchEvent& touches)
{
    // Touches count only while the error box is shown. It reacts to the start of a touch, anywhere
    // on the box, and hides itself before leaving.
    if (!errorBox->visible()) return;
    if (touches.getTouch(errorBox.get(), scene::TouchPhase::Began)) {
        errorBox->setVisible(false);
        goHome();
    }
}

}
