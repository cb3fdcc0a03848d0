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
    int picturesWritten() const override { return int(m_checksums.size()); }

    const VideoRecordingSettings& settings() const { return m_settings; }
    /// One FNV-1a hash of each picture's pixels, in order.
    const std::vector<uint64_t>& checksums() const { return m_checksums; }
    const Bitmap& lastPicture() const { return m_last; }
    const std::vector<int16_t>& samples() const { return m_samples; }
    bool finished() const { return m_finished; }

private:
    VideoRecordingSettings m_settings;
    std::vector<uint64_t> m_checksums;
    Bitmap m_last;
    std::vector<int16_t> m_samples;
    bool m_finished = false;
};

}
