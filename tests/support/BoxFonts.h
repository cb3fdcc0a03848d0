/*
 * Stands in for real fonts with text whose size follows from simple arithmetic. `render` places
 * one filled box of the size that `measure` gives, so layout and drawing agree.
 */
#pragma once

#include <algorithm>
#include <platform/Fonts.h>
#include <string>

namespace support {

/// Fonts whose glyphs are solid boxes 10 pixels wide and one pixel size high, so tests can tell
/// where text was drawn by its colour.
class BoxFonts : public platform::Fonts {
public:
    static constexpr int GLYPH_WIDTH = 10;

    bool registerFont(const std::string&, const std::string&) override { return true; }
    bool hasFont(const std::string&) const override { return true; }

    // Width follows the longest line and height the number of lines: "ab\ncde" at size 20 is 30
    // wide and 40 high. UTF-8 continuation bytes are skipped, so an accented letter counts as one
    // glyph. Empty text is one line high and 0 wide.
    platform::TextMetrics measure(
        const std::string&, double pixelSize, const std::string& text) const override
    {
        int lines = 1, longest = 0, current = 0;
        for (unsigned char c : text) {
            if (c == '\n') {
                ++lines;
                current = 0;
                continue;
            }
            if ((c & 0xC0) != 0x80) longest = std::max(longest, ++current);
        }
        return { double(longest * GLYPH_WIDTH), pixelSize * lines };
    }

    // Alignment moves the box only sideways; it is always centred vertically. Two glyphs centred
    // in a width of 100 start at (100 - 20) / 2 = 40.
    platform::Bitmap render(const std::string& font, double pixelSize, uint32_t argb, const std::string& text,
        int width, int height, platform::TextAlign align) override
    {
        ++renders;
        platform::Bitmap picture(width, height);
        auto metrics = measure(font, pixelSize, text);
        double left = align == platform::TextAlign::Left ? 0
            : align == platform::TextAlign::Center       ? (width - metrics.width) / 2
                                                         : width - metrics.width;
        picture.fillRect({ left, (height - metrics.height) / 2, metrics.width, metrics.height }, argb);
        return picture;
    }

    int renders = 0;
};

}
