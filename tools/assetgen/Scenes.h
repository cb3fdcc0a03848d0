#pragma once

#include "Canvas.h"

#include <array>
#include <string_view>

namespace assetgen {

/// A make-more carousel box: its scene's name and where the box shows a saved head (the head's
/// centre, in box units from the box's centre; scale of a 400 x 600 head; turn in degrees).
struct CarouselRow {
    std::string_view key; // "frost-run" ...
    std::string_view title;
    double headX, headY, headScale, headTurn;
};
const std::array<CarouselRow, 4>& carouselRows();

constexpr double CAROUSEL_BOX_WIDTH = 146;
constexpr double CAROUSEL_BOX_HEIGHT = 110;

/// The scene laid over the head in box `row`, with a face hole where the head shows.
void drawCarouselScene(Canvas& canvas, int row);

}
