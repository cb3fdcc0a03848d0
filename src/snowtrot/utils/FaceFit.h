#pragma once

#include <optional>
#include <platform/FaceFinder.h>
#include <platform/Geometry.h>
#include <vector>

namespace snowtrot {

/// The positioning sheet's transform (Sprite terms: position and pivot in sheet-parent and sheet
/// units, uniform scale, rotation in radians clockwise).
struct SheetPlacement {
    double x = 0;
    double y = 0;
    double pivotX = 0;
    double pivotY = 0;
    double scale = 1;
    double rotation = 0;
};

/// Where the head's own landmarks show on the positioning screen, in the sheet's parent units.
struct FaceTargets {
    /// Where the midpoint of the eyes belongs: on the head's eye line, above its jaw centre.
    platform::Point eyes;
    /// The head's eye line to its jaw centre, measured straight down.
    double eyeToJaw = 0;
};

/// The photo on the sheet: its pixel size, the sheet units per pixel it is shown at, and the turn
/// (degrees clockwise) that stands it upright.
struct SheetPhoto {
    int width = 0;
    int height = 0;
    double fit = 1;
    int turnDegrees = 0;
};

/// A face's eye line to the bottom of its chin (where the head's jaw centre is), in face boxes and
/// in eye spans, as measured on a real portrait with the desktop's finder.
inline constexpr double EYE_TO_JAW_PER_BOX = 0.70;
inline constexpr double EYE_TO_JAW_PER_EYE_SPAN = 1.65;
/// Without eyes, the eye line is taken this many box sides above the box's centre.
inline constexpr double EYES_ABOVE_BOX_CENTRE = 0.12;

/// The face a fit uses: the largest, or among faces nearly as large (within 15%) the one nearest
/// the photo's centre. None for no faces.
std::optional<platform::Face> chooseFace(
    const std::vector<platform::Face>& faces, int photoWidth, int photoHeight);

/// The placement that shows the face with its eyes level (upright, for a face without eyes) and
/// their midpoint at `targets.eyes`, sized so that its eye-to-jaw length is the head's. The pivot
/// is the photo point between the eyes, so that a tween of position, scale and rotation keeps the
/// eyes on a straight path.
SheetPlacement fitFace(const platform::Face& face, const SheetPhoto& photo, const FaceTargets& targets);

}
