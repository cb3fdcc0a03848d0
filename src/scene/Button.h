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

    const std::shared_ptr<Texture>& upState() const { return m_upState; }
    const std::shared_ptr<Texture>& downState() const { return m_downState; }
    void setUpState(std::shared_ptr<Texture> texture);
    void setDownState(std::shared_ptr<Texture> texture);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    double scaleWhenDown() const { return m_scaleWhenDown; }
    void setScaleWhenDown(double scale) { m_scaleWhenDown = scale; }
    double alphaWhenDisabled() const { return m_alphaWhenDisabled; }
    void setAlphaWhenDisabled(double alpha)
    {
        m_alphaWhenDisabled = alpha;
        if (!m_enabled) contents->setAlpha(alpha);
    }
    bool isDown() const { return m_isDown; }

private:
    void onTouch(Event& event);
    void showDown();
    void resetContents();
    /// The picture shown when not pressed, at its own size.
    void showPicture(const std::shared_ptr<Texture>& texture);

    std::shared_ptr<Texture> m_upState;
    std::shared_ptr<Texture> m_downState;
    std::shared_ptr<Sprite> contents;
    std::shared_ptr<Image> m_background;
    bool m_enabled = true;
    bool m_isDown = false;
    int touchId = -1; // the touch that pressed the button, while it lasts
    double m_scaleWhenDown = 0.9;
    double m_alphaWhenDisabled = 0.5;
};

}
