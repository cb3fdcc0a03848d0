/*
 * Shows a paged grid of photos to choose from and makes their thumbnails in the background. open
 * fills the list and starts workers that decode the files and post each thumbnail to the UI
 * thread; close and the destructor stop them. picture and click both go by layout, so they need
 * the same width and height for a click to hit what was drawn. The changes counter moves on when
 * the list, a thumbnail or the page changes.
 */
#include "DesktopPhotoChooser.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/Log.h>
#include <platform/PictureDecoder.h>
#include <platform/UiQueue.h>

namespace platform {

namespace {

    constexpr uintmax_t MAX_PHOTO_FILE_BYTES = 256u << 20;
    // Colours are ARGB: the backdrop's alpha of E0, 224 of 255, leaves it slightly see-through,
    // while the others are opaque.
    constexpr uint32_t BACKDROP = 0xE00B2545;
    constexpr uint32_t TILE = 0xFFF4F8FC;
    constexpr uint32_t MISSING = 0xFFB0B8C0;
    constexpr uint32_t LOADING = 0xFFDCE4EC;
    constexpr uint32_t BUTTON = 0xFFC8102E;
    constexpr uint32_t TEXT = 0xFFFFFFFF;
    constexpr uint32_t NAME = 0xFF0B2545;

}

// Runs on the worker threads, so it uses nothing of a chooser object. An empty bitmap stands for
// failure and later becomes the tile's failed mark.
Bitmap DesktopPhotoChooser::thumbnailOf(const std::string& path)
{
    // The photo library's own bound: a bigger file is no photo a phone would hand over.
    std::error_code error;
    if (const auto size = std::filesystem::file_size(path, error); !error && size > MAX_PHOTO_FILE_BYTES) {
        logWarning("photo chooser: " + path + " is too large to be a photo");
        return {};
    }
    auto bytes = files::readAll(path);
    if (!bytes) {
        logWarning("photo chooser: " + path + " cannot be read: " + bytes.error());
        return {};
    }
    // Decoded toward the tile (twice its size, for a clean reduce), never whole.
    auto picture = decodeImage(*bytes, 2 * std::max(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT));
    if (!picture) {
        logWarning("photo chooser: " + path + " is not a picture we can show: " + picture.error());
        return {};
    }
    // Turned upright before measuring, as a quarter turn swaps width and height.
    const Bitmap standing = upright(*picture, exifOrientation(*bytes));
    const double scale = std::min(
        { 1.0, double(THUMBNAIL_WIDTH) / standing.width(), double(THUMBNAIL_HEIGHT) / standing.height() });
    // A very flat picture keeps at least one pixel: 30 rows at scale 0.02 would otherwise become
    // 0. The 1.0 in the scale keeps small pictures from being enlarged.
    Bitmap thumbnail(std::max(1, int(standing.width() * scale)), std::max(1, int(standing.height() * scale)));
    thumbnail.draw(standing, Matrix::scaling(scale, scale), true);
    return thumbnail;
}

DesktopPhotoChooser::~DesktopPhotoChooser() { stopWorkers(); }

// Blocks until each worker has finished the thumbnail it is on. This has to come before the list
// is refilled: results carry only an index, and an old one would land on a new photo.
void DesktopPhotoChooser::stopWorkers()
{
    if (workQueue) workQueue->stop = true;
    for (auto& worker : workers)
        worker.join();
    workers.clear();
    workQueue.reset();
    // Results already posted find nobody.
    if (selfPointer) *selfPointer = nullptr;
    selfPointer.reset();
}

void DesktopPhotoChooser::open(const std::vector<std::string>& photos)
{
    stopWorkers();
    photoList.clear();
    for (const auto& path : photos)
        photoList.push_back({ std::filesystem::path(path).filename().string(), {} });
    pending = photos.size();
    pageIndex = 0;
    opened = true;
    ++changes;
    // Without photos the chooser still stays open, with just the title and Cancel.
    if (photos.empty()) return;

    workQueue = std::make_shared<Work>();
    workQueue->paths = photos;
    selfPointer = std::make_shared<DesktopPhotoChooser*>(this);
    std::weak_ptr<DesktopPhotoChooser*> self = selfPointer;
    const int threads = std::min(4, PictureDecoder::defaultThreadCount());
    // Never more threads than photos. The workers draw indices from one counter, so a slow file
    // holds up only its own worker.
    for (int i = 0; i < std::min(threads, int(photos.size())); ++i) {
        workers.emplace_back([work = workQueue, self] {
            for (size_t index = work->next++; index < work->paths.size() && !work->stop;
                 index = work->next++) {
                auto thumbnail = std::make_shared<Bitmap>(thumbnailOf(work->paths[index]));
                postToUiThread([self, index, thumbnail] {
                    auto alive = self.lock();
                    if (!alive || !*alive) return;
                    auto& chooser = **alive;
                    if (index >= chooser.photoList.size()) return;
                    auto& photo = chooser.photoList[index];
                    // Asked before the move below, which may leave the bitmap empty.
                    photo.failed = thumbnail->isEmpty();
                    photo.thumbnail = std::move(*thumbnail);
                    if (chooser.pending > 0) --chooser.pending;
                    ++chooser.changes;
                });
            }
        });
    }
}

void DesktopPhotoChooser::close()
{
    stopWorkers();
    opened = false;
    photoList.clear();
    pending = 0;
    ++changes;
}

// Rounds up and gives at least 1, so the wrap in click never divides by zero.
int DesktopPhotoChooser::pageCount() const
{
    return std::max(1, int((photoList.size() + PER_PAGE - 1) / PER_PAGE));
}

DesktopPhotoChooser::Layout DesktopPhotoChooser::layout(int width, int height) const
{
    Layout result;
    // Sizes are meant for a 480 by 320 view and follow the tighter side: 1280 by 720 gives
    // min(2.67, 2.25) = 2.25.
    const double unit = std::min(width / 480.0, height / 320.0);
    const double tileWidth = 100 * unit, tileHeight = 95 * unit, gap = 10 * unit;
    const double gridWidth = COLUMNS * tileWidth + (COLUMNS - 1) * gap;
    const double left = (width - gridWidth) / 2;
    const double top = 50 * unit;
    result.title = { 0, 10 * unit, double(width), 30 * unit };
    const size_t first = size_t(pageIndex) * PER_PAGE;
    for (size_t i = first; i < std::min(photoList.size(), first + PER_PAGE); ++i) {
        const int slot = int(i - first);
        const int column = slot % COLUMNS, row = slot / COLUMNS;
        result.tiles.push_back({ i,
            { left + column * (tileWidth + gap), top + row * (tileHeight + gap), tileWidth, tileHeight } });
    }
    const double buttonWidth = 110 * unit, buttonHeight = 32 * unit, buttonTop = height - 50 * unit;
    // At 480 by 320 the two buttons start at x 125 and 245, 10 apart. With a single page Cancel
    // moves to 185 and nextPage stays empty, which click and picture both test.
    result.cancel = { width / 2.0 - buttonWidth - gap / 2, buttonTop, buttonWidth, buttonHeight };
    if (pageCount() > 1)
        result.nextPage = { width / 2.0 + gap / 2, buttonTop, buttonWidth, buttonHeight };
    else
        result.cancel.x = (width - buttonWidth) / 2;
    return result;
}

std::optional<DesktopPhotoChooser::Click> DesktopPhotoChooser::click(
    double x, double y, int width, int height)
{
    if (!opened) return std::nullopt;
    auto where = layout(width, height);
    for (auto& [index, tile] : where.tiles) {
        // The index is the photo's place in the whole list, not on the page. Photos still loading
        // or failed can be chosen too.
        if (tile.contains(x, y)) return Click { Click::Kind::Photo, index };
    }
    if (where.cancel.contains(x, y)) return Click { Click::Kind::Cancel };
    if (!where.nextPage.isEmpty() && where.nextPage.contains(x, y)) {
        pageIndex = (pageIndex + 1) % pageCount();
        ++changes;
        return Click { Click::Kind::NextPage };
    }
    return std::nullopt;
}

Bitmap DesktopPhotoChooser::picture(int width, int height) const
{
    Bitmap canvas(width, height, BACKDROP);
    auto where = layout(width, height);
    const double unit = std::min(width / 480.0, height / 320.0);
    auto text = [&](const Rectangle& box, const std::string& words, double size, uint32_t argb) {
        if (!fontSource || box.isEmpty()) return;
        auto rendered = fontSource->render(
            "Arial", size, argb, words, int(box.width), int(box.height), TextAlign::Center);
        // Whole pixels keep the text from being blurred by resampling.
        canvas.draw(rendered, Matrix::translation(std::round(box.x), std::round(box.y)));
    };
    text(where.title, "Choose a photo", 18 * unit, TEXT);
    for (auto& [index, tile] : where.tiles) {
        canvas.fillRect(tile, TILE);
        const auto& photo = photoList[index];
        // A tile of 100 by 95 leaves 92 by 71 for the photo and 20 below it for the name.
        const Rectangle pictureArea { tile.x + 4 * unit, tile.y + 4 * unit, tile.width - 8 * unit,
            tile.height - 24 * unit };
        if (photo.thumbnail.isEmpty()) {
            canvas.fillRect(pictureArea, photo.failed ? MISSING : LOADING);
        } else {
            const double scale = std::min(
                pictureArea.width / photo.thumbnail.width(), pictureArea.height / photo.thumbnail.height());
            Matrix place = Matrix::scaling(scale, scale);
            // Half the spare room goes on each side: a 184 by 71 thumbnail in a 92 by 71 area gets
            // scale 0.5 and sits 17.75 lower.
            place.translate(pictureArea.x + (pictureArea.width - photo.thumbnail.width() * scale) / 2,
                pictureArea.y + (pictureArea.height - photo.thumbnail.height() * scale) / 2);
            canvas.draw(photo.thumbnail, place, true);
        }
        text({ tile.x, tile.bottom() - 20 * unit, tile.width, 18 * unit }, photo.name, 9 * unit, NAME);
    }
    canvas.fillRect(where.cancel, BUTTON);
    text(where.cancel, "Cancel", 14 * unit, TEXT);
    if (!where.nextPage.isEmpty()) {
        canvas.fillRect(where.nextPage, BUTTON);
        text(where.nextPage, "More photos", 14 * unit, TEXT);
    }
    return canvas;
}

}
