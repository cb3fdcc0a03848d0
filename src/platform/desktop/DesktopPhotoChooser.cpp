/*
 * Draws a paged grid of photo thumbnails and works out what a click on it hits. open decodes each
 * photo once into a small bitmap, so drawing and clicking do not read the files again. layout
 * turns a picture size into rectangles that both picture and click use, so both need the same
 * width and height for a click to match what is seen.
 */
#include "DesktopPhotoChooser.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/Log.h>

namespace platform {

namespace {

    constexpr int THUMBNAIL_WIDTH = 160;
    constexpr int THUMBNAIL_HEIGHT = 120;
    constexpr uint32_t BACKDROP = 0xE00B2545;
    constexpr uint32_t TILE = 0xFFF4F8FC;
    constexpr uint32_t MISSING = 0xFFB0B8C0;
    constexpr uint32_t BUTTON = 0xFFC8102E;
    constexpr uint32_t TEXT = 0xFFFFFFFF;
    constexpr uint32_t NAME = 0xFF0B2545;

    // An empty bitmap stands for a photo that could not be read or decoded; picture draws the
    // placeholder colour for it.
    Bitmap thumbnailOf(const std::string& path)
    {
        auto bytes = files::readAll(path);
        if (!bytes) {
            logWarning("photo chooser: " + path + " cannot be read: " + bytes.error());
            return {};
        }
        auto picture = decodeImage(*bytes);
        if (!picture) {
            logWarning("photo chooser: " + path + " is not a picture we can show: " + picture.error());
            return {};
        }
        // The smaller ratio makes the whole picture fit: 1600x400 gives min(0.1, 0.3) = 0.1 and a
        // 160x40 thumbnail. Pictures smaller than the box are enlarged.
        const double scale = std::min(
            double(THUMBNAIL_WIDTH) / picture->width(), double(THUMBNAIL_HEIGHT) / picture->height());
        // A very flat picture, say 10000x20, scales to a height of 0.32, which truncates to 0; the
        // lower bound keeps one pixel.
        Bitmap thumbnail(
            std::max(1, int(picture->width() * scale)), std::max(1, int(picture->height() * scale)));
        thumbnail.draw(*picture, Matrix::scaling(scale, scale), true);
        return thumbnail;
    }

}

void DesktopPhotoChooser::open(const std::vector<std::string>& photos)
{
    m_photos.clear();
    // Photos that fail still get an entry, so an index here equals the index in the given list.
    for (const auto& path : photos)
        m_photos.push_back({ std::filesystem::path(path).filename().string(), thumbnailOf(path) });
    m_page = 0;
    m_open = true;
}

void DesktopPhotoChooser::close()
{
    m_open = false;
    m_photos.clear();
}

int DesktopPhotoChooser::pageCount() const
{
    // Rounds up: 8 photos give 15 / 8 = 1 page and 9 give 16 / 8 = 2. An empty list still counts
    // as one page, which keeps the modulo in click from dividing by zero.
    return std::max(1, int((m_photos.size() + PER_PAGE - 1) / PER_PAGE));
}

DesktopPhotoChooser::Layout DesktopPhotoChooser::layout(int width, int height) const
{
    Layout result;
    // Sizes are given for a 480x320 picture and scaled by the tighter side. At that size unit is
    // 1, the grid is 430 wide and left is 25.
    const double unit = std::min(width / 480.0, height / 320.0);
    const double tileWidth = 100 * unit, tileHeight = 95 * unit, gap = 10 * unit;
    const double gridWidth = COLUMNS * tileWidth + (COLUMNS - 1) * gap;
    const double left = (width - gridWidth) / 2;
    const double top = 50 * unit;
    result.title = { 0, 10 * unit, double(width), 30 * unit };
    const size_t first = size_t(m_page) * PER_PAGE;
    for (size_t i = first; i < std::min(m_photos.size(), first + PER_PAGE); ++i) {
        const int slot = int(i - first);
        // Photo 13 on the second page has slot 13 - 8 = 5, so column 1 and row 1; at unit 1 its
        // tile starts at x 135, y 155.
        const int column = slot % COLUMNS, row = slot / COLUMNS;
        result.tiles.push_back({ i,
            { left + column * (tileWidth + gap), top + row * (tileHeight + gap), tileWidth, tileHeight } });
    }
    const double buttonWidth = 110 * unit, buttonHeight = 32 * unit, buttonTop = height - 50 * unit;
    result.cancel = { width / 2.0 - buttonWidth - gap / 2, buttonTop, buttonWidth, buttonHeight };
    // With a single page nextPage stays empty, which is how click and picture know to skip it, and
    // the cancel button moves to the middle.
    if (pageCount() > 1)
        result.nextPage = { width / 2.0 + gap / 2, buttonTop, buttonWidth, buttonHeight };
    else
        result.cancel.x = (width - buttonWidth) / 2;
    return result;
}

std::optional<DesktopPhotoChooser::Click> DesktopPhotoChooser::click(
    double x, double y, int width, int height)
{
    if (!m_open) return std::nullopt;
    auto where = layout(width, height);
    for (auto& [index, tile] : where.tiles) {
        if (tile.contains(x, y)) return Click { Click::Kind::Photo, index };
    }
    if (where.cancel.contains(x, y)) return Click { Click::Kind::Cancel };
    if (!where.nextPage.isEmpty() && where.nextPage.contains(x, y)) {
        // The last page leads back to the first.
        m_page = (m_page + 1) % pageCount();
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
        // Without fonts the tiles and buttons are still drawn, just without words.
        if (!m_fonts || box.isEmpty()) return;
        auto rendered
            = m_fonts->render("Arial", size, argb, words, int(box.width), int(box.height), TextAlign::Center);
        canvas.draw(rendered, Matrix::translation(std::round(box.x), std::round(box.y)));
    };
    text(where.title, "Choose a photo", 18 * unit, TEXT);
    for (auto& [index, tile] : where.tiles) {
        canvas.fillRect(tile, TILE);
        const auto& photo = m_photos[index];
        // Leaves 4 units around the thumbnail and 20 below it for the name, so the picture area
        // ends where the name's box begins.
        const Rectangle pictureArea { tile.x + 4 * unit, tile.y + 4 * unit, tile.width - 8 * unit,
            tile.height - 24 * unit };
        if (photo.thumbnail.isEmpty()) {
            canvas.fillRect(pictureArea, MISSING);
        } else {
            const double scale = std::min(
                pictureArea.width / photo.thumbnail.width(), pictureArea.height / photo.thumbnail.height());
            Matrix place = Matrix::scaling(scale, scale);
            // Centres the scaled thumbnail. At unit 1 the area is 92x71, so a 160x120 thumbnail
            // scales by 0.575 to 92x69 and sits 1 pixel down.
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
