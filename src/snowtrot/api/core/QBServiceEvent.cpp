/*
 * Carries named values of mixed types in an event, with a cancelable flag kept beside the base
 * event's own state.
 */
#include "QBServiceEvent.h"

namespace snowtrot {

QBServiceEvent::QBServiceEvent(std::string type, Data data, bool bubbles, bool cancelable)
    : scene::Event(std::move(type), bubbles)
    , entries(std::move(data))
    , canCancel(cancelable)
{
}

std::unique_ptr<QBServiceEvent> QBServiceEvent::clone() const
{
    // Values are copied, but a copied shared pointer still refers to the same XML document.
    return std::make_unique<QBServiceEvent>(type(), entries, bubbles(), canCancel);
}

std::string QBServiceEvent::toString() const
{
    // The phase as the display framework counts it: 0 before dispatch, 2 at the target, 3 bubbling.
    int phase = !currentTarget() ? 0 : currentTarget() == target() ? 2 : 3;
    // Only the names are listed, in the map's sorted order, for example event,request; a std::any
    // has no general text form.
    std::string names;
    for (const auto& [name, value] : entries)
        names += (names.empty() ? "" : ",") + name;
    return "[APIEvents type=\"" + type() + "\" bubbles=" + (bubbles() ? "true" : "false") + " cancelable="
        + (canCancel ? "true" : "false") + " eventPhase=" + std::to_string(phase) + " data={" + names + "}]";
}

}
