/*
 * Rasterises text into a bitmap at the screen's pixel density and shows it through one child
 * image. The setters only mark the field stale; redraw does the work at the next render, or
 * earlier when the fitted size or ink bounds are asked for. It wraps, shrinks if wanted,
 * rasterises, finds the ink, then refreshes or replaces the image. Layout runs in device pixels,
 * and dividing by the density brings results back to design units.
 */
#include "TextField.h"

#include "Image.h"
#include "Renderer.h"
#include "Texture.h"

#include <algorithm>
#include <cmath>
#include <platform/Fonts.h>

namespace scene {

namespace {

    // Shrink-to-fit goes down a design unit at a time and stops here, where text stops being legible.
    constexpr double MIN_AUTO_SCALE_SIZE = 4;
    // Densities are kept to quarter steps so that a field in a scaling animation redraws a few times,
    // not every frame.
    constexpr double DENSITY_STEP = 0.25;
    // Caps the bitmap's size: a 100 by 20 box takes at most 800 by 160 pixels however far it is
    // magnified.
    constexpr double MAX_DENSITY = 8;

    platform::TextAlign toTextAlign(HAlign align)
    {
        switch (align) {
        case HAlign::Left:
            return platform::TextAlign::Left;
        case HAlign::Right:
            return platform::TextAlign::Right;
        case HAlign::Center:
            break;
        }
        return platform::TextAlign::Center;
    }

    // Keeps empty parts, so wrap preserves blank lines and double spaces between words: "a", two
    // spaces, "b" splits into "a", "" and "b".
    std::vector<std::string> splitOn(const std::string& text, char separator)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        while (true) {
            size_t end = text.find(separator, start);
            parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return parts;
    }

