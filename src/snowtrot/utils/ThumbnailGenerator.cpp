#include "ThumbnailGenerator.h"

#include <future>
#include <numbers>
#include <optional>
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

    /// The heads of a casting as they are now; null where a slot holds none.
    std::vector<std::shared_ptr<platform::Bitmap>> headsOf(const std::vector<int>& casting)
    {
        std::vector<std::shared_ptr<platform::Bitmap>> heads;
        heads.reserve(casting.size());
        for (int slot : casting)
            heads.push_back(slot >= 0 && slot < MastersHandler::NUM_SLOTS
                    ? MastersHandler::getUserMaster(slot)
                    : nullptr);
        return heads;
    }

    /// Draws the heads at the spots of a row for that many, then the overlay for that many over them.
    void compose(platform::Bitmap& canvas, const std::vector<std::shared_ptr<platform::Bitmap>>& heads,
        const platform::Bitmap& sheet)
    {
        const auto row = formats::thumbnailSpots(int(heads.size()));
        for (size_t i = 0; i < heads.size() && i < row.size(); ++i) {
            // A head deleted since the casting draws nothing; the overlay still goes on.
            if (!heads[i] || heads[i]->isEmpty()) continue;
            const formats::ThumbnailSpot& spot = row[i];
            const double scale = spot.scale * THUMBNAIL_HEAD_STRETCH;
            platform::Matrix matrix = platform::Matrix::scaling(scale, scale);
            matrix.rotate(spot.degrees * std::numbers::pi / 180);
            matrix.translate(
                spot.x - THUMBNAIL_HEAD_ANCHOR_X * spot.scale, spot.y - THUMBNAIL_HEAD_ANCHOR_Y * spot.scale);
            canvas.draw(*heads[i], matrix, /*smoothing=*/true);
        }
        if (sheet.isEmpty()) return;
        for (const auto& region : ThumbnailGenerator::overlayRegions(int(heads.size())))
            canvas.draw(sheet, platform::Matrix::translation(-region.x, -region.y), false,
                platform::BlendMode::Normal, canvas.rect());
    }

    /// What `prepare` does on a worker: reads the overlay sheet when no thumbnail was made yet, and
    /// composes the thumbnail of one casting on a copy of the canvas as it was then. Composing
    /// takes about 10 ms, a frame's whole budget, and the dance leaves the worker the time.
    struct Ahead {
        std::optional<platform::Result<platform::Bitmap>> sheet;
        std::optional<platform::Bitmap> thumbnail;
    };
    struct WorkAhead {
        std::string path; // the sheet read, in the install of the time
        std::vector<int> casting;
        std::vector<std::shared_ptr<platform::Bitmap>> heads;
        uint64_t canvasDrawings = 0; // the canvas it copied, by the drawings on it so far
        std::future<Ahead> result;
    };
    WorkAhead& workAhead()
    {
        static WorkAhead ahead;
        return ahead;
    }
    /// Thumbnails drawn on the shared canvas so far (UI thread only).
    uint64_t canvasDrawings = 0;

    std::shared_ptr<platform::Bitmap> sheetFrom(platform::Result<platform::Bitmap> sheet)
    {
        if (!sheet) {
            platform::logError(sheet.error());
            return std::make_shared<platform::Bitmap>();
        }
        return std::make_shared<platform::Bitmap>(std::move(sheet).value());
    }

}

void ThumbnailGenerator::prepare(const std::vector<int>& casting)
{
    auto& ahead = workAhead();
    // Work asked for before is long done: a dance lies between two prepares.
    if (ahead.result.valid()) (void)take(ahead.casting);
    ahead.path = overlayPath();
    ahead.casting = casting;
    ahead.heads = headsOf(casting);
    ahead.canvasDrawings = canvasDrawings;
    const bool readSheet = !canvas;
    std::optional<platform::Bitmap> start;
    if (!casting.empty())
        start = canvas ? *canvas : platform::Bitmap(DEFAULT_WIDTH, DEFAULT_HEIGHT, 0xFF000000);
    ahead.result = std::async(std::launch::async,
        [path = ahead.path, heads = ahead.heads, sheet = overlaySheet, readSheet,
            start = std::move(start)]() mutable {
            Ahead done;
            if (readSheet) done.sheet = readOverlaySheet(path);
            if (start) {
                // An unreadable sheet leaves the heads without their overlay, as on the UI thread.
                const platform::Bitmap none;
                const platform::Bitmap* over = sheet ? sheet.get() : &none;
                if (done.sheet && *done.sheet) over = &**done.sheet;
                compose(*start, heads, *over);
                done.thumbnail = std::move(start);
            }
            return done;
        });
}

std::optional<platform::Bitmap> ThumbnailGenerator::take(const std::vector<int>& casting)
{
    auto& ahead = workAhead();
    if (!ahead.result.valid()) return std::nullopt;
    Ahead done = ahead.result.get();
    // One read for another install (a test's) is dropped, and so is its thumbnail.
    if (ahead.path != overlayPath()) return std::nullopt;
    if (done.sheet && !canvas) {
        canvas = std::make_shared<platform::Bitmap>(DEFAULT_WIDTH, DEFAULT_HEIGHT, 0xFF000000);
        overlaySheet = sheetFrom(std::move(*done.sheet));
    }
    // Composed from what the canvas, the casting and its heads still are, it is the thumbnail.
    if (!done.thumbnail || ahead.canvasDrawings != canvasDrawings || ahead.casting != casting
        || ahead.heads != headsOf(casting))
        return std::nullopt;
    return std::move(done.thumbnail);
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
    auto composed = take(casting);
    if (!canvas) {
        canvas = std::make_shared<platform::Bitmap>(DEFAULT_WIDTH, DEFAULT_HEIGHT, 0xFF000000);
        overlaySheet = sheetFrom(readOverlaySheet(overlayPath()));
    }
    if (formats::thumbnailSpots(int(casting.size())).empty()) return canvas;
    ++canvasDrawings;
    if (composed)
        *canvas = std::move(*composed);
    else
        compose(*canvas, headsOf(casting), *overlaySheet);
    return canvas;
}

}
