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
    : m_boxWidth(width)
    , m_boxHeight(height)
    , m_text(std::move(text))
    , m_fontName(std::move(fontName))
    , m_fontSize(fontSize)
    , m_color(color & 0xFFFFFF)
{
    m_effectiveFontSize = m_fontSize;
}

void TextField::setText(std::string text)
{
    if (text == m_text) return;
    m_text = std::move(text);
    markForRedraw();
}

void TextField::setFontName(std::string fontName)
{
    if (fontName == m_fontName) return;
    m_fontName = std::move(fontName);
    markForRedraw();
}

void TextField::setFontSize(double size)
{
    if (size == m_fontSize) return;
    m_fontSize = size;
    markForRedraw();
}

void TextField::setColor(uint32_t rgb)
{
    rgb &= 0xFFFFFF;
    if (rgb == m_color) return;
    m_color = rgb;
    markForRedraw();
}

void TextField::setHAlign(HAlign align)
{
    if (align == m_hAlign) return;
    m_hAlign = align;
    markForRedraw();
}

void TextField::setVAlign(VAlign align)
{
    if (align == m_vAlign) return;
    m_vAlign = align;
    markForRedraw();
}

void TextField::setAutoScale(bool autoScale)
{
    if (autoScale == m_autoScale) return;
    m_autoScale = autoScale;
    markForRedraw();
}

void TextField::setBoxSize(double width, double height)
{
    if (width == m_boxWidth && height == m_boxHeight) return;
    m_boxWidth = width;
    m_boxHeight = height;
    markForRedraw();
}

double TextField::effectiveFontSize()
{
    if (requiresRedraw) redraw();
    return m_effectiveFontSize;
}

Rectangle TextField::textBounds()
{
    if (requiresRedraw) redraw();
    return m_textBounds;
}

double TextField::pixelDensity() const
{
    Renderer* renderer = Renderer::current();
    double contentScale = renderer ? renderer->contentScaleFactor() : 1;
    Matrix matrix = getTransformationMatrix(nullptr);
    double scale = std::max(std::hypot(matrix.a, matrix.b), std::hypot(matrix.c, matrix.d));
    double density = contentScale * scale;
    if (!std::isfinite(density) || density <= 0) density = contentScale > 0 ? contentScale : 1;
    return std::clamp(std::ceil(density / DENSITY_STEP) * DENSITY_STEP, DENSITY_STEP, MAX_DENSITY);
}

std::vector<std::string> TextField::wrap(platform::Fonts& fonts, double pixelSize, double widthPixels) const
{
    std::vector<std::string> lines;
    for (const std::string& paragraph : splitOn(m_text, '\n')) {
        std::string line;
        for (const std::string& word : splitOn(paragraph, ' ')) {
            std::string candidate = line;
            if (!candidate.empty()) candidate += ' ';
            candidate += word;
            // A word wider than the box stays whole on its own line; shrinking or clipping deals with it.
            if (line.empty() || fonts.measure(m_fontName, pixelSize, candidate).width <= widthPixels) {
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
    requiresRedraw = false;
    Renderer* renderer = Renderer::current();
    platform::Fonts* fonts = renderer ? renderer->fonts() : nullptr;
    const double density = pixelDensity();
    renderedDensity = density;
    m_effectiveFontSize = m_fontSize;

    auto clearPicture = [this] {
        if (image) {
            removeChild(image.get());
            image.reset();
        }
    };
    const int boxPixelWidth = int(std::ceil(m_boxWidth * density - 1e-9));
    const int boxPixelHeight = int(std::ceil(m_boxHeight * density - 1e-9));
    double inkX = m_hAlign == HAlign::Left ? 0 : m_hAlign == HAlign::Right ? m_boxWidth : m_boxWidth / 2;
    double inkY = m_vAlign == VAlign::Top ? 0 : m_vAlign == VAlign::Bottom ? m_boxHeight : m_boxHeight / 2;
    m_textBounds = { inkX, inkY, 0, 0 };
    if (!fonts || m_text.empty() || boxPixelWidth <= 0 || boxPixelHeight <= 0) {
        clearPicture();
        return;
    }

    double size = m_fontSize;
    std::vector<std::string> lines = wrap(*fonts, size * density, boxPixelWidth);
    platform::TextMetrics metrics = fonts->measure(m_fontName, size * density, joinLines(lines));
    if (m_autoScale) {
        while ((metrics.width > boxPixelWidth || metrics.height > boxPixelHeight)
            && size - 1 >= MIN_AUTO_SCALE_SIZE) {
            size -= 1;
            lines = wrap(*fonts, size * density, boxPixelWidth);
            metrics = fonts->measure(m_fontName, size * density, joinLines(lines));
        }
    }
    m_effectiveFontSize = size;

    // The fonts centre text vertically in what they draw into; top and bottom alignment draw into
    // a strip as tall as the text and place the strip at the box's edge.
    int pictureHeight = boxPixelHeight;
    int pictureTop = 0;
    if (m_vAlign != VAlign::Center) {
        pictureHeight = std::clamp(int(std::ceil(metrics.height)), 1, boxPixelHeight);
        pictureTop = m_vAlign == VAlign::Top ? 0 : boxPixelHeight - pictureHeight;
    }
    platform::Bitmap picture = fonts->render(m_fontName, size * density, 0xFF000000 | m_color,
        joinLines(lines), boxPixelWidth, pictureHeight, toTextAlign(m_hAlign));
    if (picture.isEmpty()) {
        clearPicture();
        return;
    }

    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if ((picture.getPixel32(x, y) >> 24) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right >= 0)
        m_textBounds = { left / density, (pictureTop + top) / density, (right + 1 - left) / density,
            (bottom + 1 - top) / density };

    // Same size and density: the pixels go into the texture already on the GPU.
    if (image && image->texture() && image->texture()->scale() == density
        && image->texture()->nativeWidth() == picture.width()
        && image->texture()->nativeHeight() == picture.height() && image->texture()->uploadBitmap(picture)) {
        image->setY(pictureTop / density);
        return;
    }
    clearPicture();
    auto texture = Texture::fromBitmap(picture, density);
    if (!texture) return;
    image = std::make_shared<Image>(texture);
    image->setTouchable(false);
    image->setY(pictureTop / density);
    addChild(image);
}

Rectangle TextField::getBounds(const DisplayObject* targetSpace) const
{
    Matrix matrix = getTransformationMatrix(targetSpace);
    const Point corners[4] = { { 0, 0 }, { m_boxWidth, 0 }, { 0, m_boxHeight }, { m_boxWidth, m_boxHeight } };
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Point& corner : corners) {
        Point point = matrix.transformPoint(corner);
        minX = std::min(minX, point.x), maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y), maxY = std::max(maxY, point.y);
    }
    return { minX, minY, maxX - minX, maxY - minY };
}

DisplayObject* TextField::hitTest(Point local, bool forTouch)
{
    if (!canBeHit(forTouch)) return nullptr;
    return Rectangle { 0, 0, m_boxWidth, m_boxHeight }.contains(local) ? this : nullptr;
}

void TextField::render(RenderSupport& support, double parentAlpha)
{
    // A field that grew on screen needs more pixels; one that shrank a lot wastes them.
    if (!requiresRedraw) {
        double density = pixelDensity();
        if (density > renderedDensity || density < renderedDensity / 2) requiresRedraw = true;
    }
    if (requiresRedraw) redraw();
    DisplayObjectContainer::render(support, parentAlpha);
}

}
