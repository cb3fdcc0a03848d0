#include "EventDispatcher.h"

#include <algorithm>

namespace scene {

Event::Event(std::string type, bool bubbles, std::any data)
    : m_type(std::move(type))
    , m_bubbles(bubbles)
    , m_data(std::move(data))
{
}

ListenerId EventDispatcher::addEventListener(const std::string& type, Listener listener)
{
    const ListenerId id = ++nextId;
    m_listeners[type].push_back({ id, std::make_shared<Listener>(std::move(listener)) });
    return id;
}

void EventDispatcher::removeEventListener(const std::string& type, ListenerId id)
{
    auto found = m_listeners.find(type);
    if (found == m_listeners.end()) return;
    std::erase_if(found->second, [id](const Entry& entry) { return entry.id == id; });
    if (found->second.empty()) m_listeners.erase(found);
}

ScopedConnection EventDispatcher::connectScoped(const std::string& type, Listener listener)
{
    const ListenerId id = addEventListener(type, std::move(listener));
    return ScopedConnection(m_alive.watch(), [this, type, id] { removeEventListener(type, id); });
}

void EventDispatcher::removeEventListeners(const std::string& type)
{
    if (type.empty())
        m_listeners.clear();
    else
        m_listeners.erase(type);
}

bool EventDispatcher::hasEventListener(const std::string& type) const
{
    auto found = m_listeners.find(type);
    return found != m_listeners.end() && !found->second.empty();
}

bool EventDispatcher::isListening(const std::string& type, ListenerId id) const
{
    auto found = m_listeners.find(type);
    if (found == m_listeners.end()) return false;
    return std::ranges::any_of(found->second, [id](const Entry& entry) { return entry.id == id; });
}

bool EventDispatcher::invokeListeners(Event& event)
{
    auto found = m_listeners.find(event.type());
    if (found == m_listeners.end()) return true;
    event.m_currentTarget = this;
    // Listeners may add and remove listeners (or drop this object) while we walk: go through a
    // copy, skip the ones removed meanwhile, and stop when this object is gone.
    const std::vector<Entry> snapshot = found->second;
    const auto alive = m_alive.watch();
    for (const Entry& entry : snapshot) {
        if (alive.expired()) return false;
        if (!isListening(event.type(), entry.id)) continue;
        (*entry.listener)(event);
        if (event.stopsImmediatePropagation()) return false;
    }
    return true;
}

void EventDispatcher::dispatchEvent(Event& event)
{
    EventDispatcher* const previousTarget = event.m_target;
    EventDispatcher* const previousCurrentTarget = event.m_currentTarget;
    event.m_target = this;

    if (!event.bubbles()) {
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
            if (event.stopsPropagation()) break;
        }
    }

    // An event passed on from inside a listener gets its first target back for the rest of its way.
    if (previousTarget) {
        event.m_target = previousTarget;
        event.m_currentTarget = previousCurrentTarget;
    }
}

void EventDispatcher::dispatchEventWith(const std::string& type, bool bubbles, std::any data)
{
    Event event(type, bubbles, std::move(data));
    dispatchEvent(event);
}

void EventDispatcher::deliverAlone(Event& event, EventDispatcher* target)
{
    clearStops(event);
    event.m_target = target;
    invokeListeners(event);
}

}
