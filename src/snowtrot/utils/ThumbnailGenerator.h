#pragma once

#include <array>
#include <formats/ThumbnailSpots.h>
#include <memory>
#include <optional>
#include <platform/Bitmap.h>
#include <vector>

namespace snowtrot {

/// Composes a make's thumbnail from the saved heads of its casting under the packaged overlay of
/// elves. Every make shares the one canvas. Never instantiated.
class ThumbnailGenerator {
public:
    ThumbnailGenerator() = delete;

    static constexpr int DEFAULT_WIDTH = 460;
    static constexpr int DEFAULT_HEIGHT = 345;
    /// The packaged overlay sheet, relative to the install directory.
    static constexpr const char* OVERLAY_SHEET = "images/thumbnail-overlay.png";

    /// Where the heads of a casting go (formats::thumbnailSpots, shared with the overlay's drawer).
    using Spot = formats::ThumbnailSpot;

    /// Draws the heads of the casting (head slots in elf order, 1 to 5 of them) and the overlay
    /// for that many heads on the shared canvas and returns the canvas itself. An empty casting
    /// leaves the canvas as it was.
    static std::shared_ptr<platform::Bitmap> cast(const std::vector<int>& casting);
    /// Starts reading the overlay sheet and composing the thumbnail of `casting` on a worker, so
    /// that the next `cast` of that casting (the end card or the share button) takes the finished
    /// picture instead of drawing it on the UI thread. A `cast` after the heads, the casting or the
    /// canvas changed draws it itself.
    static void prepare(const std::vector<int>& casting);

    /// The overlay regions drawn over n heads, in drawing order (top-left corners in the sheet).
    static std::vector<platform::Point> overlayRegions(int heads);

private:
    /// The picture `prepare` composed, when it is still the thumbnail of `casting`; waits for it.
    static std::optional<platform::Bitmap> take(const std::vector<int>& casting);

    static inline std::shared_ptr<platform::Bitmap> canvas;
    static inline std::shared_ptr<platform::Bitmap> overlaySheet;
};

}
