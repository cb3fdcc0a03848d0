#include "ActorSave.h"

#include <platform/Codecs.h>
#include <platform/Log.h>

namespace snowtrot {

uint64_t ActorSave::saveActor(const platform::Bitmap& master)
{
    auto command
        = protocol::actorCreateCommand(protocol::nowMilliseconds(), JAW_CENTER_X, JAW_CENTER_Y, EYE_LINE_Y);
    // The PNG takes longer than a frame: it is encoded on a worker, from a copy of the head.
    auto head = std::make_shared<platform::Bitmap>(master.clone());
    return sendWhenMade(std::move(command), [head]() -> platform::Result<std::vector<protocol::FilePart>> {
        auto png = platform::encodePng(*head);
        if (!png) {
            platform::logError("head image not encoded for upload: " + png.error());
            return platform::Error { "the head image could not be encoded" };
        }
        return std::vector<protocol::FilePart> { { "master", "master.png", "image/png", std::move(*png) } };
    });
}

}
