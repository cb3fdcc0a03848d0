#include "VideoSteamer.h"

#include <platform/Files.h>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <stdexcept>

namespace snowtrot {

void VideoSteamer::initialize(const std::string& videoFileName)
{
    if (initialized) {
        platform::logInfo("Already initialized VideoSteamer");
        return;
    }
    initialized = true;
    videoName = videoFileName;
    const auto* runtime = platform::services().runtime;
    const std::string path = (runtime ? runtime->installDirectory() + "/" : std::string()) + videoFileName;
    if (!platform::files::exists(path)) platform::logWarning("dance video missing: " + path);
    fullFrame = std::make_shared<platform::Bitmap>(WIDTH, HEIGHT + DATA_HEIGHT);
    selectVideo();
}

void VideoSteamer::selectVideo(bool paused)
{
    currentFrame = -1;
    streamTime = 0;
    isPlaying = true;
    if (paused) pause();
}

void VideoSteamer::steamFrame()
{
    if (!initialized) throw std::logic_error("video steamer not yet initialized");
    // Without a decoder the surface has no picture: the capture stays transparent and reads 0.
    fullFrame->fillRect(fullFrame->rect(), 0x00000000);
    currentFrame = 0;
}

void VideoSteamer::resume() { isPlaying = true; }

void VideoSteamer::pause() { isPlaying = false; }

void VideoSteamer::seek(double to) { streamTime = to < 0 ? 0 : to; }

void VideoSteamer::seekRatio(double toRatio) { seek(VIDEO_CLIP_DURATION * toRatio); }

}
