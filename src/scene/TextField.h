#pragma once

#include "DisplayObjectContainer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Fonts;
}

namespace scene {

class Image;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

/// Text in a box of fixed size, drawn with a font registered by name. With `autoScale` the font
/// shrinks until the text fits the box. Words wrap onto new lines at the box's width. The text is
/// rasterised at the screen's pixel density: the renderer's content scale times the field's own
/// scale on the stage, so a field inside a scaled layer stays sharp.
class TextField : public DisplayObjectContainer {
public:
    TextField(double width, double height, std::string text, std::string fontName = "Arial",
        double fontSize = 12, uint32_t color = 0x000000);

    const std::string& text() const { return content; }
    void setText(std::string text);
    const std::string& fontName() const { return face; }
    void setFontName(std::string fontName);
    double fontSize() const { return pointSize; }
    void setFontSize(double size);
    uint32_t color() const { return textColour; }
    void setColor(uint32_t rgb);
    HAlign hAlign() const { return horizontalAlign; }
    void setHAlign(HAlign align);
    VAlign vAlign() const { return verticalAlign; }
    void setVAlign(VAlign align);
    bool autoScale() const { return scalesToFit; }
    void setAutoScale(bool autoScale);
    /// The box size in design units.
    double boxWidth() const { return widthOfBox; }
    double boxHeight() const { return heightOfBox; }
    void setBoxSize(double width, double height);
    /// The size actually used after shrinking to fit.
    double effectiveFontSize();
    /// Where the text's ink lies inside the box, in the field's coordinates.
    Rectangle textBounds();

    Rectangle getBounds(const DisplayObject* targetSpace) const override;
    DisplayObject* hitTest(Point local, bool forTouch = false) override;
    void render(RenderSupport& support, double parentAlpha) override;

private:
    void redraw();
    /// Device pixels per design unit for the field where it stands now.
    double pixelDensity() const;
    /// The text broken into lines that fit `widthPixels` at a pixel size.
    std::vector<std::string> wrap(platform::Fonts& fonts, double pixelSize, double widthPixels) const;
    void markForRedraw()
    {
        requiresRedraw = true;
        markSceneChanged();
    }

    double widthOfBox;
    double heightOfBox;
    std::string content;
    std::string face;
    double pointSize;
    uint32_t textColour;
    HAlign horizontalAlign = HAlign::Center;
    VAlign verticalAlign = VAlign::Center;
    bool scalesToFit = false;
    bool requiresRedraw = true;
    double fittedFontSize = 0;
    Rectangle measuredBounds;
    double renderedDensity = 0;
    std::shared_ptr<Image> image; // owns the texture it shows; replaced or updated on redraw
};

}
