#pragma once

#include "Event.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scene {

using ListenerId = uint64_t;
using Listener = std::function<void(Event&)>;

/// Listeners by event type. A listener may add or remove listeners (itself included) while an event
/// is being dispatched: a removed listener is not called again, an added one first hears the next event.
class EventDispatcher {
public:
    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    virtual ~EventDispatcher() = default;

    ListenerId addEventListener(const std::string& type, Listener listener);
    void removeEventListener(const std::string& type, ListenerId id);
    /// Removes every listener of a type, or of every type when `type` is empty.
    void removeEventListeners(const std::string& type = {});
    bool hasEventListener(const std::string& type) const;

    /// Sends the event to this object's listeners and, when it bubbles, up the parent chain.
    void dispatchEvent(Event& event);
    void dispatchEventWith(const std::string& type, bool bubbles = false, std::any data = {});

protected:
    /// The next object up the chain for bubbling; display objects return their parent.
    virtual EventDispatcher* bubbleParent() const { return nullptr; }
    /// Calls this object's own listeners of the event's type; false when the event was stopped
    /// immediately.
    bool invokeListeners(Event& event);
    static void setTarget(Event& event, EventDispatcher* target) { event.m_target = target; }

private:
    struct Entry {
        ListenerId id;
        std::shared_ptr<Listener> listener;
    };
    std::map<std::string, std::vector<Entry>> m_listeners;
    ListenerId m_nextId = 0;
};

}
