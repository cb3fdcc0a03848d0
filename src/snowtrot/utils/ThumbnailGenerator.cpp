/*
 * Paints a casting's thumbnail in two layers: first each saved head, scaled, turned and moved to
 * its spot, then the part of the overlay sheet that fits the number of heads. The canvas and the
 * decoded sheet are created on the first call and shared by all later ones. Since cast() returns
 * that shared canvas, a picture needed beyond the next call has to be copied.
 */
#include "ThumbnailGenerator.h"

#include <numbers>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <snowtrot/app/MastersHandler.h>

namespace snowtrot {

const std::array<std::vector<ThumbnailGenerator::Spot>, 5> ThumbnailGenerator::COORDINATES { {
    { { 230, 218, -0.868, 0.334 } },
    { { 156, 214, -0.968, 0.281 }, { 300, 222, 0, 0.278 } },
    { { 226, 251, 0, 0.244 }, { 136, 153, 0, 0.229 }, { 319, 152, 1, 0.229 } },
    { { 199, 255, 0, 0.23 }, { 103, 151, 0, 0.235 }, { 291, 148, 0, 0.234 }, { 381, 255, 0, 0.232 } },
    { { 229, 255, 0, 0.242 }, { 145, 152, 0, 0.239 }, { 313, 151, 0, 0.233 }, { 69, 258, 0, 0.24 },
        { 393, 257, 0, 0.239 } },
} };

namespace {

    /// The head pixel that lands on a spot's point.
    constexpr double HEAD_ANCHOR_X = 203;
    constexpr double HEAD_ANCHOR_Y = 468;
    /// Heads are drawn a little larger than their spot's scale says.
    constexpr double HEAD_STRETCH = 1.04;

    // A sheet that cannot be read or decoded comes back as an empty bitmap, never null, so cast()
    // can test isEmpty() and still deliver the heads without an overlay.
    std::shared_ptr<platform::Bitmap> loadOverlaySheet()
    {
        const auto* runtime = platform::services().runtime;
        const std::string path = (runtime ? runtime->installDirectory() + "/" : std::string())
            + ThumbnailGenerator::OVERLAY_SHEET;
        auto bytes = platform::files::readAll(path);
        if (!bytes) {
            platform::logError("thumbnail overlay unreadable: " + bytes.error());
            return std::make_shared<platform::Bitmap>();
        }
        auto sheet = platform::decodePng(*bytes);
        if (!sheet) {
            platform::logError("thumbnail overlay undecodable: " + sheet.error());
            return std::make_shared<platform::Bitmap>();
        }
        return std::make_shared<platform::Bitmap>(std::move(sheet.value()));
    }

}

std::vector<platform::Point> ThumbnailGenerator::overlayRegions(int heads)
{
    switch (heads) {
    case 5:
        return { { 0, 0 } };
    case 4:
        return { { 460, 0 } };
    case 3:
        return { { 0, 345 } };
    case 2:
        return { { 460, 345 } };
    case 1:
        // A single head has two regions, and the second is painted over the first, so their order
        // matters.
        return { { 460, 679 }, { 0, 690 } };
    default:
        return {};
    }
}

std::shared_ptr<platform::Bitmap> ThumbnailGenerator::cast(const std::vector<int>& casting)
{
    // The canvas also marks the sheet as loaded: after a failed load the empty sheet stays and the
    // file is not tried again.
    if (!canvas) {
        canvas = std::make_shared<platform::Bitmap>(DEFAULT_WIDTH, DEFAULT_HEIGHT, 0xFF000000);
        overlaySheet = loadOverlaySheet();
    }
    const int heads = int(casting.size());
    // COORDINATES has rows for 1 to 5 heads; any other count returns the canvas untouched instead
    // of indexing outside the table.
    if (heads < 1 || heads > int(COORDINATES.size())) return canvas;

    const auto& row = COORDINATES[heads - 1];
    // The index picks both the slot and the spot, so a skipped head leaves a gap and the others
    // keep their places.
    for (int i = 0; i < heads; ++i) {
        // A head deleted since the casting draws nothing; the overlay still goes on.
        if (casting[i] < 0 || casting[i] >= MastersHandler::NUM_SLOTS) continue;
        auto head = MastersHandler::getUserMaster(casting[i]);
        if (!head || head->isEmpty()) continue;
        const Spot& spot = row[i];
        const double scale = spot.scale * HEAD_STRETCH;
        // Scaling and turning happen about the head bitmap's top-left corner, so the move must
        // come last. For a single head that corner lands at x 230 - 203 * 0.334 = 162.2 and y 218
        // - 468 * 0.334 = 61.7.
        platform::Matrix matrix = platform::Matrix::scaling(scale, scale);
        matrix.rotate(spot.roto * std::numbers::pi / 180);
        matrix.translate(spot.x - HEAD_ANCHOR_X * spot.scale, spot.y - HEAD_ANCHOR_Y * spot.scale);
        canvas->draw(*head, matrix, /*smoothing=*/true);
    }
    if (!overlaySheet->isEmpty()) {
        for (const auto& region : overlayRegions(heads)) {
            // Shifting the sheet by the negated corner brings the region to the canvas origin: for
            // two heads the sheet moves by (-460, -345), and the canvas bounds cut out the 460 x
            // 345 piece.
            canvas->draw(*overlaySheet, platform::Matrix::translation(-region.x, -region.y), false,
                platform::BlendMode::Normal, canvas->rect());
        }
    }
    return canvas;
}

}
