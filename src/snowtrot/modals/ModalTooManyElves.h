#pragma once

#include "Modal.h"

#include <memory>
#include <scene/EventDispatcher.h>
#include <scene/Image.h>

namespace snowtrot {

/// The prompt shown when a new photo is asked for while all ten head slots are taken; its OK
/// button leads to the saved-heads library in the mode where a head must go first.
class ModalTooManyElves : public AppModal {
public:
    ModalTooManyElves();

    void animateIn() override;

    scene::Image& box() { return *boxImage; }
    scene::Image& title() { return *titleImage; }
    scene::Image& closeButton() { return *btnClose; }
    scene::Image& okButton() { return *btnOk; }

private:
    void place();
    void onTouch(scene::TouchEvent& touches) override;

    std::shared_ptr<scene::Image> boxImage, titleImage, btnClose, btnOk;
};

}
