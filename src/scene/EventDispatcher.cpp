/*
 * Stores listeners by event type and runs them for events sent to one object or up a chain of
 * parents. Both dispatchEvent and deliverAlone end in invokeListeners, which walks a copy of the
 * list and checks before each call that the object and the listener are still there. The event
 * itself carries the target and the stop flags from one object to the next.
 */
#include "EventDispatcher.h"

#include <algorithm>

namespace scene {

Event::Event(std::string type, bool bubbles, std::any data)
    : eventType(std::move(type))
    , bubbling(bubbles)
    , payload(std::move(data))
{
}

ListenerId EventDispatcher::addEventListener(const std::string& type, Listener listener)
{
    const ListenerId id = ++nextId;
    // The function sits behind a shared_ptr, so a listener that removes itself while running stays
    // alive through the copy in invokeListeners.
    listeners[type].push_back({ id, std::make_shared<Listener>(std::move(listener)) });
    return id;
}

void EventDispatcher::removeEventListener(const std::string& type, ListenerId id)
{
    auto found = listeners.find(type);
    if (found == listeners.end()) return;
    std::erase_if(found->second, [id](const Entry& entry) { return entry.id == id; });
    if (found->second.empty()) listeners.erase(found);
}

ScopedConnection EventDispatcher::connectScoped(const std::string& type, Listener listener)
{
    const ListenerId id = addEventListener(type, std::move(listener));
    // The callback holds a bare `this`, so the connection is also given a watch on this object's
    // life.
    return ScopedConnection(lifeToken.watch(), [this, type, id] { removeEventListener(type, id); });
}

void EventDispatcher::removeEventListeners(const std::string& type)
{
    if (type.empty())
        listeners.clear();
    else
        listeners.erase(type);
}

bool EventDispatcher::hasEventListener(const std::string& type) const
{
    auto found = listeners.find(type);
    return found != listeners.end() && !found->second.empty();
}

bool EventDispatcher::isListening(const std::string& type, ListenerId id) const
{
    auto found = listeners.find(type);
    if (found == listeners.end()) return false;
    return std::ranges::any_of(found->second, [id](const Entry& entry) { return entry.id == id; });
}

bool EventDispatcher::invokeListeners(Event& event)
{
    auto found = listeners.find(event.type());
    if (found == listeners.end()) return true;
    event.currentDispatcher = this;
    // Listeners may add and remove listeners (or drop this object) while we walk: go through a
    // copy, skip the ones removed meanwhile, and stop when this object is gone.
    const std::vector<Entry> snapshot = found->second;
    const auto alive = lifeToken.watch();
    for (const Entry& entry : snapshot) {
        // Comes before isListening, which reads members that are gone if the previous listener
        // destroyed this object.
        if (alive.expired()) return false;
        if (!isListening(event.type(), entry.id)) continue;
        (*entry.listener)(event);
        if (event.stopsImmediatePropagation()) return false;
    }
    return true;
}

void EventDispatcher::dispatchEvent(Event& event)
{
    EventDispatcher* const previousTarget = event.targetDispatcher;
    EventDispatcher* const previousCurrentTarget = event.currentDispatcher;
    event.targetDispatcher = this;

    if (!event.bubbles()) {
        // Held for the whole call: where retainForDispatch returns an owner, the object cannot die
        // under its own listeners.
        const ChainLink self = link();
        invokeListeners(event);
    } else {
        // The way up is fixed before any listener runs, so listeners may move objects freely.
        std::vector<ChainLink> chain;
        for (const EventDispatcher* object = this; object; object = object->bubbleParent())
            chain.push_back(object->link());
        for (const ChainLink& element : chain) {
            if (element.alive.expired()) continue;
            element.dispatcher->invokeListeners(event);
            // Tested only after the object's own listeners have run, so stopPropagation on a child
            // still lets its other listeners hear the event but keeps it from the parent.
            if (event.stopsPropagation()) break;
        }
    }

    // An event passed on from inside a listener gets its first target back for the rest of its way.
    if (previousTarget) {
        event.targetDispatcher = previousTarget;
        event.currentDispatcher = previousCurrentTarget;
    }
}

void EventDispatcher::dispatchEventWith(const std::string& type, bool bubbles, std::any data)
{
    Event event(type, bubbles, std::move(data));
    // The event lives on this stack frame, so a listener must not keep a pointer to it.
    dispatchEvent(event);
}

void EventDispatcher::deliverAlone(Event& event, EventDispatcher* target)
{
    // A broadcast passes one event to many receivers; without the reset, a stop by one would cut
    // short the listeners of the next.
    clearStops(event);
    event.targetDispatcher = target;
    invokeListeners(event);
}

}
