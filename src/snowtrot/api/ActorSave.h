#pragma once

#include "core/EndPointSender.h"

#include <platform/Bitmap.h>

namespace snowtrot {

/// Uploads one head image as an actor ("actor" / "create" with the PNG as the part "master").
class ActorSave : public EndPointSender {
public:
    static constexpr const char* JAW_CENTER_X = "202";
    static constexpr const char* JAW_CENTER_Y = "467";
    static constexpr const char* EYE_LINE_Y = "178";

    /// Encodes the whole image as PNG with alpha on a worker and sends it on the frame after;
    /// returns the request's number at once.
    uint64_t saveActor(const platform::Bitmap& master);
};

}
