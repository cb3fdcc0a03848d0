#pragma once

#include <functional>
#include <platform/Result.h>
#include <platform/VideoRecorder.h>
#include <string>

namespace driver {

class AppDriver;

/// How `record` takes the app's pictures into a video.
struct VideoRecording {
    /// The video's picture size; a screenshot of another size is cut to it (or padded) from its
    /// top-left corner. 0: the recorder's size must be the screen's.
    int width = 0;
    int height = 0;
    /// The number of the picture the app shows now, in its own numbering (below 0: none yet). Each
    /// number goes to the video once, in order; numbers it skipped after the first repeat the
    /// picture before. Unset: every frame is the next picture.
    std::function<int()> pictureNumber;
    /// Pictures numbered past this one are left out; -1: none is.
    int lastPicture = -1;
    /// The recording ends before a frame in which this holds.
    std::function<bool()> finished;
    /// And at the latest after this much virtual time.
    double maxSeconds = 600;
    /// Each frame's virtual length.
    double frameSeconds = 1.0 / 60;
};

/// What a recording took, in real time where it says seconds.
struct RecordedVideo {
    int pictures = 0; // in the video
    int repeated = 0; // of them, repeats for numbers the app skipped
    bool finished = false; // `finished` held before the time ran out
    double frameSeconds = 0; // the app's frames
    double drawSeconds = 0; // the screenshots
    double encodeSeconds = 0; // handing the pictures to the recorder
    /// Empty when the video has the sound asked for; else why it was recorded silent.
    std::string silentBecause;
};

/// Steps the app's frames and gives each new picture it shows to `recorder`, until `finished`
/// holds or the time runs out; `recorded`, when given, is told each picture's number as it goes
/// in (for progress and screenshots). Finishes the recorder; its failure, or one of a picture, is
/// the error.
[[nodiscard]] platform::Result<RecordedVideo> record(AppDriver& driver, platform::VideoRecorder& recorder,
    const VideoRecording& recording,
    const std::function<void(int number, const RecordedVideo& soFar)>& recorded = {});

/// The same into the desktop's recorder with `settings` (its size is the recording's); a sound
/// track that cannot be opened leaves the video silent, and says why.
[[nodiscard]] platform::Result<RecordedVideo> record(AppDriver& driver,
    const platform::VideoRecordingSettings& settings, VideoRecording recording,
    const std::function<void(int number, const RecordedVideo& soFar)>& recorded = {});

}
