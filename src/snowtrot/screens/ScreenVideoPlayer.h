#pragma once

#include "Screen.h"

namespace snowtrot {

/// The video player with the composited dance.
class ScreenVideoPlayer : public Screen { };

}