    std::string joinLines(const std::vector<std::string>& lines)
    {
        std::string joined;
        for (size_t index = 0; index < lines.size(); ++index) {
            if (index) joined += '\n';
            joined += lines[index];
        }
        return joined;
    }

}

TextField::TextField(
    double width, double height, std::string text, std::string fontName, double fontSize, uint32_t color)
    : widthOfBox(width)
    , heightOfBox(height)
    , content(std::move(text))
    , face(std::move(fontName))
    , pointSize(fontSize)
    , textColour(color & 0xFFFFFF)
{
    fittedFontSize = pointSize;
}

void TextField::setText(std::string text)
{
    // An equal value returns early because marking would cost a new rasterisation and a drawn
    // frame. The other setters do the same.
    if (text == content) return;
    content = std::move(text);
    markForRedraw();
}

void TextField::setFontName(std::string fontName)
{
    if (fontName == face) return;
    face = std::move(fontName);
    markForRedraw();
}

void TextField::setFontSize(double size)
{
    if (size == pointSize) return;
    pointSize = size;
    markForRedraw();
}

void TextField::setColor(uint32_t rgb)
{
    // Masked before comparing, so 0xFF102030 counts as the same colour as 0x102030. The opaque
    // alpha is added when the text is rasterised.
    rgb &= 0xFFFFFF;
    if (rgb == textColour) return;
    textColour = rgb;
    markForRedraw();
}

void TextField::setHAlign(HAlign align)
{
    if (align == horizontalAlign) return;
    horizontalAlign = align;
    markForRedraw();
}

void TextField::setVAlign(VAlign align)
{
    if (align == verticalAlign) return;
    verticalAlign = align;
    markForRedraw();
}

void TextField::setAutoScale(bool autoScale)
{
    if (autoScale == scalesToFit) return;
    scalesToFit = autoScale;
    markForRedraw();
}

void TextField::setBoxSize(double width, double height)
{
    if (width == widthOfBox && height == heightOfBox) return;
    widthOfBox = width;
    heightOfBox = height;
    markForRedraw();
}

double TextField::effectiveFontSize()
{
    // Shrinking happens only in redraw, so a stale field is laid out now, at the density of its
    // present place; a later render may redo it at another.
    if (requiresRedraw) redraw();
    return fittedFontSize;
}

Rectangle TextField::textBounds()
{
    if (requiresRedraw) redraw();
    return measuredBounds;
}

double TextField::pixelDensity() const
{
    Renderer* renderer = Renderer::current();
    double contentScale = renderer ? renderer->contentScaleFactor() : 1;
    Matrix matrix = getTransformationMatrix(nullptr);
    // The larger of the two axis scales counts, which keeps a field stretched in one direction
    // sharp.
    double scale = std::max(std::hypot(matrix.a, matrix.b), std::hypot(matrix.c, matrix.d));
    double density = contentScale * scale;
    // A field scaled to zero would give density 0, and redraw divides by the density.
    if (!std::isfinite(density) || density <= 0) density = contentScale > 0 ? contentScale : 1;
    // Rounds up, so below the cap the picture is not coarser than the screen: content scale 2
    // times field scale 1.1 is 2.2, which becomes 2.25.
    return std::clamp(std::ceil(density / DENSITY_STEP) * DENSITY_STEP, DENSITY_STEP, MAX_DENSITY);
}

// Fills lines greedily, measuring the whole candidate line each time. With 100 pixels, if "aa bb"
// measures 90 and "aa bb cc" 130, the lines are "aa bb" and "cc".
std::vector<std::string> TextField::wrap(platform::Fonts& fonts, double pixelSize, double widthPixels) const
{
    std::vector<std::string> lines;
    for (const std::string& paragraph : splitOn(content, '\n')) {
        std::string line;
        for (const std::string& word : splitOn(paragraph, ' ')) {
            std::string candidate = line;
            if (!candidate.empty()) candidate += ' ';
            candidate += word;
            // A word wider than the box stays whole on its own line; shrinking or clipping deals with it.
            if (line.empty() || fonts.measure(face, pixelSize, candidate).width <= widthPixels) {
                line = std::move(candidate);
            } else {
                lines.push_back(std::move(line));
                line = word;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void TextField::redraw()
{
    // Cleared ahead of the early returns, so a field with nothing to show is not laid out again at
    // each render.
    requiresRedraw = false;
    Renderer* renderer = Renderer::current();
    platform::Fonts* fonts = renderer ? renderer->fonts() : nullptr;
    const double density = pixelDensity();
    renderedDensity = density;
    fittedFontSize = pointSize;

    auto clearPicture = [this] {
        if (image) {
            removeChild(image.get());
            image.reset();
        }
    };
    // The small subtraction absorbs rounding noise: a product a hair above 100 gives 100 pixels,
    // not 101.
    const int boxPixelWidth = int(std::ceil(widthOfBox * density - 1e-9));
    const int boxPixelHeight = int(std::ceil(heightOfBox * density - 1e-9));
    double inkX = horizontalAlign == HAlign::Left ? 0
        : horizontalAlign == HAlign::Right        ? widthOfBox
                                                  : widthOfBox / 2;
    double inkY = verticalAlign == VAlign::Top ? 0
        : verticalAlign == VAlign::Bottom      ? heightOfBox
                                               : heightOfBox / 2;
    // With no ink the bounds are an empty rectangle at the alignment point, such as (50, 10) for a
    // centred 100 by 20 box.
    measuredBounds = { inkX, inkY, 0, 0 };
    if (!fonts || content.empty() || boxPixelWidth <= 0 || boxPixelHeight <= 0) {
        clearPicture();
        return;
    }

    double size = pointSize;
    std::vector<std::string> lines = wrap(*fonts, size * density, boxPixelWidth);
    platform::TextMetrics metrics = fonts->measure(face, size * density, joinLines(lines));
    if (scalesToFit) {
        while ((metrics.width > boxPixelWidth || metrics.height > boxPixelHeight)
            && size - 1 >= MIN_AUTO_SCALE_SIZE) {
            // Lines are wrapped again at each size, since smaller text breaks elsewhere. Size 12
            // can go down to 4 and 12.5 to 4.5; text may still overflow there.
            size -= 1;
            lines = wrap(*fonts, size * density, boxPixelWidth);
            metrics = fonts->measure(face, size * density, joinLines(lines));
        }
    }
    fittedFontSize = size;

    // The fonts centre text vertically in what they draw into; top and bottom alignment draw into
    // a strip as tall as the text and place the strip at the box's edge.
    int pictureHeight = boxPixelHeight;
    int pictureTop = 0;
    if (verticalAlign != VAlign::Center) {
        // Text 15.2 pixels high in a 40 pixel box gets a 16 pixel strip, placed at 0 for top or 24
        // for bottom. Taller text is limited to the box, which the check above keeps at one pixel
        // or more.
        pictureHeight = std::clamp(int(std::ceil(metrics.height)), 1, boxPixelHeight);
        pictureTop = verticalAlign == VAlign::Top ? 0 : boxPixelHeight - pictureHeight;
    }
    platform::Bitmap picture = fonts->render(face, size * density, 0xFF000000 | textColour, joinLines(lines),
        boxPixelWidth, pictureHeight, toTextAlign(horizontalAlign));
    if (picture.isEmpty()) {
        clearPicture();
        return;
    }

    // Starts inside out, so right is still -1 if no pixel has any alpha, and the empty bounds set
    // earlier stay.
    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if ((picture.getPixel32(x, y) >> 24) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right >= 0)
        measuredBounds = { left / density, (pictureTop + top) / density, (right + 1 - left) / density,
            (bottom + 1 - top) / density };

    // Same size and density: the pixels go into the texture already on the GPU.
    if (image && image->texture() && image->texture()->scale() == density
        && image->texture()->nativeWidth() == picture.width()
        && image->texture()->nativeHeight() == picture.height() && image->texture()->uploadBitmap(picture)) {
        // A change from top to bottom alignment can keep the picture's size yet move the strip, so
        // the position is set here too.
        image->setY(pictureTop / density);
        return;
    }
    // Reached when there is no image yet, the size or density differs, or the upload did not
    // succeed; the old image leaves before a new one is added.
    clearPicture();
    auto texture = Texture::fromBitmap(picture, density);
    if (!texture) return;
    image = std::make_shared<Image>(texture);
    image->setTouchable(false);
    image->setY(pictureTop / density);
    addChild(image);
}

// Measures the box, not the ink, so no redraw is needed. All four corners are transformed because
// rotation can make any of them the extreme: a 100 by 20 box turned a quarter is 20 by 100.
Rectangle TextField::getBounds(const DisplayObject* targetSpace) const
{
    Matrix matrix = getTransformationMatrix(targetSpace);
    const Point corners[4] = { { 0, 0 }, { widthOfBox, 0 }, { 0, heightOfBox }, { widthOfBox, heightOfBox } };
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Point& corner : corners) {
        Point point = matrix.transformPoint(corner);
        minX = std::min(minX, point.x), maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y), maxY = std::max(maxY, point.y);
    }
    return { minX, minY, maxX - minX, maxY - minY };
}

// The whole box takes the hit, even between letters or with empty text, and the field is returned
// instead of its image.
DisplayObject* TextField::hitTest(Point local, bool forTouch)
{
    if (!canBeHit(forTouch)) return nullptr;
    return Rectangle { 0, 0, widthOfBox, heightOfBox }.contains(local) ? this : nullptr;
}

void TextField::render(RenderSupport& support, double parentAlpha)
{
    // A field that grew on screen needs more pixels; one that shrank a lot wastes them.
    if (!requiresRedraw) {
        double density = pixelDensity();
        // The gap between the limits avoids repeated redraws during scaling: a picture made at
        // density 2 is redone at 2.25 or at 0.75, but kept at 1.
        if (density > renderedDensity || density < renderedDensity / 2) requiresRedraw = true;
    }
    if (requiresRedraw) redraw();
    // Comes after redraw, which may replace the child image that the container is about to draw.
    DisplayObjectContainer::render(support, parentAlpha);
}

}
