#pragma once

#include "core/EndPointSender.h"

#include <platform/Bitmap.h>
#include <snowtrot/vo/VOMake.h>
#include <vector>

namespace snowtrot {

/// Creates the make ("make" / "create", finalized, with the thumbnail as a JPEG part).
class MakeSave : public EndPointSender {
public:
    static constexpr int THUMBNAIL_QUALITY = 90;

    /// Sends the command for the template with one casting per pair; returns the request's number.
    uint64_t saveMake(const std::string& templateId, const std::vector<CastPair>& actors,
        const platform::Bitmap& thumbnail);
};

}
