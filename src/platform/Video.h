#pragma once

#include <cstdint>
#include <memory>
#include <platform/Audio.h>
#include <string>

namespace platform {

class Bitmap;

/// What is known of the picture a stream shows.
struct VideoPictureInfo {
    /// Presentation time in milliseconds from the start of the file.
    int64_t millis = 0;
    bool keyframe = false;
    /// Rises by one for every picture the stream presents; equal serials are the same picture.
    int64_t serial = 0;
};

/// The decoded planes of a shown picture of a stacked 4:2:0 file at video levels: the picture's
/// luma and its half-size chroma, and the matte's luma, each row `stride` bytes from the last. They
/// stay valid until the stream shows another picture.
struct VideoPlanes {
    int width = 0;
    int height = 0;
    const uint8_t* luma = nullptr;
    const uint8_t* blue = nullptr;
    const uint8_t* red = nullptr;
    const uint8_t* matte = nullptr;
    int lumaStride = 0;
    int blueStride = 0;
    int redStride = 0;
    int matteStride = 0;
};

/// One local video file played on the app's clock. Its position advances only through
/// `Video::advance` (the app's frame time) while playing; the picture it shows is always a whole
/// decoded picture, the last one whose presentation time is at or before the position.
///
/// Pictures are straight ARGB. Alpha comes from the codec when it carries its own, or from a matte
/// stacked under the picture when the file's metadata says "alphaStacked"; otherwise the picture
/// is opaque. A file that cannot be opened or decoded gives a stream that shows no picture; one cut
/// short or damaged shows the whole pictures it holds and keeps the last one past them. Called from
/// one thread (the UI thread); the decoding runs on the stream's own.
class VideoStream {
public:
    virtual ~VideoStream() = default;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    /// Moves the position to `seconds` (clamped at 0); the picture at that time is shown next,
    /// playing or paused.
    virtual void seek(double seconds) = 0;
    /// The stream's clock, in seconds.
    virtual double position() const = 0;

    /// Copies the picture shown now into `canvas`, replacing every pixel, and describes it in `info`.
    /// A canvas of another size gets the picture scaled to fit over transparent pixels. When the
    /// picture shown is still the one whose serial is `unlessSerial`, which the canvas holds already,
    /// nothing is copied. False, with the canvas untouched, when there is no picture (yet, or ever).
    virtual bool copyPicture(Bitmap& canvas, VideoPictureInfo* info = nullptr, int64_t unlessSerial = -1) = 0;
    /// As `copyPicture`, for the stream's one reader: a canvas of the picture's size may be handed
    /// the picture's own pixels in exchange for its old ones, which the stream reuses, instead of a
    /// copy. The picture handed over is the canvas's alone from then on: until the next picture shows,
    /// a copy or take of it gives nothing (false, canvas untouched) unless `unlessSerial` names it.
    virtual bool takePicture(Bitmap& canvas, VideoPictureInfo* info = nullptr, int64_t unlessSerial = -1)
    {
        return copyPicture(canvas, info, unlessSerial);
    }

    /// The planes of the picture shown now, for a reader that composes in them instead of the
    /// canvas; false when the stream does not keep them or the file is not stacked 4:2:0 at video
    /// levels.
    virtual bool shownPlanes(VideoPlanes& planes) const
    {
        (void)planes;
        return false;
    }

    /// The size of a shown picture (the colour part of a stacked file); 0 x 0 when unknown.
    virtual int width() const = 0;
    virtual int height() const = 0;
    /// A value of the file's metadata, empty when absent.
    virtual std::string metadata(const std::string& key) const = 0;
    /// Why the file cannot be played; empty while all is well.
    virtual std::string error() const = 0;
    /// The file's sound track, decoded whole; null while it is still being read (a lockstep stream
    /// waits for it instead) or when the file has none.
    virtual std::shared_ptr<const AudioTrack> audioTrack() = 0;
};

/// The video stream service.
class Video {
public:
    virtual ~Video() = default;
    /// Opens a local file, paused at 0. Never null: a file that cannot be played gives a stream
    /// that shows nothing and says why in `error()`.
    virtual std::unique_ptr<VideoStream> open(const std::string& path) = 0;
    /// Advances the clock of every playing stream by the app's frame time. Called once per frame by
    /// the frame loop, before the frame's own work.
    virtual void advance(double seconds) = 0;
};

}
