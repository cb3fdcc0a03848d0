/*
 * Turns a template, its castings and a thumbnail into one signed multipart request. The outcome
 * arrives later as an event from the inherited sender, carrying the number returned here.
 */
#include "MakeSave.h"

#include <platform/Codecs.h>
#include <platform/Log.h>
#include <snowtrot/vo/VOHelper.h>

namespace snowtrot {

uint64_t MakeSave::saveMake(
    const std::string& templateId, const std::vector<CastPair>& actors, const platform::Bitmap& thumbnail)
{
    auto castings = nlohmann::json::array();
    // With no actors this stays an empty array, so the field is still sent as [] and not as null.
    for (const auto& pair : actors)
        castings.push_back({ { "role_id", pair.roleId }, { "actor_id", pair.actorId } });
    auto command = protocol::envelope(protocol::nowMilliseconds());
    command["commands"].push_back({
        { "type", "make" },
        { "action", "create" },
        { "finalize", true },
        { "body",
            {
                { "template_id", templateId },
                { "category_id", VOHelper::CATEGORY_ID },
                { "castings", std::move(castings) },
                { "assets",
                    { { "make_thumbnail", { { "type", "asset" }, { "upload_name", "thumbnail" } } } } },
            } },
    });
    auto jpeg = platform::encodeJpeg(thumbnail, THUMBNAIL_QUALITY);
    if (!jpeg) {
        platform::logError("make thumbnail not encoded for upload: " + jpeg.error());
        return failLater("the thumbnail could not be encoded");
    }
    // The first "thumbnail" repeats the upload_name in the command body, which is how the asset
    // entry points at these bytes; change both together.
    return send(std::move(command), { { "thumbnail", "thumbnail.jpg", "image/jpeg", std::move(*jpeg) } });
}

}
