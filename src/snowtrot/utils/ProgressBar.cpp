/*
 * Draws a progress bar by clipping one picture twice: the same texture is shown through two
 * images, each shifted so that its own half lies on the origin, and each holder's clip window lets
 * only part of that half through. Both windows meet at the fill point, so every change has to move
 * the two together.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <scene/Texture.h>
#include <snowtrot/app/BuiltinArt.h>

namespace snowtrot {

namespace {

    platform::Rectangle window(double left, double width)
    {
        // The height is 288 * 60 / 492, about 35.1, so the window runs from y -8.8 for about 16.6
        // units: one half of the picture, less a unit at the bottom that keeps the full bar from
        // showing under the empty one.
        const double height = ProgressBar::imageHeight();
        return { left, -height / 4, std::max(0.0, width), height / 2 - 1 };
    }

}

ProgressBar::ProgressBar(int artScale)
    : scale(artScale == 2 ? 2 : 1)
{
    // The picture holds the empty bar in its upper half and the full bar in its lower half.
    auto texture = scene::Texture::fromBitmap(BuiltinArt::candyBar(scale), scale);
    on = std::make_shared<scene::Image>(texture);
    off = std::make_shared<scene::Image>(texture);
    on->setPivot(texture->width() / 2, texture->height() * 3 / 4);
    off->setPivot(texture->width() / 2, texture->height() / 4);
    for (auto& image : { on, off }) {
        image->setWidth(barWidth);
        image->setHeight(imageHeight());
    }
    onHolder = std::make_shared<scene::Sprite>();
    offHolder = std::make_shared<scene::Sprite>();
    onHolder->addChild(on);
    offHolder->addChild(off);
    onHolder->setClipRect(window(-barWidth / 2, 0));
    offHolder->setClipRect(window(-barWidth / 2, barWidth));
    addChild(offHolder);
    addChild(onHolder);
}

void ProgressBar::ratio(double value)
{
    // At 0.5 the full bar shows from -144 to 0 and the empty bar from 0 to 144. Above 1 the empty
    // window's negative width is clamped to 0 in window().
    const double r = std::max(value, MIN_RATIO);
    onHolder->setClipRect(window(-barWidth / 2, barWidth * r));
    offHolder->setClipRect(window(barWidth * r - barWidth / 2, barWidth * (1 - r)));
}

}
