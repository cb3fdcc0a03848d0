#pragma once

#include "Canvas.h"

namespace assetgen {

/// Full-frame art is drawn on a 1400 x 1000 art-pixel canvas whose central 1026 x 682 part is
/// what a screen shows; the drawers scale that canvas to whatever design size they are given.
constexpr double ART_WIDTH = 1400;
constexpr double ART_HEIGHT = 1000;
constexpr Box ART_SAFE { (1400 - 1026) / 2.0, (1000 - 682) / 2.0, 1026, 682 };

/// The snowy night behind every screen.
void drawBackground(Canvas& canvas);
/// The garland frame around the screens: opaque margins, a clear centre.
void drawForeground(Canvas& canvas);
/// The launch picture: the background with the app's title.
void drawLaunchPicture(Canvas& canvas);
/// The candy-bar progress art: the empty bar in the upper half, the full one in the lower half.
void drawCandyBarAtlas(Canvas& canvas);

}
