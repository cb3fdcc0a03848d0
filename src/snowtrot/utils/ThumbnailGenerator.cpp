#include "ThumbnailGenerator.h"

#include <future>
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

    std::string overlayPath()
    {
        const auto* runtime = platform::services().runtime;
        return (runtime ? runtime->installDirectory() + "/" : std::string())
            + ThumbnailGenerator::OVERLAY_SHEET;
    }

    /// Reads and decodes the sheet (on any thread); the reason goes to the log on the UI thread.
    platform::Result<platform::Bitmap> readOverlaySheet(const std::string& path)
    {
        auto bytes = platform::files::readAll(path);
        if (!bytes) return platform::Error { "thumbnail overlay unreadable: " + bytes.error() };
        auto sheet = platform::decodePng(*bytes);
        if (!sheet) return platform::Error { "thumbnail overlay undecodable: " + sheet.error() };
        return sheet;
    }

    /// The sheet being read on a worker since `prepare`, if it was asked for, and from where.
    struct SheetOnItsWay {
        std::string path;
        std::future<platform::Result<platform::Bitmap>> sheet;
    };
    SheetOnItsWay& sheetOnItsWay()
    {
        static SheetOnItsWay onItsWay;
        return onItsWay;
    }

    std::shared_ptr<platform::Bitmap> loadOverlaySheet()
    {
        auto& onItsWay = sheetOnItsWay();
        const std::string path = overlayPath();
        // One read for another install (a test's) is waited for and dropped.
        auto sheet
            = onItsWay.sheet.valid() && onItsWay.path == path ? onItsWay.sheet.get() : readOverlaySheet(path);
        if (onItsWay.sheet.valid()) (void)onItsWay.sheet.get();
        if (!sheet) {
            platform::logError(sheet.error());
            return std::make_shared<platform::Bitmap>();
        }
        return std::make_shared<platform::Bitmap>(std::move(sheet).value());
    }

}

void ThumbnailGenerator::prepare()
{
    auto& onItsWay = sheetOnItsWay();
    if (canvas || onItsWay.sheet.valid()) return;
    onItsWay.path = overlayPath();
    onItsWay.sheet
        = std::async(std::launch::async, [path = onItsWay.path] { return readOverlaySheet(path); });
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
