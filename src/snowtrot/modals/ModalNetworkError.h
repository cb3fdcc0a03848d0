#pragma once

#include "Modal.h"

#include <memory>
#include <scene/EventDispatcher.h>
#include <scene/Image.h>

namespace snowtrot {

/// Tells the user that something failed on the network; both of its buttons lead to the main
/// screen. The text that came with the failure is never shown.
class ModalNetworkError : public AppModal {
public:
    ModalNetworkError();

    void animateIn() override;
    void animateOut(double duration) override;
    using Modal::animateOut;

    std::shared_ptr<scene::Image> box, title, closeBtn, closeDarkBtn;

private:
    void onTouch(scene::TouchEvent& touches) override;
};

}
