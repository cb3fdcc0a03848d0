#pragma once

#include <scene/Image.h>

namespace snowtrot {

/// The frame picture drawn over every screen: a full-frame canvas whose central part is fitted
/// to the whole screen, to the safe area or to the video picture. It ignores touches.
class Foreground : public scene::Image {
public:
    static constexpr double FG_WIDTH = 1400;
    static constexpr double FG_HEIGHT = 1000;
    static constexpr double FG_SAFE_WIDTH = 1026;
    static constexpr double FG_SAFE_HEIGHT = 682;
    static constexpr double WIDTH_SAFE_RATIO = 0.7328571428571429;
    static constexpr double HEIGHT_SAFE_RATIO = 0.682;
    static constexpr double FILL_DURATION = 0.3;
    /// The video picture the video fill fits.
    static constexpr double VIDEO_WIDTH = 568;
    static constexpr double VIDEO_HEIGHT = 320;

    explicit Foreground(std::shared_ptr<scene::Texture> texture);

    /// The central part spans the whole screen.
    void filFullScreen();
    /// The central part spans the 480 x 320 safe area.
    void filSafeScreen();
    /// The central part spans the 568 x 320 video picture fitted to the screen.
    void filVideoScreen();

    /// The size each fill settles on, in design units.
    static platform::Point fullScreenSize();
    static platform::Point safeScreenSize();
    static platform::Point videoScreenSize();

private:
    void fillTo(platform::Point size);
};

}
