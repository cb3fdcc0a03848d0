#pragma once

#include <any>
#include <string>

namespace scene {

class EventDispatcher;

/// An event with a type string, an optional payload and a bubbling flag. Dispatch fills in the
/// target (where it was dispatched) and the current target (whose listener is running).
class Event {
public:
    static constexpr const char* ADDED = "added";
    static constexpr const char* ADDED_TO_STAGE = "addedToStage";
    static constexpr const char* REMOVED = "removed";
    static constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";
    static constexpr const char* ENTER_FRAME = "enterFrame";
    static constexpr const char* TRIGGERED = "triggered";
    static constexpr const char* COMPLETE = "complete";
    static constexpr const char* CHANGE = "change";
    static constexpr const char* TOUCH = "touch";

    explicit Event(std::string type, bool bubbles = false, std::any data = {});
    virtual ~Event() = default;

    const std::string& type() const { return eventType; }
    bool bubbles() const { return bubbling; }
    const std::any& data() const { return payload; }
    /// The payload as T, or `fallback` when there is none or it has another type.
    template <typename T> T dataAs(T fallback = {}) const
    {
        if (auto* value = std::any_cast<T>(&payload)) return *value;
        return fallback;
    }

    EventDispatcher* target() const { return targetDispatcher; }
    EventDispatcher* currentTarget() const { return currentDispatcher; }

    /// Listeners of the current target still run; no further object hears the event.
    void stopPropagation() { propagationStopped = true; }
    /// No further listener hears the event, not even on the current target.
    void stopImmediatePropagation()
    {
        propagationStopped = true;
        immediateStop = true;
    }
    bool stopsPropagation() const { return propagationStopped; }
    bool stopsImmediatePropagation() const { return immediateStop; }

private:
    friend class EventDispatcher;
    std::string eventType;
    bool bubbling;
    std::any payload;
    EventDispatcher* targetDispatcher = nullptr;
    EventDispatcher* currentDispatcher = nullptr;
    bool propagationStopped = false;
    bool immediateStop = false;
};

}
