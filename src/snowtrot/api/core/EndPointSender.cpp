#include "EndPointSender.h"

#include <chrono>
#include <exception>
#include <platform/Frame.h>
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

EndPointSender::~EndPointSender()
{
    *selfHandle = nullptr;
    // The workers' answers find the sender gone; what they hold goes with them.
    making.clear();
}

uint64_t EndPointSender::send(nlohmann::json command, const std::vector<protocol::FilePart>& parts)
{
    return endPointLoader.savePartViaEndPoint(std::move(command), parts);
}

uint64_t EndPointSender::sendWhenMade(
    nlohmann::json command, std::function<platform::Result<std::vector<protocol::FilePart>>()> makeParts)
{
    // On a virtual clock the parts take no time: the request goes at once, as any other.
    if (platform::frameClock() == platform::FrameClock::Virtual) {
        auto parts = makeParts();
        if (!parts) return failLater(parts.error());
        return send(std::move(command), *parts);
    }
    const uint64_t number = endPointLoader.reserveRequest();
    std::erase_if(making, [](const std::future<void>& job) {
        return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    std::weak_ptr<EndPointSender*> self = selfHandle;
    // Parts are made side by side, but handed back in the order asked for, so that the requests
    // go out in the order the app made them.
    std::shared_future<void> earlier = lastHandedBack;
    std::promise<void> handedBack;
    lastHandedBack = handedBack.get_future().share();
    making.push_back(std::async(std::launch::async,
        [self, number, earlier, handedBack = std::move(handedBack), command = std::move(command),
            makeParts = std::move(makeParts)]() mutable {
            // A part that throws fails its own request; the later ones still go.
            platform::Result<std::vector<protocol::FilePart>> parts = platform::Error { "not made" };
            try {
                parts = makeParts();
            } catch (const std::exception& error) {
                parts = platform::Error { std::string("the request's parts could not be made: ")
                    + error.what() };
            }
            if (earlier.valid()) earlier.wait();
            platform::postToUiThread(
                [self, number, command = std::move(command), parts = std::move(parts)]() mutable {
                    auto alive = self.lock();
                    if (!alive || !*alive) return;
                    if (!parts) {
                        (*alive)->endPointLoader.failReserved(number, parts.error());
                        return;
                    }
                    (*alive)->endPointLoader.sendReserved(number, std::move(command), *parts);
                });
            handedBack.set_value();
        }));
    return number;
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
