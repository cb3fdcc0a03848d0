#include "ThumbnailGenerator.h"

#include <numbers>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <snowtrot/app/MastersHandler.h>

namespace snowtrot {

namespace {

    using formats::THUMBNAIL_HEAD_ANCHOR_X;
    using formats::THUMBNAIL_HEAD_ANCHOR_Y;
    using formats::THUMBNAIL_HEAD_STRETCH;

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
        return { { 460, 679 }, { 0, 690 } };
    default:
        return {};
    }
}

std::shared_ptr<platform::Bitmap> ThumbnailGenerator::cast(const std::vector<int>& casting)
{
    if (!canvas) {
        canvas = std::make_shared<platform::Bitmap>(DEFAULT_WIDTH, DEFAULT_HEIGHT, 0xFF000000);
        overlaySheet = loadOverlaySheet();
    }
    const int heads = int(casting.size());
    const auto row = formats::thumbnailSpots(heads);
    if (row.empty()) return canvas;

    for (int i = 0; i < heads; ++i) {
        // A head deleted since the casting draws nothing; the overlay still goes on.
        if (casting[i] < 0 || casting[i] >= MastersHandler::NUM_SLOTS) continue;
        auto head = MastersHandler::getUserMaster(casting[i]);
        if (!head || head->isEmpty()) continue;
        const Spot& spot = row[size_t(i)];
        const double scale = spot.scale * THUMBNAIL_HEAD_STRETCH;
        platform::Matrix matrix = platform::Matrix::scaling(scale, scale);
        matrix.rotate(spot.degrees * std::numbers::pi / 180);
        matrix.translate(
            spot.x - THUMBNAIL_HEAD_ANCHOR_X * spot.scale, spot.y - THUMBNAIL_HEAD_ANCHOR_Y * spot.scale);
        canvas->draw(*head, matrix, /*smoothing=*/true);
    }
    if (!overlaySheet->isEmpty()) {
        for (const auto& region : overlayRegions(heads)) {
            canvas->draw(*overlaySheet, platform::Matrix::translation(-region.x, -region.y), false,
                platform::BlendMode::Normal, canvas->rect());
        }
    }
    return canvas;
}

}
