#pragma once

#include <array>
#include <memory>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Quad.h>
#include <string>

namespace scene {
class Texture;
}

namespace snowtrot {

/// One box of the make-more strip: another holiday video's scene with one of the user's saved heads
/// in its face hole, its title below and a go button. The whole column answers to touches.
class CarouselBox : public scene::Sprite {
public:
    static constexpr double BOX_WIDTH = 146;
    static constexpr double BOX_HEIGHT = 110;

    /// One video of the web site: its pictures, its link (path and query) and where the head sits.
    struct Thumb {
        const char* title;
        const char* foreground;
        const char* link;
        double headX, headY, headScale, headRotation; // degrees, clockwise
    };
    static const std::array<Thumb, 4> THUMBS;

    /// The box of row `thumbIndex`, showing `head` (the shared empty texture when none).
    CarouselBox(int thumbIndex, std::shared_ptr<scene::Texture> head);

    /// The head image takes the texture, keeping its size and pivot.
    void cast(std::shared_ptr<scene::Texture> texture);
    /// Tracks the tap and opens the row's web page, with the app's source tag, in the browser.
    void getLink();
    /// The address `getLink` opens: the web site's link with "&" and the source tag; empty when the
    /// web site host is not set.
    std::string linkAddress() const;

    const int thumbIndex;
    scene::Image& head() { return *headImage; }
    scene::Image& title() { return *titleImage; }
    scene::Image& foreground() { return *foregroundImage; }
    scene::Quad& touchArea() { return *hitArea; }
    scene::Image& goButton() { return *goImage; }

private:
    std::shared_ptr<scene::Image> headImage, titleImage, foregroundImage, goImage;
    std::shared_ptr<scene::Quad> background, hitArea;
};

/// The address of a path and query on the maker's web site (the "webSiteHost" setting, over HTTP)
/// with the source tag as one more query parameter (after "&", or "?" when there is no query);
/// empty, with a log line, when the host is not set.
std::string webSiteAddressWithTag(const std::string& pathAndQuery);

}
