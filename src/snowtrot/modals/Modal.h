#pragma once

#include <memory>
#include <scene/DisplayObjectContainer.h>
#include <scene/Scheduler.h>

namespace scene {
class TouchEvent;
}

namespace snowtrot {

/// The base of every modal. Each modal has its own scheduler, attached to the global one only while
/// the modal is on screen, so that all its pending animations can be cancelled at once.
class Modal : public scene::Sprite {
public:
    Modal();

    /// The entrance, called by the modal layer after it attached the modal. Subclasses extend it
    /// (lay out, start their tweens) and call the base, which starts the touch hook.
    virtual void animateIn();
    /// The exit: stops the touch hook, slides one screen width to the left and fades, then
    /// detaches itself.
    virtual void animateOut(double duration);
    void animateOut() { animateOut(animateOutDuration()); }
    /// The exit's default length: 0.4 s here, 0.5 s in every modal of the app.
    virtual double animateOutDuration() const { return 0.4; }

    /// The modal's own scheduler: its tweens and delayed calls, all cancelled when it leaves.
    scene::Scheduler& juggler() { return *scheduler; }

protected:
    /// Touches on the modal, heard from `animateIn` to `animateOut` only.
    virtual void onTouch(scene::TouchEvent& touches) { (void)touches; }

private:
    std::shared_ptr<scene::Scheduler> scheduler;
    scene::ScopedConnection touchConnection;
};

/// The app's modals share this exit length.
class AppModal : public Modal {
public:
    double animateOutDuration() const override { return 0.5; }
};

}
