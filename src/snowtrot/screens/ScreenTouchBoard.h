#pragma once

#include "Screen.h"

#include <memory>
#include <platform/Bitmap.h>
#include <platform/Geometry.h>

namespace scene {
class Button;
class Image;
}

namespace snowtrot {

class TouchSheet;

/// The positioning screen: the user's photo on a movable sheet under a white cover with a
/// head-shaped hole. Next cuts what shows through the hole into a 400 x 600 head, stores it in the
/// first free slot and casts it on the chosen elf.
class ScreenTouchBoard : public Screen {
public:
    ScreenTouchBoard();

    /// The photo arrives as a std::shared_ptr<platform::Bitmap> (or a platform::Bitmap); the
    /// screen copies it into a texture and keeps neither.
    void updateScreen(const std::any& parameter) override;
    void animateIn() override;

    /// Cuts the head from the screen as displayed: pixels inside the outline, transparent outside.
    platform::Bitmap getMaskedData();
    void cropMasterHead();
    void goHome();
    void handleInfo();

    TouchSheet& touchSheet() { return *sheet; }
    const platform::Rectangle& clipRectangle() const { return clipRect; }
    scene::Image& headCover() { return *cover; }
    scene::Image& frameHat() { return *hat; }

private:
    void fadeCover(double alpha);

    std::shared_ptr<scene::Image> title;
    std::shared_ptr<scene::Button> btnBack;
    std::shared_ptr<scene::Button> btnInfo;
    std::shared_ptr<scene::Image> previewBox;
    std::shared_ptr<scene::Button> btnNext;
    std::shared_ptr<scene::Image> whiteFrame;
    std::shared_ptr<scene::Sprite> clippedSheet;
    std::shared_ptr<TouchSheet> sheet;
    std::shared_ptr<scene::Image> cover;
    std::shared_ptr<scene::Image> hat;
    platform::Rectangle clipRect;
};

}
