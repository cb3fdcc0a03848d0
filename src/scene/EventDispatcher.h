#pragma once

#include "Event.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <platform/LifeToken.h>
#include <string>
#include <vector>

namespace scene {

using ListenerId = uint64_t;
using Listener = std::function<void(Event&)>;
using platform::ScopedConnection;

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
    /// Listens for as long as the returned connection lives (or this object does).
    [[nodiscard]] ScopedConnection connectScoped(const std::string& type, Listener listener);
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
    static void setTarget(Event& event, EventDispatcher* target) { event.targetDispatcher = target; }
    /// Keeps the object alive while an event it takes part in is being dispatched; display objects
    /// return their owning pointer, plain dispatchers nothing.
    virtual std::shared_ptr<const void> retainForDispatch() const { return nullptr; }

private:
    friend class DisplayObjectContainer;
    friend class TouchProcessor;

    struct Entry {
        ListenerId id;
        std::shared_ptr<Listener> listener;
    };
    /// One object on an event's way, held so that listeners may drop it from the tree meanwhile.
    struct ChainLink {
        EventDispatcher* dispatcher;
        platform::LifeToken::Watch alive;
        std::shared_ptr<const void> retained;
    };
    ChainLink link() const
    {
        return { const_cast<EventDispatcher*>(this), lifeToken.watch(), retainForDispatch() };
    }
    bool isListening(const std::string& type, ListenerId id) const;
    /// Delivers to this object's own listeners as a fresh delivery (stop flags cleared), as a
    /// broadcast or one finger's touch target needs.
    void deliverAlone(Event& event, EventDispatcher* target);
    static void clearStops(Event& event) { event.propagationStopped = event.immediateStop = false; }

    std::map<std::string, std::vector<Entry>> listeners;
    ListenerId nextId = 0;
    // Expires with the object, so a dispatch in progress notices that a listener destroyed it.
    platform::LifeToken lifeToken;
};

}
