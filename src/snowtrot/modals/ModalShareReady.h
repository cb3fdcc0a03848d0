#pragma once

#include "Modal.h"

#include <memory>
#include <platform/Signal.h>
#include <scene/Button.h>
#include <scene/Image.h>
#include <snowtrot/vo/VOMake.h>

namespace snowtrot {

/// The share-ready modal: post the make's link on Facebook (where the device has the social
/// network) or send it by e-mail. A cancelled post comes back here.
class ModalShareReady : public AppModal {
public:
    ModalShareReady();

    void animateIn() override;
    void animateOut(double duration) override;
    using Modal::animateOut;

    std::shared_ptr<scene::Image> box, title, closeBtn;
    /// None where the social network is not supported.
    std::shared_ptr<scene::Button> btnFacebook;
    std::shared_ptr<scene::Button> btnEmail;

private:
    void onTouch(scene::TouchEvent& touches) override;
    void onFacebook();
    void onEmail();
    void post();
    void open(int modalId);

    /// The make this opening offers; a later current make does not change what is posted.
    std::shared_ptr<VOMake> openedFor;

    platform::ScopedConnection facebookTriggered, emailTriggered;
};

}
