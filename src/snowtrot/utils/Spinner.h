#pragma once

#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Tween.h>

namespace snowtrot {

/// A busy indicator: two copies of the "spinner" picture turning in opposite directions.
class Spinner : public scene::Sprite {
public:
    static std::shared_ptr<Spinner> create(bool startSpinning = true);

    /// Starts or stops both turns; the pictures show exactly while spinning.
    void spin(bool on);
    bool isSpinning() const { return spinning; }

    std::shared_ptr<scene::Image> cw;
    std::shared_ptr<scene::Image> ccw;
    std::shared_ptr<scene::Tween> cwTween;
    std::shared_ptr<scene::Tween> ccwTween;

private:
    bool spinning = false;
};

}
