#pragma once

#include "Modal.h"

#include <memory>
#include <scene/EventDispatcher.h>
#include <string>
#include <vector>

namespace scene {
class Button;
class Image;
}

namespace snowtrot {

/// The add-photo modal: the photo sources plus the saved heads. With all ten head slots taken the
/// sources lead to the too-many-elves prompt instead.
class ModalAddPhoto : public AppModal {
public:
    ModalAddPhoto();

    void animateIn() override;
    void animateOut(double duration) override;
    using Modal::animateOut;

    const std::vector<std::shared_ptr<scene::Button>>& sourceButtons() const { return shownButtons; }
    const std::string& boxTexture() const { return boxName; }
    scene::Image& box() { return *boxImage; }
    bool isNotSupportedLabelShown() const;

private:
    /// Lays out the box and the buttons shown now; handlers only for a modal being shown.
    void layout(bool attachHandlers);
    void onSource(const char* event, const char* action);
    void onSavedHeads();
    void onTouch(scene::TouchEvent& touches) override;

    std::string boxName;
    std::shared_ptr<scene::Image> boxImage, title, closeButton, notSupported;
    std::vector<std::shared_ptr<scene::Button>> shownButtons;
    std::vector<scene::ScopedConnection> handlers;
};

}
