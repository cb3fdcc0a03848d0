#pragma once

#include <any>
#include <map>
#include <memory>
#include <scene/Event.h>
#include <string>

namespace snowtrot {

/// How the service classes report answers and transport failures. Its data is an object of named
/// values: "xml" (a std::shared_ptr<pugi::xml_document>) with an answer, "event" (the transport
/// failure's reason, a std::string) with a failure, and "request" (the sender's request number, a
/// uint64_t) with both.
class QBServiceEvent : public scene::Event {
public:
    using Data = std::map<std::string, std::any>;

    static constexpr const char* ACTOR_SAVE_COMPLETE = "actorSaveComplete";
    static constexpr const char* ACTOR_SAVE_ERROR = "actorSaveError";
    // Declared for the service's vocabulary; nothing in this app dispatches them.
    static constexpr const char* CONTEXT_XML_LOADED = "contextXmlLoaded";
    static constexpr const char* CONTEXT_MINIMAL_ASSETS_LOADED = "contextMinimalAssetsLoaded";
    static constexpr const char* CONTEXT_MINIMAL_ASSETS_PROGRESS = "contextMinimalAssetsProgress";
    static constexpr const char* CONTEXT_LAZY_ASSETS_LOADED = "contextLazyAssetsLoaded";
    static constexpr const char* CONTEXT_LAZY_ASSETS_PROGRESS = "contextLazyAssetsProgress";
    static constexpr const char* LOAD_CONTEXT_ERROR = "loadContextError";
    static constexpr const char* CONTEXT_MORE_HEADS_LOADED = "contextMoreHeadsLoaded";
    static constexpr const char* CONTEXT_FEATURE_PROGRESS = "contextFeatureProgress";
    static constexpr const char* CONTEXT_FEATURE_INIT = "contextFeatureInit";
    static constexpr const char* CASTING_CLIENT_ASSETS_LOADED = "castingClientAssetsLoaded";
    static constexpr const char* CASTING_CLIENT_ASSETS_PROGRESS = "castingClientAssetsProgress";
    static constexpr const char* USER_LOGIN_ERROR = "userLoginError";
    static constexpr const char* USER_LOGIN_RESPONSE = "userLoginResponse";

    explicit QBServiceEvent(std::string type, Data data = {}, bool bubbles = true, bool cancelable = false);

    /// Hides the framework event's single payload: a service event carries named values.
    const Data& data() const { return entries; }
    bool cancelable() const { return canCancel; }
    /// The named value as T, or none.
    template <typename T> const T* get(const std::string& name) const
    {
        auto found = entries.find(name);
        return found == entries.end() ? nullptr : std::any_cast<T>(&found->second);
    }

    /// A fresh event of the same type, data and flags.
    std::unique_ptr<QBServiceEvent> clone() const;
    /// "[APIEvents type=... bubbles=... cancelable=... eventPhase=... data=...]".
    std::string toString() const;

private:
    Data entries;
    bool canCancel;
};

}
