/*
 * Sends the render command for the make held in VOHelper, reading its key at that moment; without
 * a make nothing is sent.
 */
#include "MakeRender.h"

#include <snowtrot/vo/VOHelper.h>

namespace snowtrot {

void MakeRender::renderMake()
{
    if (!VOHelper::make) return;
    auto command = protocol::envelope(protocol::nowMilliseconds());
    command["commands"].push_back({
        { "type", "make" },
        { "action", "render" },
        { "body", { { "external_make_key", VOHelper::make->externalMakeKey() } } },
    });
    send(std::move(command));
}

}
