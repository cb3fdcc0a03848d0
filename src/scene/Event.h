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

    const std::string& type() const { return m_type; }
    bool bubbles() const { return m_bubbles; }
    const std::any& data() const { return m_data; }
    /// The payload as T, or `fallback` when there is none or it has another type.
    template <typename T> T dataAs(T fallback = {}) const
    {
        if (auto* value = std::any_cast<T>(&m_data)) return *value;
        return fallback;
    }

    EventDispatcher* target() const { return m_target; }
    EventDispatcher* currentTarget() const { return m_currentTarget; }

    /// Listeners of the current target still run; no further object hears the event.
    void stopPropagation() { m_stopsPropagation = true; }
    /// No further listener hears the event, not even on the current target.
    void stopImmediatePropagation()
    {
        m_stopsPropagation = true;
        m_stopsImmediatePropagation = true;
    }
    bool stopsPropagation() const { return m_stopsPropagation; }
    bool stopsImmediatePropagation() const { return m_stopsImmediatePropagation; }

private:
    friend class EventDispatcher;
    std::string m_type;
    bool m_bubbles;
    std::any m_data;
    EventDispatcher* m_target = nullptr;
    EventDispatcher* m_currentTarget = nullptr;
    bool m_stopsPropagation = false;
    bool m_stopsImmediatePropagation = false;
};

}
