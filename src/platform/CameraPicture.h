#pragma once

#include "Bitmap.h"

namespace platform {

/// Stretches a camera picture over the whole of `target`, replacing its pixels, with bilinear
/// filtering that holds the edge pixels (so the rim is as bright as the middle).
void stretchPicture(const Bitmap& source, Bitmap& target);

}
