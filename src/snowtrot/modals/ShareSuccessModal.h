#pragma once

#include "Modal.h"

#include <memory>
#include <scene/Image.h>
#include <string>

namespace snowtrot {

/// What the two share-success modals have in common: the box, the title, a text picture, the close
/// and OK buttons; on opening the render of the shared make is asked for once, and leaving by
/// either button returns to the player and counts one event towards the rating prompt.
class ShareSuccessModal : public AppModal {
public:
    void animateIn() override;
    void animateOut(double duration) override;
    using Modal::animateOut;

    std::shared_ptr<scene::Image> box, title, message, closeBtn, okBtn;

protected:
    /// `messageTexture` is the text picture, shown `messageOffset` above the box's centre.
    ShareSuccessModal(const std::string& namePrefix, const std::string& messageTexture, double messageOffset);
    virtual const char* viewName() const = 0;

private:
    void onTouch(scene::TouchEvent& touches) override;
    void leave(const char* sound);

    double messageOffset;
};

}
