#pragma once

#include <scene/DisplayObject.h>
#include <scene/Event.h>

namespace snowtrot {

/// A bubbling app event with at most one payload; it reaches the navigation controller because
/// every screen and modal is attached under it.
class AppEvent : public scene::Event {
public:
    explicit AppEvent(std::string type, std::any data = {})
        : Event(std::move(type), true, std::move(data))
    {
    }
};

/// Sends an app event up from `from`, which must be attached under the navigation controller.
inline void sendAppEvent(scene::DisplayObject& from, std::string type, std::any data = {})
{
    AppEvent event(std::move(type), std::move(data));
    from.dispatchEvent(event);
}

}
