/*
 * Forwards commands to an owned loader and translates each final notice into a service event with
 * the same request number. Requests refused before sending take a separate path through the UI
 * queue but end in the same kind of error event.
 */
#include "EndPointSender.h"

#include <platform/Log.h>
#include <platform/UiQueue.h>

namespace snowtrot {

namespace {
    // Refused requests get numbers of their own, apart from the loader's, so that no answer is
    // ever taken for one of them.
    constexpr uint64_t REFUSED_BASE = uint64_t(1) << 62;
}

EndPointSender::EndPointSender()
    : selfHandle(std::make_shared<EndPointSender*>(this))
{
    // These listeners can capture this directly because the loader is a member and goes with the
    // sender. The status notice gets no listener, as it does not end a request.
    endPointLoader.addEventListener(
        EndPointLoader::COMPLETE, [this](scene::Event& event) { report(event, true); });
    endPointLoader.addEventListener(
        EndPointLoader::IO_ERROR, [this](scene::Event& event) { report(event, false); });
    endPointLoader.addEventListener(
        EndPointLoader::SECURITY_ERROR, [this](scene::Event& event) { report(event, false); });
}

EndPointSender::~EndPointSender() { *selfHandle = nullptr; }

uint64_t EndPointSender::send(nlohmann::json command, const std::vector<protocol::FilePart>& parts)
{
    return endPointLoader.savePartViaEndPoint(std::move(command), parts);
}

uint64_t EndPointSender::failLater(const std::string& reason)
{
    // The first refusal is 2^62 + 1, while the loader counts up from 1.
    const uint64_t number = REFUSED_BASE + ++refused;
    std::weak_ptr<EndPointSender*> self = selfHandle;
    platform::postToUiThread([self, number, reason] {
        auto alive = self.lock();
        if (!alive || !*alive) return;
        QBServiceEvent failure(
            QBServiceEvent::ACTOR_SAVE_ERROR, { { "event", reason }, { "request", number } }, false, true);
        (*alive)->dispatchEvent(failure);
    });
    return number;
}

void EndPointSender::report(const scene::Event& event, bool answered)
{
    // A copy, so its reason can be replaced below without touching the loader's event.
    auto notice = event.dataAs<EndPointLoader::Notice>();
    if (answered) {
        // Only the XML form is judged here: an answer that carries an error code still arrives as
        // complete, and listeners have to check for it.
        if (auto document = protocol::parseAnswer(notice.bytes)) {
            QBServiceEvent complete(QBServiceEvent::ACTOR_SAVE_COMPLETE,
                { { "xml", document }, { "request", notice.request } }, false, true);
            dispatchEvent(complete);
            return;
        }
        platform::logWarning("service answer is not well-formed XML");
        notice.reason = "the answer is not well-formed XML";
    }
    QBServiceEvent failure(QBServiceEvent::ACTOR_SAVE_ERROR,
        { { "event", notice.reason }, { "request", notice.request } }, false, true);
    dispatchEvent(failure);
}

}
