/*
 * Sends actor saves through one ActorSave and passes each answer to a single stored pair of
 * callbacks. Each save replaces that pair, so an answer to an older request reaches the newest
 * callbacks, and answeringRequest tells them which request it is.
 */
#include "ActorManager.h"

#include <stdexcept>

namespace snowtrot {

ActorManager::ActorManager()
{
    if (existing) throw std::logic_error("ActorManager is a Singleton");
    existing = this;
    actorSave.addEventListener(
        QBServiceEvent::ACTOR_SAVE_COMPLETE, [this](scene::Event& event) { onAnswer(event); });
    actorSave.addEventListener(
        QBServiceEvent::ACTOR_SAVE_ERROR, [this](scene::Event& event) { onAnswer(event); });
}

ActorManager::~ActorManager()
{
    if (existing == this) existing = nullptr;
}

ActorManager& ActorManager::getInstance()
{
    if (!existing) new ActorManager(); // lives as long as the process
    return *existing;
}

uint64_t ActorManager::saveActorMaster(
    const platform::Bitmap& master, SuccessCallback onSaveSuccess, FailureCallback onSaveFail)
{
    auto& self = getInstance();
    self.successHandler = std::move(onSaveSuccess);
    self.failureHandler = std::move(onSaveFail);
    return self.actorSave.saveActor(master);
}

void ActorManager::onAnswer(const scene::Event& event)
{
    const auto& answer = static_cast<const QBServiceEvent&>(event);
    const auto* request = answer.get<uint64_t>("request");
    const auto* document = answer.get<std::shared_ptr<pugi::xml_document>>("xml");
    // Copies: a callback may replace the stored ones by starting another save.
    auto onSuccess = successHandler;
    auto onFail = failureHandler;
    const uint64_t previous = answering;
    // The number is set only around the callback, and the previous one is put back afterwards so
    // that a nested answer does not erase the outer one's.
    answering = request ? *request : 0;
    // Success needs the complete event, a parsed document and no error code in it; anything else
    // counts as failure.
    if (event.type() == QBServiceEvent::ACTOR_SAVE_COMPLETE && document && *document
        && !protocol::hasErrorCode(**document)) {
        if (onSuccess) onSuccess(*document);
    } else if (onFail) {
        onFail();
    }
    answering = previous;
}

}
