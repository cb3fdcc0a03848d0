#pragma once

#include <scene/DisplayObjectContainer.h>

namespace snowtrot {

/// The end card of the dance with the make's thumbnail.
class VideoEndCard : public scene::Sprite {
public:
    static constexpr const char* SHARE_VIDEO = "shareVideo";
};

}
