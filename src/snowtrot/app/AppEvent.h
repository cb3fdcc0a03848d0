#pragma once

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

}
