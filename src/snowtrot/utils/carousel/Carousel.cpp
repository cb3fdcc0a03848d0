/*
 * Moves a row of boxes under a fixed clip window, either by a speed that friction wears down or by
 * the finger's own movement. start deals out heads and hooks the frame and touch events; from then
 * on advance glides and wraps the boxes while onTouch drags them, and both share velocity and
 * fingerDown. While a finger is down only onTouch drags the boxes, yet advance still applies
 * friction and the wrap. stop unhooks both listeners and leaves the boxes where they stand.
 */
#include "Carousel.h"

#include <algorithm>
#include <cmath>
#include <scene/Event.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>

namespace snowtrot {

namespace {

    constexpr double WRAP_EDGE = Carousel::STRIP_LENGTH / 2; // 330

}

Carousel::Carousel()
{
    setName("carousel");
    setClipRect(scene::Rectangle { LEFT_OFFSET + 1, -60, RECT_WIDTH, 160 });
    for (int index = 0; index < NUM_BOXES; ++index) {
        auto box = std::make_shared<CarouselBox>(index, nextHead());
        // The centres start at -170, -5, 160 and 325, all inside the wrap edge of 330.
        box->setPosition(-170 + BOX_PITCH * index, 0);
        boxes[size_t(index)] = box;
        addChild(box);
    }

    const double fadeHeight = CarouselBox::BOX_HEIGHT + 60;
    fadeLeft = std::make_shared<scene::Quad>(30, fadeHeight, 0xFFFFFF);
    fadeLeft->setPivotY(CarouselBox::BOX_HEIGHT / 2 + 10);
    fadeLeft->setX(LEFT_OFFSET);
    fadeLeft->setVertexAlpha(1, 0);
    fadeLeft->setVertexAlpha(3, 0);
    fadeRight = std::make_shared<scene::Quad>(30, fadeHeight, 0xFFFFFF);
    fadeRight->setPivotY(CarouselBox::BOX_HEIGHT / 2 + 10);
    fadeRight->setX(RIGHT_OFFSET - 30);
    fadeRight->setVertexAlpha(0, 0);
    fadeRight->setVertexAlpha(2, 0);
    // The fades only soften the edges: a finger on them reaches the box beneath.
    for (auto& fade : { fadeLeft, fadeRight }) {
        fade->setTouchable(false);
        addChild(fade);
    }
}

Carousel::~Carousel() = default;

std::shared_ptr<scene::Texture> Carousel::nextHead()
{
    auto head = MastersHandler::getRandomUserHead();
    return head ? head : CommonObjects::getEmptyTexture();
}

void Carousel::start()
{
    for (auto& box : boxes)
        box->cast(nextHead());
    fingerDown = false;
    // With friction taking 250 a second, a glide from -350 lasts 1.4 seconds and covers about 245
    // units.
    velocity = START_VELOCITY;
    // Calling start again while running adds no second listener; it deals new heads and restarts
    // the glide.
    if (!frameListener)
        frameListener = addEventListener(
            scene::Event::ENTER_FRAME, [this](scene::Event& event) { advance(event.dataAs<double>(0)); });
    if (!touchListener)
        touchListener = addEventListener(scene::Event::TOUCH,
            [this](scene::Event& event) { onTouch(static_cast<scene::TouchEvent&>(event)); });
}

void Carousel::stop()
{
    for (auto& box : boxes)
        box->cast(CommonObjects::getEmptyTexture());
    if (frameListener) removeEventListener(scene::Event::ENTER_FRAME, frameListener);
    if (touchListener) removeEventListener(scene::Event::TOUCH, touchListener);
    frameListener = touchListener = 0;
}

void Carousel::advance(double seconds)
{
    if (velocity > 0)
        velocity = std::max(0.0, velocity - FRICTION * seconds);
    else if (velocity < 0)
        velocity = std::min(0.0, velocity + FRICTION * seconds);
    for (auto& box : boxes) {
        if (!fingerDown) box->setX(box->x() + velocity * seconds);
        // A whole strip length is added, so the gaps stay equal: -332 becomes 328. The head
        // changes there, out of sight, as the window ends near 210.
        if (box->x() < -WRAP_EDGE) {
            box->setX(box->x() + STRIP_LENGTH);
            box->cast(nextHead());
        } else if (box->x() > WRAP_EDGE) {
            box->setX(box->x() - STRIP_LENGTH);
            box->cast(nextHead());
        }
    }
}

void Carousel::onTouch(scene::TouchEvent& event)
{
    const scene::Touch* touch = event.getTouch(this);
    if (!touch) return;
    switch (touch->phase()) {
    case scene::TouchPhase::Began:
        fingerDown = true;
        previousMovement = 0;
        touchStart = { touch->globalX(), touch->globalY() };
        break;
    case scene::TouchPhase::Moved: {
        const double movement = touch->getMovement(this).x;
        // The velocity steps run once per box: a fling's speed builds four times per movement.
        for (auto& box : boxes) {
            box->setX(box->x() + movement);
            // After a touch begins, a first movement of 5 resets the speed at the first box and
            // adds 5 at the other three, giving 15; a second movement of 5 adds 20.
            velocity += movement;
            // A drag that turns back starts its speed afresh.
            if ((previousMovement >= 0 && movement < 0) || (previousMovement <= 0 && movement > 0))
                velocity = 0;
            velocity = std::clamp(velocity, -MAX_SPEED, MAX_SPEED);
            // Cut to a whole number: a movement of less than one unit is stored as 0, so the next
            // one resets the speed whichever way it goes.
            previousMovement = int(movement);
        }
        break;
    }
    case scene::TouchPhase::Ended: {
        fingerDown = false;
        previousMovement = 0;
        const bool tap = std::abs(touch->globalX() - touchStart.x) <= TAP_DISTANCE
            && std::abs(touch->globalY() - touchStart.y) <= TAP_DISTANCE;
        if (tap) {
            if (CarouselBox* box = boxUnder(touch->getLocation(this))) box->getLink();
        }
        break;
    }
    default:
        break;
    }
}

CarouselBox* Carousel::boxUnder(const scene::Point& local)
{
    // The hit is usually a part of a box, so the search climbs through its parents to the box
    // itself.
    for (scene::DisplayObject* hit = hitTest(local, true); hit && hit != this; hit = hit->parent()) {
        if (auto* box = dynamic_cast<CarouselBox*>(hit)) return box;
    }
    return nullptr;
}

}
