#pragma once

#include <memory>
#include <scene/Button.h>
#include <scene/Image.h>
#include <scene/Scheduler.h>
#include <string>
#include <vector>

namespace snowtrot {

/// An image of a packaged texture, anchored at its centre and placed there.
std::shared_ptr<scene::Image> centredImage(const std::string& texture, double x, double y);
/// A button of a packaged texture, anchored at its centre and placed there.
std::shared_ptr<scene::Button> centredButton(const std::string& texture, double x, double y);
/// Grows an object from nothing (alpha and scale 0 to 1) with the bounce the app uses for
/// pop-ins, on the given scheduler (the global one when none).
void popIn(const std::shared_ptr<scene::DisplayObject>& object, double seconds, double delay,
    scene::Scheduler* scheduler = nullptr);

/// One photo source's shared button, the app event that opens it and its analytics action.
struct PhotoSource {
    std::shared_ptr<scene::Button> button;
    const char* event;
    const char* action;
};
/// The photo sources this device offers, in the order the views show them: camera roll, camera,
/// Facebook photos.
std::vector<PhotoSource> supportedPhotoSources();

/// Which photo sources this device offers; each is tested on its own.
bool isCameraRollSupported();
bool isCameraSupported();
bool isFacebookSupported();

}
