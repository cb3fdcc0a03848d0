#pragma once

#include <memory>
#include <platform/PlanarPicture.h>
#include <platform/Result.h>
#include <platform/VideoRecorder.h>

namespace platform {

/// The desktop's recorder on FFmpeg: H.264 through libx264 (4:2:0, BT.601 video levels), AAC sound,
/// MP4 with its index moved to the front. Pictures are converted and encoded on the recorder's own
/// thread while the caller makes the next one (a few wait at most); a sound track from a file is
/// read along with them, so the file's sound and pictures interleave.
class FfmpegVideoRecorder : public VideoRecorder {
public:
    /// Opens the file and the encoders; the reason when any of it fails (nothing is left open).
    [[nodiscard]] static Result<std::unique_ptr<FfmpegVideoRecorder>> open(
        const VideoRecordingSettings& settings);
    ~FfmpegVideoRecorder() override;
    FfmpegVideoRecorder(const FfmpegVideoRecorder&) = delete;
    FfmpegVideoRecorder& operator=(const FfmpegVideoRecorder&) = delete;

    Status addPicture(const Bitmap& picture) override;
    /// The same, handing the picture over instead of copying it for the encoding thread.
    Status addPicture(Bitmap&& picture);
    /// A picture already in the encoder's form, handed over: nothing is converted.
    Status addPicture(Yuv420Picture&& picture);
    /// A picture of the recording's size to fill and hand over: one already encoded when there is
    /// one, so that making pictures does not keep asking for fresh memory. Its pixels are undefined.
    Yuv420Picture sparePicture();
    Status addAudio(const int16_t* samples, size_t frames) override;
    Status finish() override;
    int picturesWritten() const override;

private:
    struct State;
    explicit FfmpegVideoRecorder(std::unique_ptr<State> state);
    std::unique_ptr<State> recorderState;
};

}
