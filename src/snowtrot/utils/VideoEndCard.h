#pragma once

#include <memory>
#include <platform/Bitmap.h>
#include <platform/Geometry.h>
#include <scene/DisplayObjectContainer.h>

namespace scene {
class Image;
class Quad;
class Texture;
class TouchEvent;
}

namespace snowtrot {

/// The end card of the dance: a white card over the whole screen with the make's thumbnail and
/// the share, replay, make-another and home buttons. Built once by the player and kept.
class VideoEndCard : public scene::Sprite {
public:
    static constexpr const char* REPLAY_VIDEO = "replayVideo";
    static constexpr const char* SHARE_VIDEO = "shareVideo";
    static constexpr const char* GO_HOME = "goHome";
    /// Between the video rectangle and the dotted frame, on each side.
    static constexpr double MARGIN = 20;
    static constexpr double THUMB_WIDTH = 194;
    static constexpr double THUMB_HEIGHT = 145.5;

    /// `video` is the picture's rectangle on screen, in design units.
    explicit VideoEndCard(const platform::Rectangle& video);

    /// Shows the card with this thumbnail (460 x 345): it fades in after half a second and asks
    /// for the make-more carousel.
    void openMessage(const platform::Bitmap& bitmapData);
    /// Hides the card at once.
    void close();
    bool isOpen() const { return visible(); }

    scene::Image& homeButton() const { return *btnHome; }
    scene::Image& shareButton() const { return *btnShare; }
    scene::Image& replayButton() const { return *btnReplay; }
    scene::Image& makeAnotherButton() const { return *btnMakeAnother; }
    scene::Image& thumbnail() const { return *thumb; }

private:
    void onTouch(scene::TouchEvent& event);
    void send(const char* type);

    std::shared_ptr<scene::Quad> background;
    std::shared_ptr<scene::Image> frame;
    std::shared_ptr<scene::Image> btnHome;
    std::shared_ptr<scene::Quad> thumbFrame;
    std::shared_ptr<scene::Texture> thumbTexture;
    std::shared_ptr<scene::Image> thumb;
    std::shared_ptr<scene::Quad> blueCover;
    std::shared_ptr<scene::Image> btnShare;
    std::shared_ptr<scene::Image> btnReplay;
    std::shared_ptr<scene::Image> btnMakeAnother;
};

}
