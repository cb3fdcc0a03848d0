#pragma once

#include "Bitmap.h"

#include <string>

namespace platform {

enum class TextAlign { Left, Center, Right };

struct TextMetrics {
    double width = 0; // pixels of the widest line
    double height = 0; // pixels of all lines
};

/// Fonts by registered name and text rasterised into bitmaps.
class Fonts {
public:
    virtual ~Fonts() = default;
    /// Registers a TTF file under a name ("Ubuntu", "Arial"...); false when it cannot be opened.
    virtual bool registerFont(const std::string& name, const std::string& path) = 0;
    virtual bool hasFont(const std::string& name) const = 0;
    /// Measures text (lines separated by '\n') at a pixel size.
    virtual TextMetrics measure(const std::string& font, double pixelSize, const std::string& text) const = 0;
    /// Draws text into a transparent bitmap of width x height pixels in `argb`, aligned horizontally
    /// and centred vertically; an unknown font falls back to a default face.
    virtual Bitmap render(const std::string& font, double pixelSize, uint32_t argb, const std::string& text,
        int width, int height, TextAlign align)
        = 0;
};

}
