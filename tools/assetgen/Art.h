#pragma once

#include "Canvas.h"

#include <cstdint>
#include <string_view>

namespace assetgen {

/// The one palette of the app's art: night blues, snow, pine greens, warm reds and gold.
namespace palette {
    constexpr Rgba night = hex(0x0E2A4F);
    constexpr Rgba deepBlue = hex(0x15406F);
    constexpr Rgba blue = hex(0x2272B8);
    constexpr Rgba sky = hex(0x4F9BD9);
    constexpr Rgba ice = hex(0xA9D6F5);
    constexpr Rgba frost = hex(0xDCEEFB);
    constexpr Rgba snow = hex(0xF7FBFF);
    constexpr Rgba pineDark = hex(0x134D29);
    constexpr Rgba pine = hex(0x1E6B3A);
    constexpr Rgba pineLight = hex(0x36A15A);
    constexpr Rgba redDark = hex(0x9E1B1B);
    constexpr Rgba red = hex(0xD62F2F);
    constexpr Rgba redLight = hex(0xF25C54);
    constexpr Rgba gold = hex(0xF2C14E);
    constexpr Rgba goldDark = hex(0xC98F1A);
    constexpr Rgba ink = hex(0x16324F);
    constexpr Rgba grey = hex(0x9AA7B4);
    constexpr Rgba greyDark = hex(0x5E6B78);
    constexpr Rgba skin = hex(0xF4C9A8);
    constexpr Rgba skinShade = hex(0xE0A985);
    constexpr Rgba cheek = hex(0xF08A8A);
    constexpr Rgba white = hex(0xFFFFFF);
}

/// A small deterministic random source, so that scattered snow is the same on every run.
class Random {
public:
    explicit Random(uint32_t seed)
        : state(seed * 2654435761u + 1)
    {
    }
    /// 0 <= value < 1.
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    }
    double between(double low, double high) { return low + (high - low) * next(); }

private:
    uint32_t state;
};

// Shapes.
void snowflake(cairo_t* cr, double cx, double cy, double radius, Rgba colour, double lineWidth);
void pineTree(cairo_t* cr, double cx, double baseY, double width, double height, Rgba colour, bool snowy);
void hollySprig(cairo_t* cr, double cx, double cy, double size, double turn = 0);
void snowCap(cairo_t* cr, Box box, double depth, uint32_t seed);
void giftBox(cairo_t* cr, Box box, Rgba paper, Rgba ribbon);
/// The head outline of every saved head: six quadratic curves in a 400 x 600 box.
void headOutlinePath(cairo_t* cr);

// Panels, buttons and labels.
enum class Tone { Red, Green, Blue, Gold, Dark, Grey, White };
/// A white, frost-edged panel with a snow cap: every box and modal panel.
void panel(Canvas& canvas, Rgba border = palette::ice, bool holly = true);
/// A glossy pill button filling the canvas, its caption in the display face.
void pillButton(Canvas& canvas, Tone tone, std::string_view caption, Face face = Face::Display);
/// A round glossy button filling the canvas; the icon is drawn by `icon` in a unit box (-1..1).
void roundButton(Canvas& canvas, Tone tone, void (*icon)(cairo_t*));
/// A photo-source tile: a rounded square with an icon above a caption.
void tileButton(Canvas& canvas, Tone tone, void (*icon)(cairo_t*), std::string_view caption);

/// A title on the scene: white display face with a dark outline and a soft shadow.
void sceneLabel(Canvas& canvas, std::string_view text, Rgba outline = palette::ink);
/// Text inside a white panel: coloured, no outline.
void panelLabel(Canvas& canvas, std::string_view text, Rgba colour, Face face = Face::Display,
    Align align = Align::Center);

// Icons in a unit box (-1..1), drawn in white unless said otherwise.
void iconCross(cairo_t* cr);
void iconQuestion(cairo_t* cr);
void iconArrowBack(cairo_t* cr);
void iconHome(cairo_t* cr);
void iconPlay(cairo_t* cr);
void iconPause(cairo_t* cr);
void iconEnvelope(cairo_t* cr);
void iconSpeech(cairo_t* cr);
void iconCamera(cairo_t* cr);
void iconPhotos(cairo_t* cr);
void iconElfHead(cairo_t* cr);
void iconSwitchCamera(cairo_t* cr);
void iconPlus(cairo_t* cr);
/// The app's own icon, for the desktop's menus: an elf's head on a snowy tile, any size.
void appIcon(Canvas& canvas);

Rgba toneColour(Tone tone);

}
