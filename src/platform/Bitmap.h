#pragma once

#include "Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

enum class BlendMode {
    Normal, // source over destination
    Erase, // destination alpha reduced by source alpha; colour untouched
    Layer, // composited like Normal; kept for callers that group drawing
};

/// A vector shape built from drawing commands, in the coordinates of the bitmap it is drawn into.
class Shape {
public:
    void beginFill(uint32_t rgb, double alpha = 1.0);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY); // quadratic
    void drawRect(double x, double y, double width, double height);
    void endFill();
    void clear();

    struct Command {
        enum class Kind { BeginFill, MoveTo, LineTo, CurveTo, EndFill } kind;
        double x = 0, y = 0, controlX = 0, controlY = 0;
        uint32_t rgb = 0;
        double alpha = 1;
    };
    const std::vector<Command>& commands() const { return shapeCommands; }
    /// The exact bounds of the lines and curves drawn (a curve's bulge included, a lone move not),
    /// in the shape's own coordinates; empty when nothing is drawn.
    Rectangle bounds() const;

private:
    std::vector<Command> shapeCommands;
};

/// A CPU image of straight (not premultiplied) ARGB pixels. Pixel words are 0xAARRGGBB.
/// Drawing goes through cairo; conversion to and from premultiplied happens at that boundary and
/// loses nothing at alpha 255.
class Bitmap {
public:
    Bitmap() = default;
    /// A width x height image filled with `fill` (transparent black by default).
    /// Sizes at or below zero give an empty bitmap.
    Bitmap(int width, int height, uint32_t fill = 0x00000000);
    /// Wraps straight ARGB words (row-major, width*height of them).
    static Bitmap fromPixels(int width, int height, std::vector<uint32_t> pixels);

    Bitmap(const Bitmap&) = default;
    Bitmap& operator=(const Bitmap&) = default;
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;

    int width() const { return widthInPixels; }
    int height() const { return heightInPixels; }
    bool isEmpty() const { return widthInPixels <= 0 || heightInPixels <= 0; }
    Rectangle rect() const { return { 0, 0, double(widthInPixels), double(heightInPixels) }; }

    /// Out-of-range reads give 0; out-of-range writes are ignored.
    uint32_t getPixel32(int x, int y) const;
    void setPixel32(int x, int y, uint32_t argb);

    const std::vector<uint32_t>& pixels() const { return pixelData; }
    std::vector<uint32_t>& pixels() { return pixelData; }

    /// Every pixel in the rectangle (clipped to the bitmap) becomes `argb`, alpha included.
    void fillRect(const Rectangle& area, uint32_t argb);
    /// Copies a rectangle of `source` to `destination` in this bitmap, replacing pixels (no blending).
    void copyPixels(const Bitmap& source, const Rectangle& sourceRect, Point destination);
    /// Draws `source` through `matrix` (source pixels to this bitmap's pixels) with the blend mode;
    /// `clip`, when non-empty, limits the drawn area in this bitmap's pixels.
    void draw(const Bitmap& source, const Matrix& matrix = {}, bool smoothing = false,
        BlendMode blendMode = BlendMode::Normal, const Rectangle& clip = {});
    /// Fills the shape into this bitmap with its own fill colours, through `matrix`.
    void draw(const Shape& shape, const Matrix& matrix = {}, BlendMode blendMode = BlendMode::Normal);
    /// Keeps only what lies inside the shape: every pixel's alpha is multiplied by the shape's coverage.
    void mask(const Shape& shape, const Matrix& matrix = {});

    /// A copy of a rectangle of this bitmap (the part of it that lies inside the bitmap).
    Bitmap crop(const Rectangle& area) const;
    Bitmap clone() const { return *this; }
    /// Releases the pixels; the bitmap becomes empty.
    void dispose();

    /// A new width x height bitmap, transparent but for `source` drawn into it through `matrix`:
    /// the very pixels of Bitmap(width, height) followed by draw(source, matrix, smoothing), made
    /// without the separate drawing layer that blending over other pixels needs.
    static Bitmap drawnFrom(
        int width, int height, const Bitmap& source, const Matrix& matrix, bool smoothing);

private:
    int widthInPixels = 0;
    int heightInPixels = 0;
    std::vector<uint32_t> pixelData;
};

}
