#pragma once

#include "EndPointLoader.h"
#include "QBServiceEvent.h"

#include <scene/EventDispatcher.h>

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
    /// Reports a request that could not be built as a transport failure on a later frame.
    uint64_t failLater(const std::string& reason);

private:
    void report(const scene::Event& event, bool answered);

    EndPointLoader endPointLoader;
    uint64_t refused = 0;
    std::shared_ptr<EndPointSender*> selfHandle;
};

}
