#pragma once

#include <any>
#include <scene/DisplayObjectContainer.h>

namespace scene {
class TouchEvent;
}

namespace snowtrot {

/// A full screen. The navigation controller shows one at a time and calls these in turn; each
/// does nothing here. Screens are built once and keep their state between showings.
class Screen : public scene::Sprite {
public:
    /// Right after the screen is attached.
    virtual void addListeners() { }
    /// When the screen is taken down, after `animateOut`.
    virtual void removeListeners() { }
    /// After `addListeners`; again when a saved head is deleted.
    virtual void animateIn() { }
    /// The first step of taking the screen down; the screen is detached in the same step, so
    /// screens use it to stop their work.
    virtual void animateOut() { }
    /// Before attaching, when the screen is shown with a parameter.
    virtual void updateScreen(const std::any& parameter) { (void)parameter; }
    /// When the main view is asked to refresh, and after auto-casting.
    virtual void refreshViewState() { }

    /// The touch hook, started by the navigation controller right after `addListeners` and
    /// stopped right before `removeListeners`. It hears every touch on the stage, so a tap on
    /// empty space (where the background or nothing lies) still reaches the screen.
    void startTouches();
    void stopTouches();

protected:
    /// Touches heard while the screen is shown.
    virtual void onTouch(scene::TouchEvent& touches) { (void)touches; }

private:
    scene::ScopedConnection touchConnection;
};

}
