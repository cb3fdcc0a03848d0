/*
 * Sizes the frame picture so that its central part covers the chosen area, and animates from one
 * size to the next. Each fill works out a target size for the whole picture and passes it to one
 * shared tween routine.
 */
#include "Foreground.h"

#include <algorithm>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>

namespace snowtrot {

Foreground::Foreground(std::shared_ptr<scene::Texture> texture)
    : Image(std::move(texture))
{
    // With the pivot at the texture's centre and the position at the screen's, a change of size
    // leaves the frame centred.
    setPivot(this->texture()->width() / 2, this->texture()->height() / 2);
    setTouchable(false);
    setPosition(AppConstants::screenWidth() / 2, AppConstants::screenHeight() / 2);
    // Larger than the full-screen fill, so that the first fill settles the frame inwards.
    auto full = fullScreenSize();
    setWidth(full.x + 60);
    setHeight(full.y + 60);
}

platform::Point Foreground::fullScreenSize()
{
    // Scales the whole canvas by what its central part needs: for a screen 480 wide, 1400 * 480 /
    // 1026 is about 655.
    return { FG_WIDTH * AppConstants::screenWidth() / FG_SAFE_WIDTH,
        FG_HEIGHT * AppConstants::screenHeight() / FG_SAFE_HEIGHT };
}

platform::Point Foreground::safeScreenSize()
{
    return { FG_WIDTH * AppConstants::SAFE_WIDTH / FG_SAFE_WIDTH,
        FG_HEIGHT * AppConstants::SAFE_HEIGHT / FG_SAFE_HEIGHT };
}

platform::Point Foreground::videoScreenSize()
{
    // The smaller ratio keeps the whole video picture on screen: at 480 x 320 it is min(0.845, 1)
    // = 0.845.
    const double k
        = std::min(AppConstants::screenWidth() / VIDEO_WIDTH, AppConstants::screenHeight() / VIDEO_HEIGHT);
    return { FG_WIDTH * VIDEO_WIDTH / FG_SAFE_WIDTH * k, FG_HEIGHT * VIDEO_HEIGHT / FG_SAFE_HEIGHT * k };
}

void Foreground::filFullScreen() { fillTo(fullScreenSize()); }

void Foreground::filSafeScreen() { fillTo(safeScreenSize()); }

void Foreground::filVideoScreen() { fillTo(videoScreenSize()); }

void Foreground::fillTo(platform::Point size)
{
    auto& scheduler = scene::globalScheduler();
    // A new mode takes over from one still running and ends on its own target.
    scheduler.removeTweens(this);
    scheduler.tween(sharedFromThis(), FILL_DURATION, scene::Transition::EaseInOut)
        ->animate(scene::TweenProperty::Width, size.x)
        .animate(scene::TweenProperty::Height, size.y);
}

}
