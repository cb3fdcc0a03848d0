/*
 * Keeps pictures and sound in memory and refuses what does not fit the settings. Each check comes
 * before anything is stored, so a refused call leaves the recording as it was.
 */
#include "ScriptedVideoRecorder.h"

#include <string>

namespace platform {

ScriptedVideoRecorder::ScriptedVideoRecorder(VideoRecordingSettings settings)
    : m_settings(std::move(settings))
    , m_last(0, 0)
{
}

Status ScriptedVideoRecorder::addPicture(const Bitmap& picture)
{
    if (m_finished) return Error { "the recording is finished" };
    if (picture.width() != m_settings.width || picture.height() != m_settings.height)
        return Error { "a " + std::to_string(picture.width()) + " x " + std::to_string(picture.height())
            + " picture in a " + std::to_string(m_settings.width) + " x " + std::to_string(m_settings.height)
            + " recording" };
    // Each round takes a whole 32-bit pixel, not a byte, so the values differ from a bytewise
    // FNV-1a of the same memory.
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t word : picture.pixels()) {
        hash ^= word;
        hash *= 1099511628211ull;
    }
    m_checksums.push_back(hash);
    m_last = picture.clone();
    return {};
}

Status ScriptedVideoRecorder::addAudio(const int16_t* samples, size_t frames)
{
    if (m_finished) return Error { "the recording is finished" };
    if (m_settings.audio != RecordingAudio::Samples) return Error { "this recording takes no samples" };
    // A frame holds one sample per channel: 480 frames in stereo append 960 values.
    m_samples.insert(m_samples.end(), samples, samples + frames * size_t(m_settings.channels));
    return {};
}

Status ScriptedVideoRecorder::finish()
{
    m_finished = true;
    return {};
}

}
