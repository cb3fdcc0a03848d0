#pragma once

#include <memory>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Texture.h>

namespace snowtrot {

/// The movable layer holding the user's photo on the positioning screen: one finger drags it, two
/// pinch and twist it about their midpoint. It knows nothing of heads; it reports drag start,
/// drag stop and every change of its transform.
class TouchSheet : public scene::Sprite {
public:
    static constexpr const char* EVENT_DRAG_START = "eventDragStart";
    static constexpr const char* EVENT_DRAG_STOP = "eventDragStop";
    static constexpr const char* EVENT_UPDATE_POSITION = "eventUpdatePosition";

    /// The box a new photo is fitted into, aspect kept.
    static constexpr double FIT_WIDTH = 300;
    static constexpr double FIT_HEIGHT = 340;

    TouchSheet();

    /// Shows a new photo centred on the sheet's origin at pivot (0, 0) and scale 1. The sheet owns
    /// the texture and releases it when the next photo replaces it.
    void updateContents(std::shared_ptr<scene::Texture> texture);
    /// Takes the photo image off the sheet; its texture goes at the next `updateContents`.
    void disposeContents();
    void dispose();

    const std::shared_ptr<scene::Image>& contents() const { return photoImage; }
    /// The last photo's texture, kept until the next photo replaces it (or takes it over).
    const std::shared_ptr<scene::Texture>& contentsTexture() const { return photoTexture; }

private:
    void onTouch(scene::Event& event);

    std::shared_ptr<scene::Image> photoImage;
    std::shared_ptr<scene::Texture> photoTexture;
    scene::ScopedConnection touchListener;
};

}
