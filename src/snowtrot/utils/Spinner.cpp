/*
 * Builds a busy indicator from two centred copies of one texture, each turned by its own endless
 * tween. The tweens belong to the spinner but advance only while the global scheduler holds them,
 * so spin() adds or removes both and keeps visibility and the spinning flag in step.
 */
#include "Spinner.h"

#include <climits>
#include <numbers>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <snowtrot/app/Root.h>

namespace snowtrot {

std::shared_ptr<Spinner> Spinner::create(bool startSpinning)
{
    auto spinner = std::make_shared<Spinner>();
    auto texture = Root::assets().getTexture("spinner");
    auto makeImage = [&] {
        auto image = std::make_shared<scene::Image>(texture);
        image->setPivot(texture->width() / 2, texture->height() / 2);
        return image;
    };
    spinner->cw = makeImage();
    spinner->ccw = makeImage();
    spinner->ccw->setAlpha(0.8);
    spinner->addChild(spinner->cw);
    spinner->addChild(spinner->ccw);

    spinner->cwTween = std::make_shared<scene::Tween>(spinner->cw, 0.8, scene::Transition::Linear);
    // Linear motion over a whole turn makes each repeat join the last without a jerk. The other
    // copy turns the opposite way and takes 1.5 times as long.
    spinner->cwTween->animate(scene::TweenProperty::Rotation, 2 * std::numbers::pi).setRepeatCount(INT_MAX);
    spinner->ccwTween = std::make_shared<scene::Tween>(spinner->ccw, 1.2, scene::Transition::Linear);
    spinner->ccwTween->animate(scene::TweenProperty::Rotation, -2 * std::numbers::pi).setRepeatCount(INT_MAX);
    // This must come after both tweens exist, because spin() hands them to the scheduler.
    spinner->spin(startSpinning);
    return spinner;
}

void Spinner::spin(bool on)
{
    auto& scheduler = scene::globalScheduler();
    if (on) {
        scheduler.add(cwTween);
        scheduler.add(ccwTween);
    } else {
        // The members still own the tweens after removal, so a later spin(true) can add the same
        // ones again.
        scheduler.remove(cwTween.get());
        scheduler.remove(ccwTween.get());
    }
    cw->setVisible(on);
    ccw->setVisible(on);
    spinning = on;
}

}
