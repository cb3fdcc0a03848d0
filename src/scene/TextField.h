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

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& fontName() const { return m_fontName; }
    void setFontName(std::string fontName);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    uint32_t color() const { return m_color; }
    void setColor(uint32_t rgb);
    HAlign hAlign() const { return m_hAlign; }
    void setHAlign(HAlign align);
    VAlign vAlign() const { return m_vAlign; }
    void setVAlign(VAlign align);
    bool autoScale() const { return m_autoScale; }
    void setAutoScale(bool autoScale);
    /// The box size in design units.
    double boxWidth() const { return m_boxWidth; }
    double boxHeight() const { return m_boxHeight; }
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

    double m_boxWidth;
    double m_boxHeight;
    std::string m_text;
    std::string m_fontName;
    double m_fontSize;
    uint32_t m_color;
    HAlign m_hAlign = HAlign::Center;
    VAlign m_vAlign = VAlign::Center;
    bool m_autoScale = false;
    bool requiresRedraw = true;
    double m_effectiveFontSize = 0;
    Rectangle m_textBounds;
    double renderedDensity = 0;
    std::shared_ptr<Image> image; // owns the texture it shows; replaced or updated on redraw
};

}
