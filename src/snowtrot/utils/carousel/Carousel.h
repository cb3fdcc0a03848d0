#pragma once

#include "CarouselBox.h"

#include <array>
#include <memory>
#include <scene/DisplayObjectContainer.h>
#include <scene/EventDispatcher.h>
#include <scene/Quad.h>

namespace scene {
class TouchEvent;
}

namespace snowtrot {

/// The make-more strip: four boxes seen through a window with soft white edges. Once started it
/// glides, slowed by friction, can be dragged and flung, and wraps around endlessly; a tap opens
/// the link of the box under the finger.
class Carousel : public scene::Sprite {
public:
    static constexpr int NUM_BOXES = 4;
    static constexpr double LEFT_OFFSET = -213.1;
    static constexpr double RIGHT_OFFSET = 211.4;
    static constexpr double RECT_WIDTH = 422.5;
    static constexpr double MAX_SPEED = 900;
    static constexpr double FRICTION = 250;
    static constexpr double BOX_PITCH = 165;
    static constexpr double STRIP_LENGTH = NUM_BOXES * BOX_PITCH;
    static constexpr double START_VELOCITY = -350;
    /// Screen pixels a touch may travel, either axis, and still be a tap.
    static constexpr double TAP_DISTANCE = 10;

    Carousel();
    ~Carousel() override;

    /// New random heads, no finger down, the glide to the left; the per-frame step and the touch
    /// handling begin.
    void start();
    /// Blanks the heads; the per-frame step and the touch handling end.
    void stop();
    bool started() const { return frameListener != 0; }

    /// The per-frame step over `seconds`: friction, then the glide and the wrap of each box.
    void advance(double seconds);
    void onTouch(scene::TouchEvent& event);

    double velocity = 0;
    bool fingerDown = false;
    int previousMovement = 0;

    CarouselBox& box(int index) { return *boxes.at(size_t(index)); }
    scene::Quad& leftFade() { return *fadeLeft; }
    scene::Quad& rightFade() { return *fadeRight; }

private:
    /// A random saved head, or the shared empty texture when the store has none.
    static std::shared_ptr<scene::Texture> nextHead();
    CarouselBox* boxUnder(const scene::Point& local);

    std::array<std::shared_ptr<CarouselBox>, NUM_BOXES> boxes;
    std::shared_ptr<scene::Quad> fadeLeft, fadeRight;
    scene::Point touchStart;
    scene::ListenerId frameListener = 0;
    scene::ListenerId touchListener = 0;
};

}
