/*
 * Checks each picture and sample block against the settings, then keeps it in memory in place of
 * encoding. Finishing is final: later pictures and samples are refused, while finishing again
 * succeeds.
 */
#include "ScriptedVideoRecorder.h"

#include <string>

namespace platform {

ScriptedVideoRecorder::ScriptedVideoRecorder(VideoRecordingSettings settings)
    : recordingSettings(std::move(settings))
    , last(0, 0)
{
}

Status ScriptedVideoRecorder::addPicture(const Bitmap& picture)
{
    if (isFinished) return Error { "the recording is finished" };
    if (picture.width() != recordingSettings.width || picture.height() != recordingSettings.height)
        return Error { "a " + std::to_string(picture.width()) + " x " + std::to_string(picture.height())
            + " picture in a " + std::to_string(recordingSettings.width) + " x "
            + std::to_string(recordingSettings.height) + " recording" };
    uint64_t hash = 14695981039346656037ull;
    // Each step mixes in a whole 32-bit pixel, not a byte, and the product wraps at 64 bits;
    // expected values must be computed the same way.
    for (uint32_t word : picture.pixels()) {
        hash ^= word;
        hash *= 1099511628211ull;
    }
    frameChecksums.push_back(hash);
    last = picture.clone();
    return {};
}

Status ScriptedVideoRecorder::addAudio(const int16_t* samples, size_t frames)
{
    if (isFinished) return Error { "the recording is finished" };
    if (recordingSettings.audio != RecordingAudio::Samples)
        return Error { "this recording takes no samples" };
    // A frame holds one sample per channel: 100 frames in 2 channels read 200 values from the
    // pointer.
    audioSamples.insert(audioSamples.end(), samples, samples + frames * size_t(recordingSettings.channels));
    return {};
}

Status ScriptedVideoRecorder::finish()
{
    isFinished = true;
    return {};
}

}
