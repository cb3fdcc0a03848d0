#pragma once

#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>

namespace snowtrot {

/// The candy-bar progress bar of the loading sequence and the upload screen: the full bar shows
/// from the left end up to the ratio, the empty bar the rest, both centred on the origin.
class ProgressBar : public scene::Sprite {
public:
    static constexpr double barWidth = 288;
    /// The candy-bar picture's aspect ratio.
    static constexpr double ART_WIDTH = 492;
    static constexpr double ART_HEIGHT = 60;
    static constexpr double MIN_RATIO = 0.08;

    /// Art scale 1 or 2 picks the built-in picture.
    explicit ProgressBar(int artScale);

    /// The fill, 0 to 1; below 0.08 shows 0.08.
    void ratio(double value);

    /// The picture's height in design units and the two clipping windows, for layout and tests.
    static double imageHeight() { return barWidth * ART_HEIGHT / ART_WIDTH; }
    const std::optional<platform::Rectangle>& onWindow() const { return onHolder->clipRect(); }
    const std::optional<platform::Rectangle>& offWindow() const { return offHolder->clipRect(); }
    int artScale() const { return scale; }

    std::shared_ptr<scene::Image> on;
    std::shared_ptr<scene::Image> off;
    std::shared_ptr<scene::Sprite> onHolder;
    std::shared_ptr<scene::Sprite> offHolder;

private:
    int scale;
};

}
