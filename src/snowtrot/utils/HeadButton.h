#pragma once

#include <memory>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>

namespace scene {
class Texture;
}

namespace snowtrot {

/// One slot of the saved-heads library: a frame with a window onto the head, showing a saved head
/// or the smiling placeholder.
class HeadButton : public scene::Sprite {
public:
    /// The head's box: one eighth of a 400 x 600 head, drawn at (8, 12).
    static constexpr double HEAD_X = 8;
    static constexpr double HEAD_Y = 12;
    static constexpr double HEAD_WIDTH = 50;
    static constexpr double HEAD_HEIGHT = 75;
    /// The window onto the head, in button coordinates: the top of the skull is cut away.
    static constexpr platform::Rectangle CLIP_RECT { 0, 34, 58, 53 };

    HeadButton();

    /// Shows the texture in the head's box. The texture is the head store's, not owned here.
    void updateHeadTexture(std::shared_ptr<scene::Texture> texture);
    /// Shows the placeholder.
    void rollBack();
    /// True while the button shows a saved head.
    bool isCasted() const { return casted; }

    const scene::Image& headImage() const { return *head; }
    const scene::Sprite& headHolder() const { return *holder; }

private:
    void showInBox(std::shared_ptr<scene::Texture> texture);

    std::shared_ptr<scene::Image> back;
    std::shared_ptr<scene::Sprite> holder;
    std::shared_ptr<scene::Image> head;
    std::shared_ptr<scene::Image> front;
    bool casted = false;
};

}
