#pragma once

#include "Modal.h"

#include <memory>
#include <scene/EventDispatcher.h>
#include <scene/Image.h>

namespace snowtrot {

/// The info modal: more holiday videos on the maker's web site, the FAQ, the privacy policy and
/// the terms of service, each opened in the browser with the app's source tag. Opening a link
/// leaves the modal open.
class ModalAppInfo : public AppModal {
public:
    ModalAppInfo();

    void animateIn() override;
    void animateOut(double duration) override;
    using Modal::animateOut;

    std::shared_ptr<scene::Image> panel, closeBtn, createMoreBtn, faqBtn, privacyPolicyBtn, termsOfServiceBtn;

private:
    void onTouch(scene::TouchEvent& touches) override;
    void openLink(const char* action, const std::string& link);
};

}
