/*
 * Turns finger movements into changes of the sheet's own position, pivot, rotation and scale,
 * while the photo image inside keeps the fit it was given on loading. Each touch event is applied
 * as a step from the previous finger positions, so no gesture state is stored between events.
 * Listeners hear of a transform change first and of a drag start or stop after it.
 */
#include "TouchSheet.h"

#include <algorithm>
#include <cmath>
#include <scene/TouchEvent.h>

namespace snowtrot {

TouchSheet::TouchSheet()
{
    touchListener = connectScoped(scene::Event::TOUCH, [this](scene::Event& event) { onTouch(event); });
}

void TouchSheet::updateContents(std::shared_ptr<scene::Texture> texture)
{
    // The old image leaves the sheet before its texture is disposed, so nothing on display still
    // uses that texture.
    if (photoImage) {
        photoImage->removeFromParent();
        photoImage.reset();
    }
    // Passing the texture already held must not dispose it, since the new image is about to use
    // it. A null texture just empties the sheet.
    if (photoTexture && photoTexture != texture) photoTexture->dispose();
    photoTexture = std::move(texture);
    if (!photoTexture) return;

    auto image = std::make_shared<scene::Image>(photoTexture);
    double width = photoTexture->width(), height = photoTexture->height();
    // Halved by an integer shift, as the photo's own pixel centre: 301 x 201 pivots at (150, 100).
    image->setPivot(double(int(width) >> 1), double(int(height) >> 1));
    // The smaller ratio keeps the whole photo inside the box: 1200 x 1700 gives min(0.25, 0.2) =
    // 0.2 and shows as 240 x 340. Small photos are enlarged by the same rule.
    double fit = std::min(FIT_WIDTH / width, FIT_HEIGHT / height);
    image->setScale(fit);
    image->setPosition(0, 0);
    photoImage = image;
    addChild(image);

    // A pinch leaves the pivot at some photo point and the scale changed; both are reset so that
    // the new photo's centre sits on the sheet's position.
    setPivot(0, 0);
    setScale(1);
}

void TouchSheet::disposeContents()
{
    if (photoImage) {
        photoImage->removeFromParent();
        photoImage.reset();
    }
}

void TouchSheet::dispose()
{
    // Disconnecting first means no touch reaches the sheet while its contents are being released.
    touchListener.disconnect();
    disposeContents();
    if (photoTexture) {
        photoTexture->dispose();
        photoTexture.reset();
    }
    removeFromParent();
}

void TouchSheet::onTouch(scene::Event& event)
{
    auto& touchEvent = static_cast<scene::TouchEvent&>(event);
    auto touches = touchEvent.getTouches(this);
    // A mouse hovering over the photo is no finger on it: counted, it would drag the photo along.
    std::erase_if(
        touches, [](const scene::Touch* touch) { return touch->phase() == scene::TouchPhase::Hover; });
    // x and y are in the parent's coordinates, so the fingers are measured there too; the sheet's
    // own space would move along with the drag.
    const scene::DisplayObject* space = parent() ? static_cast<const scene::DisplayObject*>(parent()) : this;

    if (touches.size() == 1) {
        auto movement = touches[0]->getMovement(space);
        setX(x() + movement.x);
        setY(y() + movement.y);
        dispatchEventWith(EVENT_UPDATE_POSITION);
    } else if (touches.size() == 2) {
        auto a = touches[0]->getLocation(space), b = touches[1]->getLocation(space);
        auto previousA = touches[0]->getPreviousLocation(space),
             previousB = touches[1]->getPreviousLocation(space);

        // The difference may jump by a full turn when the angle crosses 180 degrees: from 179 to
        // -179 it is -358, which turns the photo to the same place as +2.
        double angleChange = std::atan2(a.y - b.y, a.x - b.x)
            - std::atan2(previousA.y - previousB.y, previousA.x - previousB.x);
        // The photo point under the fingers' previous midpoint becomes the pivot, so turning and
        // scaling happen about it and it follows the new midpoint.
        platform::Point previousMiddle { (previousA.x + previousB.x) / 2, (previousA.y + previousB.y) / 2 };
        // This needs the matrix from before the step, so it comes ahead of every setter below.
        auto pivot = transformationMatrix().inverted().transformPoint(previousMiddle);
        setPivot(pivot.x, pivot.y);
        setPosition((a.x + b.x) / 2, (a.y + b.y) / 2);
        setRotation(rotation() + angleChange);
        double previousDistance = std::hypot(previousA.x - previousB.x, previousA.y - previousB.y);
        // Fingers that were on the same point give no ratio to scale by. Otherwise a spread from
        // 100 to 150 multiplies the scale by 1.5.
        if (previousDistance > 0) {
            double factor = std::hypot(a.x - b.x, a.y - b.y) / previousDistance;
            setScaleX(scaleX() * factor);
            setScaleY(scaleY() * factor);
        }
        dispatchEventWith(EVENT_UPDATE_POSITION);
    }

    // This runs for any number of fingers, so three or more leave the transform alone but can
    // still report a start or stop.
    if (auto* first = touchEvent.getTouch(this)) {
        if (first->phase() == scene::TouchPhase::Began)
            dispatchEventWith(EVENT_DRAG_START);
        else if (first->phase() == scene::TouchPhase::Ended)
            dispatchEventWith(EVENT_DRAG_STOP);
    }
}

}
