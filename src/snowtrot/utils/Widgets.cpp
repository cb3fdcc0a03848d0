#include "Widgets.h"

#include <platform/Camera.h>
#include <platform/PhotoLibrary.h>
#include <platform/Services.h>
#include <platform/SocialNetwork.h>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <snowtrot/app/Root.h>

namespace snowtrot {

std::shared_ptr<scene::Image> centredImage(const std::string& texture, double x, double y)
{
    auto image = std::make_shared<scene::Image>(Root::assets().getTexture(texture));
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

void popIn(const std::shared_ptr<scene::DisplayObject>& object, double seconds, double delay, scene::Scheduler* scheduler)
{
    object->setAlpha(0);
    object->setScale(0);
    auto& target = scheduler ? *scheduler : scene::globalScheduler();
    target.tween(object, seconds, scene::Transition::EaseOutBounce)->fadeTo(1).scaleTo(1).setDelay(delay);
}

bool isCameraRollSupported()
{
    auto* photos = platform::services().photoLibrary;
    return photos && photos->isBrowseSupported();
}

bool isCameraSupported()
{
    auto* camera = platform::services().camera;
    return camera && !camera->names().empty();
}

bool isFacebookSupported()
{
    auto* social = platform::services().social;
    return social && social->isSupported() && social->isFacebookSupported();
}

}
