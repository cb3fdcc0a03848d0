#pragma once

#include "RenderDevice.h"

#include <memory>

namespace platform {

/// Which of SDL's renderers draws an offscreen picture.
enum class OffscreenRenderer {
    /// SDL's GL renderer (opengl, else opengles2) into a render target on the offscreen video
    /// driver, which brings up EGL (Mesa's llvmpipe where there is no GPU); SDL's software renderer
    /// when no GL renderer can be made.
    Gpu,
    /// SDL's software renderer only, the last fallback of the other choice.
    Software,
};

/// A render device that draws into an offscreen picture of width x height pixels; it needs no
/// display. The drawing code is the same as for a window. None (and a log line) when SDL refuses.
std::unique_ptr<RenderDevice> createOffscreenRenderDevice(
    int width, int height, OffscreenRenderer renderer = OffscreenRenderer::Gpu);

/// Sends what an offscreen device has been given this frame on to be drawn, without waiting for
/// it: the caller may do other work while the picture is made, and reads it later (the picture
/// stays until the next frame begins). Nothing for a device that draws as it is told.
void startDrawing(RenderDevice& device);

/// Tells a device that each of its frames is a picture of a recording, whose making is the whole
/// work: a texture replaced every frame is then also looked at block by block, so that its
/// transparent parts are never drawn. A frame loop that only shows its frames is better off
/// without: there the pass costs about as much as it saves. Nothing for a device without the pass.
void drawForRecording(RenderDevice& device);

}
