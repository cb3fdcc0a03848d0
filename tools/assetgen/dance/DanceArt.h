#pragma once

#include "DanceModel.h"

#include <cairo.h>
#include <cstdint>

namespace assetgen::dance {

/// The video draws the same shapes twice: once in colour, once as the matte (white = opaque, the
/// face holes black). Pictures with their own alpha draw in colour and clear the face holes.
enum class Pass { Colour, Matte, Cutout };

/// Adds the head outline (400 x 600 head pixels) to the current path, scaled about (200, 330) so
/// that 1 is the outline itself, below 1 an outline inside it.
void appendHeadOutline(cairo_t* cr, double scale);

/// Draws one elf: body, head with its face hole (when the face is in view), ears and hat.
void drawElf(cairo_t* cr, const ElfPose& pose, Pass pass);

/// The winter scene behind the dancers, in picture units (568 x 320).
void drawBackdrop(cairo_t* cr);

/// Snow falling at the frame's time, in picture units.
void drawSnowfall(cairo_t* cr, int frame);

/// Draws the colour picture and the strip (rows 0 to 329 in picture units) of one frame.
void drawColourFrame(cairo_t* cr, int frame, const std::vector<ElfPose>& poses, cairo_pattern_t* backdrop);

/// Draws the matte of one frame over the same 568 x 330 units.
void drawMatteFrame(cairo_t* cr, const std::vector<ElfPose>& poses);

/// The 12 cells of the frame number, most significant bit first, white for 1, on a black strip.
void drawBarCode(cairo_t* cr, int number);

}
