#pragma once

#include "ActorSave.h"

#include <functional>
#include <memory>
#include <platform/Xml.h>

namespace snowtrot {

/// The app-wide entry for saving actors: turns each answer into the latest caller's success or
/// failure callback. A singleton created on first use.
class ActorManager {
public:
    using SuccessCallback = std::function<void(std::shared_ptr<pugi::xml_document>)>;
    using FailureCallback = std::function<void()>;

    /// Raises "ActorManager is a Singleton" when an instance exists already.
    ActorManager();
    ~ActorManager();
    ActorManager(const ActorManager&) = delete;
    ActorManager& operator=(const ActorManager&) = delete;

    static ActorManager& getInstance();

    /// Replaces the callbacks and sends the head; returns the request's number at once.
    static uint64_t saveActorMaster(
        const platform::Bitmap& master, SuccessCallback onSaveSuccess, FailureCallback onSaveFail);
    /// While a callback runs: the number of the request it answers (0 otherwise), so that a caller
    /// with several requests out can tell whose answer it is.
    static uint64_t answeringRequest() { return getInstance().answering; }

private:
    void onAnswer(const scene::Event& event);

    static inline ActorManager* existing = nullptr;
    ActorSave actorSave;
    SuccessCallback successHandler;
    FailureCallback failureHandler;
    uint64_t answering = 0;
};

}
