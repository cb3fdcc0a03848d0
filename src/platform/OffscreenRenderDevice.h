#pragma once

#include "RenderDevice.h"

#include <memory>

namespace platform {

/// A render device that draws into an offscreen picture of width x height pixels with SDL's
/// software renderer; it needs no display (SDL's dummy video driver is used when no video is up).
/// The drawing code is the same as for a window. None (and a log line) when SDL refuses.
std::unique_ptr<RenderDevice> createOffscreenRenderDevice(int width, int height);

}
