#pragma once

#include "CairoHandles.h"

#include <cairo.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

/// A colour with straight alpha, each channel 0..1.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};
/// 0xRRGGBB with an alpha.
constexpr Rgba hex(uint32_t rgb, double alpha = 1)
{
    return { ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha };
}
/// Mixes two colours; t = 0 gives a, t = 1 gives b.
Rgba mix(Rgba a, Rgba b, double t);
Rgba withAlpha(Rgba colour, double alpha);

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    double centerX() const { return x + width / 2; }
    double centerY() const { return y + height / 2; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    /// The box shrunk by `by` on every side.
    Box inset(double by) const { return { x + by, y + by, width - 2 * by, height - 2 * by }; }
};

/// An ARGB drawing surface measured in design units: a design x design canvas at `scale` has
/// round(width * scale) x round(height * scale) pixels, and cr() draws in design units, so the same
/// drawer makes the 1x and the 2x picture.
class Canvas {
public:
    Canvas(double designWidth, double designHeight, double scale);

    cairo_t* cr() const { return context.get(); }
    cairo_surface_t* surface() const { return cairoSurface.get(); }
    double width() const { return canvasWidth; }
    double height() const { return canvasHeight; }
    double scale() const { return pixelScale; }
    Box bounds() const { return { 0, 0, canvasWidth, canvasHeight }; }
    int pixelWidth() const;
    int pixelHeight() const;

    /// Straight (not premultiplied) 0xAARRGGBB of a pixel; 0 outside the surface.
    uint32_t pixel(int x, int y) const;
    /// The surface as PNG bytes (same pixels, same bytes).
    std::vector<uint8_t> png() const;
    /// Writes the PNG, creating the folder; false with the reason on stderr when it cannot.
    bool writePng(const std::filesystem::path& file) const;

private:
    double canvasWidth;
    double canvasHeight;
    double pixelScale;
    CairoSurface cairoSurface;
    CairoContext context; // after the surface, so that it goes first
};

// Painting helpers on any cairo context.
void setColour(cairo_t* cr, Rgba colour);
void roundedRectPath(cairo_t* cr, Box box, double radius);
void fillRoundedRect(cairo_t* cr, Box box, double radius, Rgba colour);
/// A vertical gradient from `top` at box.y to `bottom` at box.bottom(), set as the source.
void setVerticalGradient(cairo_t* cr, Box box, Rgba top, Rgba bottom);
void circlePath(cairo_t* cr, double cx, double cy, double radius);
/// A five- or more-pointed star with its points on `outer` and its notches on `inner`.
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn = 0);

// Text, shaped with the font's kerning and ligatures.
enum class Face {
    Display, // the festive script for titles and labels
    Rounded, // rounded bold sans for body text and button captions
    RoundedLight,
    Sans, // the "Arial" metric sans
    SansBold,
    Humanist, // the app's "Ubuntu" stand-in
};
/// The font file behind a face (for copying into the install directory).
std::filesystem::path fontFile(Face face);
/// Loads every face once; false with the missing file named on stderr.
bool loadFonts();

struct TextStyle {
    Face face = Face::Display;
    double size = 24; // em size in design units
    Rgba colour = { 1, 1, 1, 1 };
    double outline = 0; // stroke width outside the glyphs, design units
    Rgba outlineColour = { 0, 0, 0, 1 };
    double shadow = 0; // drop shadow offset down and right, design units
    Rgba shadowColour = { 0, 0, 0, 0.3 };
    double lineHeight = 1.15; // in ems
};
enum class Align { Left, Center, Right };

/// The advance width of one line of text in design units.
double textWidth(std::string_view line, Face face, double size);
/// Draws text (lines split at '\n') so that its ink is centred vertically on `y` and, horizontally,
/// starts at, centres on or ends at `x` by `align`.
void drawText(cairo_t* cr, std::string_view text, double x, double y, const TextStyle& style,
    Align align = Align::Center);
/// Wraps the words to the box, shrinking the size (down to 40 %) until every line fits, and draws
/// the text with its ink centred in the box. Returns the size used.
double drawTextInBox(
    cairo_t* cr, std::string_view text, Box box, TextStyle style, Align align = Align::Center);

}
