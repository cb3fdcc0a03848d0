#pragma once

#include "Bitmap.h"
#include "Result.h"

#include <string>
#include <vector>

namespace platform {

/// The capture settings asked of a camera; the camera delivers the nearest it can.
struct CameraMode {
    int width = 400;
    int height = 300;
    double fps = 15;
    bool operator==(const CameraMode&) const = default;
};

/// The device's cameras. At most one is open at a time; while attached it delivers pictures, and
/// the UI thread draws the latest whole one whenever it likes.
class Camera {
public:
    virtual ~Camera() = default;

    /// The cameras the device lists, by name; empty when it has none.
    virtual std::vector<std::string> names() const = 0;
    bool isSupported() const { return !names().empty(); }

    /// Selects the camera at `index` in `names()` (closing any other); fails for an unknown index.
    virtual Status open(int index) = 0;
    virtual void close() = 0;
    /// The open camera's index, or -1.
    virtual int openIndex() const = 0;

    /// Settings for the next attach; an attached camera picks up a new mode at once.
    virtual void setMode(const CameraMode& mode) = 0;
    virtual CameraMode mode() const = 0;
    /// Bandwidth in bytes per second (2147483647: unlimited) and picture quality 0-100 (0: whatever
    /// the bandwidth allows).
    virtual void setQuality(int bandwidth, int quality) = 0;
    /// Activity threshold 0-100; 0 reports every movement.
    virtual void setMotionLevel(int level) = 0;

    /// Starts and stops the delivery of pictures from the open camera.
    virtual void attach() = 0;
    virtual void detach() = 0;
    virtual bool isAttached() const = 0;

    /// Draws the latest picture stretched over the whole of `target`, replacing its pixels; false, and
    /// `target` untouched, when no picture has arrived yet or the camera is not attached.
    virtual bool drawToBitmap(Bitmap& target) = 0;
};

}
