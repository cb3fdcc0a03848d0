#pragma once

#include "Bitmap.h"
#include "Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

/// One face in a picture, in the picture's own pixels (as it is stored, before any turn).
struct Face {
    /// A square about the face, its side the face's width, whatever the face's tilt.
    Rectangle box;
    /// The centres of the two eyes where both were found: `first` is the one on the left of the
    /// face as it is seen upright, so the eye line runs from `first` to `second`.
    std::optional<std::pair<Point, Point>> eyes;
};

/// The device's face detector. `findFaces` returns at once; the answer arrives later on the UI
/// thread (through the UI queue), once per request, also when nothing was found; a finder that goes
/// first may leave its pending requests unanswered.
class FaceFinder {
public:
    using Answer = std::function<void(std::vector<Face>)>;

    virtual ~FaceFinder() = default;
    /// False where the device has no detector: every request is then answered with no faces.
    virtual bool isAvailable() const = 0;
    /// Looks for faces in `picture` shown turned by `turnDegrees` (0, 90, 180 or -90, clockwise, as
    /// the photo's EXIF orientation says), faces tilted up to about 45 degrees either way from that
    /// upright included. The picture is shared, never changed; the finder reads a reduced copy.
    virtual void findFaces(std::shared_ptr<const Bitmap> picture, int turnDegrees, Answer answer) = 0;
};

}
