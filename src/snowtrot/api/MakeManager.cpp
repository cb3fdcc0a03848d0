/*
 * Runs a save as a chain: step counts the cast pairs collected so far, uploads the head of the
 * next role or reuses an earlier actor, and once every role has a pair sends the make itself.
 * Answers come back through onActorAnswer and onMakeAnswer, which find the chain by request
 * number, so several chains can be in flight side by side. Only the latest one is held in
 * currentChain; starting another empties the old one's callbacks but leaves its requests running.
 * The render is a separate request for a make that already has its key.
 */
#include "MakeManager.h"

#include "ActorManager.h"

#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/vo/VOHelper.h>
#include <stdexcept>

namespace snowtrot {

MakeManager::MakeManager()
{
    if (existing) throw std::logic_error("MakeManager is a Singleton");
    existing = this;
    makeSave.addEventListener(
        QBServiceEvent::ACTOR_SAVE_COMPLETE, [this](scene::Event& event) { onMakeAnswer(event); });
    makeSave.addEventListener(
        QBServiceEvent::ACTOR_SAVE_ERROR, [this](scene::Event& event) { onMakeAnswer(event); });
}

MakeManager::~MakeManager()
{
    if (existing == this) existing = nullptr;
}

MakeManager& MakeManager::getInstance()
{
    if (!existing) new MakeManager(); // lives as long as the process
    return *existing;
}

const std::vector<CastPair>& MakeManager::savedActors()
{
    // The reference points into the current chain or at a static empty vector, so copy the pairs
    // if they must outlive the next saveActorsAndMake call.
    static const std::vector<CastPair> none;
    auto& self = getInstance();
    return self.currentChain ? self.currentChain->savedActors : none;
}

void MakeManager::saveActorsAndMake(
    SuccessCallback onSaveSuccess, ProgressCallback onSaveProgress, FailureCallback onSaveFail)
{
    auto& self = getInstance();
    // An earlier chain keeps running for its own requests, heard by nobody.
    if (self.currentChain) self.currentChain->clear();
    auto chain = std::make_shared<Chain>();
    chain->onSuccess = std::move(onSaveSuccess);
    chain->onProgress = std::move(onSaveProgress);
    chain->onFail = std::move(onSaveFail);
    self.currentChain = chain;
    // Cast heads are matched with role ids by index, so there must be at least as many ids as
    // heads. The refusal calls onSaveFail inside this call, before it returns.
    const auto& make = VOHelper::make;
    if (!make || make->numRoles() < 1 || !make->roleIds() || !make->templateId()
        || make->roleIds()->size() < make->casting().size()) {
        platform::logError("refusing to save a make with no cast head");
        fail(chain);
        return;
    }
    chain->casting = make->casting();
    chain->roleIds = *make->roleIds();
    chain->templateId = *make->templateId();
    chain->thumbnail = make->thumbnailData();
    self.step(chain);
}

void MakeManager::clearCallbacks()
{
    auto& self = getInstance();
    if (self.currentChain) self.currentChain->clear();
}

void MakeManager::fail(const std::shared_ptr<Chain>& chain)
{
    // The callback is copied before it runs: it may start a new save, which clears this chain's
    // callbacks, and a std::function must not be destroyed while it is running. progress does the
    // same.
    auto onFail = chain->onFail;
    if (onFail) onFail();
}

void MakeManager::progress(const std::shared_ptr<Chain>& chain, double ratio)
{
    auto onProgress = chain->onProgress;
    if (onProgress) onProgress(ratio);
}

void MakeManager::step(const std::shared_ptr<Chain>& chain)
{
    const auto& casting = chain->casting;
    const auto& roles = chain->roleIds;
    const int numRoles = int(casting.size());
    while (true) {
        // The number of pairs is also the index of the next role, so savedActors[i] belongs to
        // roleIds[i]. With three different heads the ratios sent out run 0, 1/3, 2/3, and then 1
        // when the make request leaves.
        const int n = int(chain->savedActors.size());
        if (n >= numRoles) {
            const auto& thumbnail = chain->thumbnail;
            if (!thumbnail) {
                platform::logError("FATAL ERROR SAVING MAKE: the make has no thumbnail");
                fail(chain);
                return;
            }
            const uint64_t request = makeSave.saveMake(chain->templateId, chain->savedActors, *thumbnail);
            makeRequests[request] = chain;
            progress(chain, double(n) / numRoles);
            return;
        }
        const int head = casting[size_t(n)];
        const bool isSlot = head >= 0 && head < MastersHandler::NUM_SLOTS;
        auto image = isSlot ? MastersHandler::getUserMaster(head) : nullptr;
        if (!image) {
            platform::logError("FATAL ERROR SAVING MAKE");
            fail(chain);
            progress(chain, double(n) / numRoles);
            return;
        }
        // A head cast twice is uploaded once. With casting {1, 0, 1} and n = 2, earlier is 0, so
        // the third role gets the first role's actor id and the loop goes on without a request.
        int earlier = -1;
        for (int i = 0; i < n; ++i) {
            if (casting[size_t(i)] == head) {
                earlier = i;
                break;
            }
        }
        if (earlier >= 0) {
            platform::logDebug(
                "found duplicate actor for " + std::to_string(earlier) + " " + std::to_string(n));
            chain->savedActors.push_back({ roles[size_t(n)], chain->savedActors[size_t(earlier)].actorId });
            continue;
        }
        // The routing callbacks are the same for every chain: the answer's request number says
        // which chain it belongs to.
        const uint64_t request = ActorManager::saveActorMaster(
            *image, [this](const std::shared_ptr<pugi::xml_document>& answer) { onActorAnswer(answer); },
            [this] { onActorAnswer(nullptr); });
        actorRequests[request] = chain;
        progress(chain, double(n) / numRoles);
        return;
    }
}

void MakeManager::onActorAnswer(const std::shared_ptr<pugi::xml_document>& answer)
{
    auto found = actorRequests.find(ActorManager::answeringRequest());
    if (found == actorRequests.end()) return;
    // The local copy keeps the chain alive once its map entry is erased, which is done first so
    // that a number is answered once.
    auto chain = found->second;
    actorRequests.erase(found);
    if (!answer) {
        fail(chain);
        return;
    }
    const std::string actorId = protocol::responseBody(*answer).child("actor").attribute("id").as_string();
    // An actor without an id could only make a broken make.
    if (actorId.empty()) {
        platform::logError("actor answer without an id");
        fail(chain);
        return;
    }
    chain->savedActors.push_back({ chain->roleIds[chain->savedActors.size()], actorId });
    step(chain);
}

void MakeManager::onMakeAnswer(const scene::Event& event)
{
    const auto& answer = static_cast<const QBServiceEvent&>(event);
    const auto* request = answer.get<uint64_t>("request");
    auto found = request ? makeRequests.find(*request) : makeRequests.end();
    if (found == makeRequests.end()) return;
    auto chain = found->second;
    makeRequests.erase(found);

    const auto* document = answer.get<std::shared_ptr<pugi::xml_document>>("xml");
    if (event.type() != QBServiceEvent::ACTOR_SAVE_COMPLETE || !document || !*document
        || protocol::hasErrorCode(**document)) {
        fail(chain);
        return;
    }
    auto onSuccess = chain->onSuccess;
    // A silenced chain has nobody to hand a key to, so its answer is not read further.
    if (!onSuccess) return;

    auto make = protocol::responseBody(**document).child("make");
    const std::string promo = make.child("end_card_promos").child("download_promo_url").text().as_string();
    const auto at = promo.find(STORE_START);
    // Without the marker there is no key to share or render: the save has failed.
    if (at == std::string::npos) {
        platform::logError("make answer without a store link; no make key");
        fail(chain);
        return;
    }
    // For a promo of P/store/start/K9 the prefix is P and the key is K9. A second marker ends the
    // key; without one, find gives npos and the whole rest is kept.
    const std::string prefix = promo.substr(0, at);
    std::string key = promo.substr(at + std::string(STORE_START).size());
    key = key.substr(0, key.find(STORE_START));
    if (key.empty()) {
        platform::logError("make answer with an empty make key");
        fail(chain);
        return;
    }
    // With three roles this gives P/view/K9, the query ending in snowtrot_app_3, then the
    // campaign. "Android" is joined to the campaign value unless the manufacturer names iOS, also
    // when there is no runtime service.
    std::string viewUrl
        = prefix + "/view/" + key + VIEW_QUERY + std::to_string(chain->casting.size()) + CAMPAIGN;
    auto* runtime = platform::services().runtime;
    if (!runtime || runtime->manufacturer().find("iOS") == std::string::npos) viewUrl += "Android";
    const std::string thumbnailUrl
        = make.child("assets").child("make_thumbnail").child("asset").attribute("url").as_string();
    onSuccess(viewUrl, thumbnailUrl, key);
}

void MakeManager::triggerRenderingFarm() { triggerRenderingFarm(VOHelper::make); }

void MakeManager::triggerRenderingFarm(const std::shared_ptr<VOMake>& make)
{
    if (!make) return;
    if (make->externalMakeKey().empty()) {
        platform::logWarning("no render for a make that is not saved");
        return;
    }
    getInstance().makeRender.renderMake(make->externalMakeKey());
    // The mark is set as soon as the request is handed over, without waiting for an answer.
    make->setRenderRequested(true);
}

}
