#pragma once

#include <memory>
#include <scene/DisplayObjectContainer.h>
#include <scene/Scheduler.h>

namespace snowtrot {

/// The base of every modal. Each modal has its own scheduler, attached to the global one only while
/// the modal is on screen, so that all its pending animations can be cancelled at once.
class Modal : public scene::Sprite {
public:
    Modal();

    /// The entrance, called by the modal layer after it attached the modal. Subclasses extend it
    /// (lay out, subscribe to touches, start their tweens) and call the base.
    virtual void animateIn();
    /// The exit: slides one screen width to the left and fades, then detaches itself.
    virtual void animateOut(double duration);
    void animateOut() { animateOut(animateOutDuration()); }
    /// The exit's default length: 0.4 s here, 0.5 s in every modal of the app.
    virtual double animateOutDuration() const { return 0.4; }

    scene::Scheduler& juggler() { return *scheduler; }
    const std::shared_ptr<scene::Scheduler>& ownScheduler() const { return scheduler; }

private:
    std::shared_ptr<scene::Scheduler> scheduler;
};

/// The app's modals share this exit length.
class AppModal : public Modal {
public:
    double animateOutDuration() const override { return 0.5; }
};

}
