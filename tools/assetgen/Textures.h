#pragma once

#include "Canvas.h"

#include <functional>
#include <string>
#include <vector>

namespace assetgen {

/// One packaged texture: its name (the file stem the app asks for), its size in design units (its
/// pixel size at 1x; 2x has twice the pixels each way) and what draws it.
struct TextureSpec {
    std::string name;
    double width;
    double height;
    std::function<void(Canvas&)> draw;
};

/// Every texture the app asks for by name.
const std::vector<TextureSpec>& textureTable();
const TextureSpec* findTexture(std::string_view name);

/// Draws one texture at an asset scale (1 or 2).
Canvas drawTexture(const TextureSpec& recipe, int scale);

}
