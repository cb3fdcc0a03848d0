/*
 * Puts a make's key into a single render command inside the shared envelope and passes it to send.
 */
#include "MakeRender.h"

#include <string>

namespace snowtrot {

void MakeRender::renderMake(const std::string& externalMakeKey)
{
    auto command = protocol::envelope(protocol::nowMilliseconds());
    command["commands"].push_back({
        { "type", "make" },
        { "action", "render" },
        { "body", { { "external_make_key", externalMakeKey } } },
    });
    send(std::move(command));
}

}
