#include "Modal.h"

#include <scene/Renderer.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>

namespace snowtrot {

Modal::Modal()
    : scheduler(std::make_shared<scene::Scheduler>())
{
}

void Modal::animateIn()
{
    scheduler->purge(); // an exit still under way included
    scene::globalScheduler().add(scheduler);
    touchConnection = connectScoped(scene::Event::TOUCH, [this](scene::Event& event) {
        if (auto* touches = dynamic_cast<scene::TouchEvent*>(&event)) onTouch(*touches);
    });
    scheduler->tween(sharedFromThis(), 0.4, scene::Transition::EaseOut)
        ->animate(scene::TweenProperty::X, 0)
        .fadeTo(1);
}

void Modal::animateOut(double duration)
{
    touchConnection.disconnect();
    // A modal already away has nothing to slide; a tween here would wait on a detached scheduler
    // until the next opening.
    if (!parent()) return;
    std::weak_ptr<scene::DisplayObject> weakSelf = sharedFromThis();
    std::weak_ptr<scene::Scheduler> weakScheduler = scheduler;
    scheduler->tween(sharedFromThis(), duration, scene::Transition::EaseIn)
        ->animate(scene::TweenProperty::X, -AppConstants::screenWidth())
        .fadeTo(0)
        .setOnComplete([weakSelf, weakScheduler] {
            // The object stays alive for its next opening.
            if (auto self = weakSelf.lock()) self->removeFromParent();
            if (auto own = weakScheduler.lock()) scene::globalScheduler().remove(own.get());
        });
}

}
