#pragma once

#include "Canvas.h"

#include <array>

namespace assetgen {

/// Where a saved head sits on each of the five elf slots, in the slot's own units: the hat
/// picture's corner, the head's top-left corner and turn (radians, about that corner) and the line
/// above which the head is clipped away under the hat.
struct ElfSlot {
    double hatX, hatY;
    double headX, headY, rotation;
    double clipTop;
};
const std::array<ElfSlot, 5>& elfSlots();

/// A 400 x 600 head shows 77 x 115.5 units on a slot.
constexpr double SLOT_HEAD_SCALE = 0.1925;
constexpr double ELF_BODY_HEIGHT = 232;
constexpr double ELF_HAT_HEIGHT = 64;

/// The design size of body and hat of elf `index` (0-4): the body is as wide as twice the head's
/// centre, so the slot's pivot (half the body's width) stands under the face.
double elfBodyWidth(int index);
double elfHatWidth(int index);

void drawElfBody(Canvas& canvas, int index);
void drawElfHat(Canvas& canvas, int index);
/// The placeholder face, filling the head outline.
void drawHappyFace(Canvas& canvas);
void drawHeadButtonBack(Canvas& canvas);
void drawHeadButtonFront(Canvas& canvas);
/// The positioning screen's frame and the hat laid over the top of its head hole.
void drawWhiteFrame(Canvas& canvas);
void drawWhiteFrameHat(Canvas& canvas);

/// A hat whose brim covers a head at a line across it. `centre` is the head's centre on that line,
/// `halfWidth` the head's half width there, `turn` the head's tilt; the tip leans by `lean` units.
struct HatStyle {
    Rgba cloth;
    Rgba clothDark;
    bool stripes = false;
};
void drawHat(cairo_t* cr, double centreX, double brimY, double halfWidth, double turn, double tipY,
    double lean, const HatStyle& style);
/// The half width of the head outline (400 x 600 pixels) at a height `y` pixels below its top.
double headHalfWidthAt(double y);

}
