#pragma once

namespace snowtrot {

/// The rotations, in degrees clockwise on screen, that make a photo stand upright, and the one the
/// photo now on its way to the positioning screen needs.
class ImageOrientation {
public:
    ImageOrientation() = delete;

    static constexpr int UNKNOWN = 0;
    static constexpr int NORMAL = 0;
    static constexpr int UPSIDE_DOWN = 180;
    static constexpr int ROTATED_LEFT = 90;
    static constexpr int ROTATED_RIGHT = -90;

    /// Written by the camera-roll picker; read and reset by the positioning screen.
    static inline int latestLoaded = 0;
};

}
