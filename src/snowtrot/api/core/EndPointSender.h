#pragma once

#include "EndPointLoader.h"
#include "QBServiceEvent.h"

#include <functional>
#include <future>
#include <platform/Result.h>
#include <scene/EventDispatcher.h>
#include <vector>

namespace snowtrot {

/// A sender of one kind of command: owns its endpoint loader for life and turns the loader's
/// notices into service events (bubbles false, cancelable true): "actorSaveComplete" with "xml"
/// for an answer that is well-formed XML, "actorSaveError" with "event" for a transport failure
/// or an answer that is not. Both carry "request", the number `send` returned.
class EndPointSender : public scene::EventDispatcher {
public:
    EndPointSender();
    ~EndPointSender() override;

protected:
    uint64_t send(nlohmann::json command, const std::vector<protocol::FilePart>& parts = {});
    /// Sends once `makeParts` has run on a worker, so that encoding a large part holds up no
    /// frame; the parts come back through the UI queue, in the order the requests were made. An
    /// error from it fails the request as a transport failure. Returns the request's number at once. On a
    /// virtual clock
    /// (`platform::FrameClock`) the parts are made and the request sent inside this call.
    uint64_t sendWhenMade(
        nlohmann::json command, std::function<platform::Result<std::vector<protocol::FilePart>>()> makeParts);
    /// Reports a request that could not be built as a transport failure on a later frame.
    uint64_t failLater(const std::string& reason);

private:
    void report(const scene::Event& event, bool answered);

    EndPointLoader endPointLoader;
    std::vector<std::future<void>> making; // parts on workers, waited for when the sender goes
    std::shared_future<void> lastHandedBack; // the latest parts to reach the UI queue
    uint64_t refused = 0;
    std::shared_ptr<EndPointSender*> selfHandle;
};

}
