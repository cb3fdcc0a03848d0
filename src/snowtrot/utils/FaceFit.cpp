#include "FaceFit.h"

#include <cmath>
#include <numbers>

namespace snowtrot {

std::optional<platform::Face> chooseFace(
    const std::vector<platform::Face>& faces, int photoWidth, int photoHeight)
{
    if (faces.empty()) return std::nullopt;
    double largest = 0;
    for (const auto& face : faces)
        largest = std::max(largest, face.box.width);
    const platform::Point centre { photoWidth / 2.0, photoHeight / 2.0 };
    const platform::Face* chosen = nullptr;
    double nearest = 0;
    for (const auto& face : faces) {
        if (face.box.width < largest * 0.85) continue;
        const double distance = std::hypot(
            face.box.x + face.box.width / 2 - centre.x, face.box.y + face.box.height / 2 - centre.y);
        if (!chosen || distance < nearest) {
            chosen = &face;
            nearest = distance;
        }
    }
    return *chosen;
}

SheetPlacement fitFace(const platform::Face& face, const SheetPhoto& photo, const FaceTargets& targets)
{
    constexpr double pi = std::numbers::pi;
    const double turn = photo.turnDegrees * pi / 180;
    const double side = face.box.width;
    platform::Point eyes;
    double lineAngle = 0; // of the eye line, in the stored photo
    double eyeToJaw = side * EYE_TO_JAW_PER_BOX;
    if (face.eyes) {
        const auto& [first, second] = *face.eyes;
        eyes = { (first.x + second.x) / 2, (first.y + second.y) / 2 };
        lineAngle = std::atan2(second.y - first.y, second.x - first.x);
        // Both measures of the face's size, averaged: the box steps in coarse sizes, the eyes are
        // found a few pixels off.
        const double span = std::hypot(second.x - first.x, second.y - first.y);
        eyeToJaw = (eyeToJaw + span * EYE_TO_JAW_PER_EYE_SPAN) / 2;
    } else {
        // Upright as the photo stands: "up" on screen is the turn undone in the stored photo.
        lineAngle = -turn;
        const double up = EYES_ABOVE_BOX_CENTRE * side;
        eyes = { face.box.x + side / 2 - up * std::sin(turn),
            face.box.y + face.box.height / 2 - up * std::cos(turn) };
    }

    SheetPlacement placement;
    // The nearest turn to the one the photo opened with that makes the eye line level.
    placement.rotation = turn + std::remainder(-lineAngle - turn, 2 * pi);
    placement.scale = eyeToJaw > 0 && photo.fit > 0 ? targets.eyeToJaw / (eyeToJaw * photo.fit) : 1;
    // The photo image is centred on the sheet's origin about its pixel centre (an integer halving).
    placement.pivotX = (eyes.x - double(photo.width >> 1)) * photo.fit;
    placement.pivotY = (eyes.y - double(photo.height >> 1)) * photo.fit;
    placement.x = targets.eyes.x;
    placement.y = targets.eyes.y;
    return placement;
}

}
