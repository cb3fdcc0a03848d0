#pragma once

#include <memory>
#include <platform/Geometry.h>
#include <scene/Button.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>

namespace scene {
class AssetManager;
class Texture;
}

namespace snowtrot {

/// One dancing elf with a user's head in its face: the body, the head clipped under the hat, the
/// hat, and an erase button that springs up when the head may be removed. The numbered subclasses
/// only choose the artwork and where the head sits.
class ElfCastable : public scene::Sprite {
public:
    static constexpr int MODE_ERASOR = 0;
    static constexpr int MODE_SELECTOR = 1;
    /// Every head is shown 400 x 0.1925 = 77 wide and 600 x 0.1925 = 115.5 high.
    static constexpr double headScale = 0.1925;
    static constexpr double HEAD_WIDTH = 400 * headScale;
    static constexpr double HEAD_HEIGHT = 600 * headScale;

    int getMode() const { return mode; }
    /// Eraser mode only sticks on a slot that shows a head; any other request becomes selector mode.
    void setMode(int mode);
    bool isCasted() const { return casted; }
    /// Shows the head (at 77 x 115.5 and the slot's angle, whatever the texture's size) and fades it in.
    void updateHeadTexture(std::shared_ptr<scene::Texture> texture);
    /// Back to the placeholder, hidden at once: the slot shows its body and hat without a face.
    void unCast();

    /// The empty face still takes touches: its holder rests see-through, but the head area
    /// inside the clip is where the user taps to fill the elf.
    scene::DisplayObject* hitTest(platform::Point local, bool forTouch = false) override;

    /// Where the head's top-left corner sits in the slot.
    platform::Point headPosition() const { return headAt; }

    std::shared_ptr<scene::Image> back;
    std::shared_ptr<scene::Sprite> userHeadHolder;
    std::shared_ptr<scene::Image> userHead;
    std::shared_ptr<scene::Image> front;
    std::shared_ptr<scene::Button> eraseBtn;
    /// The happy-face placeholder; the asset manager owns it.
    std::shared_ptr<scene::Texture> defaultTexture;

protected:
    /// The artwork of one elf, in the slot's units with the body at (0, 0).
    struct Art {
        const char* body;
        const char* hat;
        platform::Point hatAt;
        platform::Point headAt;
        double headRotation;
        double clipTop;
    };
    ElfCastable(const scene::AssetManager& assets, const Art& art);

private:
    /// The head takes the texture at the fixed head size, keeping its angle.
    void showHeadTexture(std::shared_ptr<scene::Texture> texture);

    platform::Point headAt;
    bool casted = false;
    int mode = MODE_SELECTOR;
};

}
