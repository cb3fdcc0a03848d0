#pragma once

#include "DisplayObjectContainer.h"
#include "Image.h"

namespace scene {

/// A button with an up and a down picture. Pressing shows the down picture (or the up picture
/// scaled by `scaleWhenDown` when there is none); a touch that began on the button and ends inside
/// it dispatches the bubbling "triggered" event.
class Button : public DisplayObjectContainer {
public:
    explicit Button(std::shared_ptr<Texture> upState, std::shared_ptr<Texture> downState = nullptr);

    const std::shared_ptr<Texture>& upState() const { return upTexture; }
    const std::shared_ptr<Texture>& downState() const { return downTexture; }
    void setUpState(std::shared_ptr<Texture> texture);
    void setDownState(std::shared_ptr<Texture> texture);

    bool enabled() const { return isEnabled; }
    void setEnabled(bool enabled);
    double scaleWhenDown() const { return downScale; }
    void setScaleWhenDown(double scale) { downScale = scale; }
    double alphaWhenDisabled() const { return disabledAlpha; }
    void setAlphaWhenDisabled(double alpha)
    {
        disabledAlpha = alpha;
        if (!isEnabled) contents->setAlpha(alpha);
    }
    bool isDown() const { return pressed; }

private:
    void onTouch(Event& event);
    void showDown();
    void resetContents();
    /// The picture shown when not pressed, at its own size.
    void showPicture(const std::shared_ptr<Texture>& texture);

    std::shared_ptr<Texture> upTexture;
    std::shared_ptr<Texture> downTexture;
    std::shared_ptr<Sprite> contents;
    std::shared_ptr<Image> background;
    bool isEnabled = true;
    bool pressed = false;
    int touchId = -1; // the touch that pressed the button, while it lasts
    double downScale = 0.9;
    double disabledAlpha = 0.5;
};

}
