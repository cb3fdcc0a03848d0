/*
 * Turns a stepped app into a video, one virtual frame at a time. The first `record` runs the loop:
 * it steps the driver, asks which picture is showing and hands new ones to the recorder, carrying
 * the last number and bitmap between rounds to fill gaps. The second opens an FFmpeg recorder,
 * falling back to a silent one, and runs that same loop. Virtual time limits the recording, while
 * the seconds reported come from a steady clock.
 */
#include "VideoRecording.h"

#include "AppDriver.h"

#include <chrono>
#include <platform/desktop/FfmpegVideoRecorder.h>
#include <utility>

namespace driver {

namespace {

    using Clock = std::chrono::steady_clock;

    double since(Clock::time_point from)
    {
        return std::chrono::duration<double>(Clock::now() - from).count();
    }

}

platform::Result<RecordedVideo> record(AppDriver& driver, platform::VideoRecorder& recorder,
    const VideoRecording& recording,
    const std::function<void(int number, const RecordedVideo& soFar)>& recorded)
{
    RecordedVideo video;
    platform::Bitmap last; // the picture of number `taken`
    int taken = -1;
    // A width or height of 0 or less passes the screenshot through as it is, as does an exact
    // match.
    auto fitted = [&](platform::Bitmap full) {
        if (recording.width <= 0 || recording.height <= 0
            || (full.width() == recording.width && full.height() == recording.height))
            return full;
        platform::Bitmap cut(recording.width, recording.height);
        cut.draw(full);
        return cut;
    };
    auto failed = [&](const platform::Status& status) {
        // What was written so far is closed; the picture's failure is the one told.
        (void)recorder.finish();
        return platform::Error { "picture " + std::to_string(video.pictures) + ": " + status.error() };
    };
    // Elapsed time grows on `continue` too, so frames that yield no picture still use up
    // maxSeconds.
    for (double elapsed = 0;; elapsed += recording.frameSeconds) {
        if (recording.finished && recording.finished()) {
            video.finished = true;
            break;
        }
        // Repeated addition drifts: ten steps of 0.1 sum to 0.9999999999999999, which without the
        // tolerance would let an eleventh frame into a one-second recording.
        if (elapsed >= recording.maxSeconds - 1e-9) break;
        auto mark = Clock::now();
        driver.step(recording.frameSeconds);
        video.frameSeconds += since(mark);
        const int number = recording.pictureNumber ? recording.pictureNumber() : taken + 1;
        // Still the picture already taken, or one past the end.
        if (number <= taken) continue;
        if (recording.lastPicture >= 0 && number > recording.lastPicture) continue;
        mark = Clock::now();
        platform::Bitmap now = fitted(driver.screenshot());
        video.drawSeconds += since(mark);
        mark = Clock::now();
        // From taken 4 to number 7, the old picture goes in twice, for 5 and 6, before the new
        // one. Ahead of the first picture there is nothing to repeat, so a first number of 30 adds
        // just one.
        for (int skipped = taken + 1; skipped < number && taken >= 0; ++skipped) {
            if (auto status = recorder.addPicture(last); !status) return failed(status);
            ++video.pictures;
            ++video.repeated;
        }
        if (auto status = recorder.addPicture(now); !status) return failed(status);
        ++video.pictures;
        video.encodeSeconds += since(mark);
        last = std::move(now);
        taken = number;
        if (recorded) recorded(number, video);
    }
    if (auto status = recorder.finish(); !status)
        return platform::Error { "the video did not finish: " + status.error() };
    return video;
}

platform::Result<RecordedVideo> record(AppDriver& driver, const platform::VideoRecordingSettings& settings,
    VideoRecording recording, const std::function<void(int number, const RecordedVideo& soFar)>& recorded)
{
    recording.width = settings.width;
    recording.height = settings.height;
    auto opened = platform::FfmpegVideoRecorder::open(settings);
    std::string silentBecause;
    // Whatever made the first attempt fail leads here; if the silent one fails as well, its error
    // is the one reported.
    if (!opened && settings.audio != platform::RecordingAudio::None) {
        // A video without a sound track still records.
        silentBecause = opened.error();
        platform::VideoRecordingSettings silent = settings;
        silent.audio = platform::RecordingAudio::None;
        opened = platform::FfmpegVideoRecorder::open(silent);
    }
    if (!opened) return platform::Error { "cannot record: " + opened.error() };
    auto video = record(driver, **opened, recording, recorded);
    if (video) video->silentBecause = silentBecause;
    return video;
}

}
