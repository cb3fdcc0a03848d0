#pragma once

#include <cstdint>
#include <platform/VideoRecorder.h>
#include <vector>

namespace platform {

/// A recorder for tests: keeps a checksum of every picture, the last picture itself and the samples
/// it was given, and checks sizes and order the way a real one would. Nothing is written.
class ScriptedVideoRecorder : public VideoRecorder {
public:
    explicit ScriptedVideoRecorder(VideoRecordingSettings settings);

    Status addPicture(const Bitmap& picture) override;
    Status addAudio(const int16_t* samples, size_t frames) override;
    Status finish() override;
    int picturesWritten() const override { return int(frameChecksums.size()); }

    const VideoRecordingSettings& settings() const { return recordingSettings; }
    /// One FNV-1a hash of each picture's pixels, in order.
    const std::vector<uint64_t>& checksums() const { return frameChecksums; }
    const Bitmap& lastPicture() const { return last; }
    const std::vector<int16_t>& samples() const { return audioSamples; }
    bool finished() const { return isFinished; }

private:
    VideoRecordingSettings recordingSettings;
    std::vector<uint64_t> frameChecksums;
    Bitmap last;
    std::vector<int16_t> audioSamples;
    bool isFinished = false;
};

}
