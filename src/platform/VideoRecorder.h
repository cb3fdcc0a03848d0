#pragma once

#include <cstddef>
#include <cstdint>
#include <platform/Bitmap.h>
#include <platform/Result.h>
#include <string>

namespace platform {

/// Where a recording's sound comes from.
enum class RecordingAudio {
    /// No sound track.
    None,
    /// Interleaved 16-bit samples handed over with `VideoRecorder::addAudio`.
    Samples,
    /// The audio stream of `audioSourceFile`, from its start, as long as the pictures: copied as it
    /// is when it is already AAC, else decoded and encoded.
    File,
};

/// What a recording is: an MP4 of fixed-size pictures at a fixed rate with an AAC sound track.
struct VideoRecordingSettings {
    std::string path;
    /// Picture size in pixels; both even (4:2:0 halves them).
    int width = 0;
    int height = 0;
    int framesPerSecond = 12;

    RecordingAudio audio = RecordingAudio::None;
    std::string audioSourceFile;
    /// The rate and channels (1 or 2) of the samples given to `addAudio`.
    int sampleRate = 44100;
    int channels = 2;
    int audioBitRate = 128000;

    /// The encoder's speed against size: "veryfast" keeps a 61-second dance well under its own
    /// length on two cores at phone sizes.
    std::string preset = "veryfast";
    /// Constant quality, 0 (lossless) to 51; 20 is visually clean for flat cartoon art.
    int quality = 20;
    /// Encoder threads; 0 lets the encoder choose.
    int threads = 0;
};

/// Writes a video, picture by picture, with its sound. Each call either succeeds or says why it
/// failed; after a failure the recorder refuses further work and the file is not to be trusted.
/// A recorder may encode on a thread of its own, in the order given: then a failure to encode one
/// picture is told by the next call (at the latest by `finish`), and the file is not complete
/// until `finish` has succeeded.
class VideoRecorder {
public:
    virtual ~VideoRecorder() = default;

    /// Encodes the next picture, shown for one frame's time. It must be exactly the recording's
    /// size; its pixels are straight ARGB and alpha is ignored (the picture is taken as opaque).
    [[nodiscard]] virtual Status addPicture(const Bitmap& picture) = 0;
    /// Appends `frames` sample frames (frames x channels values, interleaved) to the sound track,
    /// for a recording whose sound comes from samples.
    [[nodiscard]] virtual Status addAudio(const int16_t* samples, size_t frames) = 0;
    /// Drains the encoders, ends the sound track with the pictures and completes the file with its
    /// index at the front, so that playback can start before the whole file has arrived.
    [[nodiscard]] virtual Status finish() = 0;

    /// The pictures taken so far; after a successful `finish`, the pictures in the file.
    virtual int picturesWritten() const = 0;
};

}
