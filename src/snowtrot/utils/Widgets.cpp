/*
 * Builds centred images and buttons from the app's textures, plays the pop-in tween, and lists the
 * photo sources the platform services can offer. supportedPhotoSources runs the three support
 * checks in turn and pairs each shared button with its event and tracking action. The checks read
 * the service bundle afresh on each call and keep no result, so an answer can change while the app
 * runs.
 */
#include "Widgets.h"

#include <platform/Camera.h>
#include <platform/PhotoLibrary.h>
#include <platform/Services.h>
#include <platform/SocialNetwork.h>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/Root.h>

namespace snowtrot {

std::shared_ptr<scene::Image> centredImage(const std::string& texture, double x, double y)
{
    auto image = std::make_shared<scene::Image>(Root::assets().getTexture(texture));
    // The pivot is in the image's own units: a 40 x 20 image gets (20, 10), and that point then
    // lands on (x, y).
    image->setPivot(image->width() / 2, image->height() / 2);
    image->setPosition(x, y);
    return image;
}

std::shared_ptr<scene::Button> centredButton(const std::string& texture, double x, double y)
{
    auto button = std::make_shared<scene::Button>(Root::assets().getTexture(texture));
    button->setPivot(button->width() / 2, button->height() / 2);
    button->setPosition(x, y);
    return button;
}

void popIn(const std::shared_ptr<scene::DisplayObject>& object, double seconds, double delay,
    scene::Scheduler* scheduler)
{
    // Hidden at once, before the delay runs, so the object does not show at full size while it
    // waits.
    object->setAlpha(0);
    object->setScale(0);
    auto& target = scheduler ? *scheduler : scene::globalScheduler();
    target.tween(object, seconds, scene::Transition::EaseOutBounce)->fadeTo(1).scaleTo(1).setDelay(delay);
}

std::vector<PhotoSource> supportedPhotoSources()
{
    std::vector<PhotoSource> sources;
    if (isCameraRollSupported())
        sources.push_back({ CommonObjects::getBtnCameraRoll(), Root::EVENT_OPEN_CAMERA_ROLL,
            AppTracker::ACTION_CAMERA_ROLL });
    if (isCameraSupported())
        sources.push_back(
            { CommonObjects::getBtnCamera(), Root::EVENT_OPEN_CAMERA_UI, AppTracker::ACTION_TAKE_PHOTO });
    if (isFacebookSupported())
        sources.push_back({ CommonObjects::getBtnFacebook(), Root::EVENT_OPEN_FACEBOOK_PHOTOS,
            AppTracker::ACTION_FACEBOOK_PHOTO });
    return sources;
}

bool isCameraRollSupported()
{
    auto* photos = platform::services().photoLibrary;
    return photos && photos->isBrowseSupported();
}

bool isCameraSupported()
{
    auto* camera = platform::services().camera;
    // A camera service that names no camera counts as no camera.
    return camera && !camera->names().empty();
}

bool isFacebookSupported()
{
    auto* social = platform::services().social;
    return social && social->isSupported() && social->isFacebookSupported();
}

}
