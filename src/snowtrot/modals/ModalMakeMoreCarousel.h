#pragma once

#include "Modal.h"

#include <memory>
#include <scene/DelayedCall.h>
#include <scene/EventDispatcher.h>
#include <scene/Image.h>

namespace scene {
class TouchEvent;
}

namespace snowtrot {

class Carousel;

/// The make-more modal over the end card: other holiday videos of the web site in a gliding strip
/// of boxes showing the user's heads, a see-all button and a close button.
class ModalMakeMoreCarousel : public AppModal {
public:
    static constexpr const char* SEE_ALL_LINK = "/holidays?utm_medium=App&utm_campaign=EndScreenBtn";

    ModalMakeMoreCarousel();

    /// The entrance; touches on and the strip restarted.
    void animateIn() override;
    /// Touches off; the strip stops once the exit has played.
    void animateOut(double duration) override;
    using Modal::animateOut;

    scene::Image& box() { return *boxImage; }
    scene::Image& title() { return *titleImage; }
    scene::Image& closeButton() { return *btnClose; }
    scene::Image& seeAllButton() { return *btnSeeAll; }
    Carousel& carousel() { return *strip; }

private:
    void place();
    void onTouch(scene::TouchEvent& event) override;

    std::shared_ptr<scene::Image> boxImage, titleImage, btnClose, btnSeeAll;
    std::shared_ptr<Carousel> strip;
    std::shared_ptr<scene::DelayedCall> pendingStop;
};

}
