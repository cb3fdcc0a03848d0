#include "VideoSteamer.h"

#include "BarCode.h"

#include <array>
#include <platform/Audio.h>
#include <platform/Files.h>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <platform/Video.h>
#include <snowtrot/app/AppConstants.h>
#include <stdexcept>

namespace snowtrot {

namespace {

    // Lives as long as the process; nothing closes it.
    std::unique_ptr<platform::VideoStream> stream;

    platform::Audio* audio() { return platform::services().audio; }

}

void VideoSteamer::initialize(const std::string& videoFileName)
{
    if (initialized) {
        platform::logInfo("Already initialized VideoSteamer");
        return;
    }
    initialized = true;
    videoName = videoFileName;
    const auto& services = platform::services();
    const std::string path
        = (services.runtime ? services.runtime->installDirectory() + "/" : std::string()) + videoFileName;
    if (!platform::files::exists(path)) platform::logWarning("dance video missing: " + path);
    // The stream's own reports (metadata, failures) are not the frame source's business: a file
    // that cannot be played simply shows no picture.
    if (services.video) stream = services.video->open(path);
    canvasScale = AppConstants::scaleAssetsRatio == 2 ? 2 : 1;
    fullFrame = std::make_shared<platform::Bitmap>(WIDTH * canvasScale, (HEIGHT + DATA_HEIGHT) * canvasScale);
    canvasBlank = true;
    copiedInto = nullptr;
    selectVideo();
    attachMusic();
}

void VideoSteamer::selectVideo(bool paused)
{
    currentFrame = -1;
    if (stream) stream->seek(0);
    // Straight to the wanted state, so that the music never starts only to stop at once.
    if (paused)
        pause();
    else
        resume();
}

void VideoSteamer::steamFrame()
{
    if (!initialized) throw std::logic_error("video steamer not yet initialized");
    attachMusic();
    if (musicAttached && isPlaying && stream) audio()->keepMusicAt(stream->position());
    platform::Bitmap& canvas = *fullFrame;
    // A picture already in the canvas is not taken again: most display frames show no new one. A
    // new one is handed over whole, not copied: the canvas is the stream's only reader.
    platform::VideoPictureInfo picture;
    const int64_t inCanvas = copiedInto == &canvas ? copiedSerial : -1;
    if (stream && stream->takePicture(canvas, &picture, inCanvas)) {
        copiedSerial = picture.serial;
        copiedInto = &canvas;
        canvasBlank = false;
    } else if (!canvasBlank) {
        canvas.fillRect(canvas.rect(), 0x00000000);
        canvasBlank = true;
        copiedInto = nullptr;
    }
    const int scale = canvasScale;
    const int row = (HEIGHT + DATA_HEIGHT / 2) * scale;
    std::array<int, BarCode::NUM_BITS> bits {};
    for (int i = 0; i < BarCode::NUM_BITS; ++i)
        bits[size_t(i)]
            = BarCode::bitOf(canvas.getPixel32((BarCode::SIZE / 2 + BarCode::SIZE * i) * scale, row));
    currentFrame = BarCode::toNum(bits);
}

void VideoSteamer::resume()
{
    isPlaying = true;
    if (!stream) return;
    stream->play();
    attachMusic();
    if (musicAttached) audio()->playMusic(stream->position());
}

void VideoSteamer::pause()
{
    isPlaying = false;
    if (!stream) return;
    stream->pause();
    if (musicAttached) audio()->pauseMusic();
}

void VideoSteamer::seek(double to)
{
    if (!stream) return;
    stream->seek(to);
    attachMusic();
    if (musicAttached && isPlaying) audio()->playMusic(stream->position());
}

void VideoSteamer::seekRatio(double toRatio) { seek(VIDEO_CLIP_DURATION * toRatio); }

platform::VideoStream* VideoSteamer::getVideo() { return stream.get(); }

double VideoSteamer::position() { return stream ? stream->position() : 0; }

bool VideoSteamer::isMusicPlaying() { return musicAttached && audio()->isMusicPlaying(); }

// The sound track is read beside the pictures and may come a little later; from then on the
// music joins the stream where it stands.
void VideoSteamer::attachMusic()
{
    if (musicAttached || !stream || !audio()) return;
    auto track = stream->audioTrack();
    if (!track) return;
    musicAttached = true;
    audio()->setMusic(std::move(track));
    if (isPlaying) audio()->playMusic(stream->position());
}

}
