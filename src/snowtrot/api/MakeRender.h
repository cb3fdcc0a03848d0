#pragma once

#include "core/EndPointSender.h"

namespace snowtrot {

/// Asks the service to render a saved make ("make" / "render"); nothing of the answer is read.
class MakeRender : public EndPointSender {
public:
    /// Sends the render request for a saved make's key.
    void renderMake(const std::string& externalMakeKey);
};

}
