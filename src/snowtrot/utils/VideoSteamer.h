#pragma once

#include <cstdint>
#include <memory>
#include <platform/Bitmap.h>
#include <string>

namespace platform {
class VideoStream;
}

namespace snowtrot {

/// The frame source: the packaged dance video, the capture canvas and the frame number read from
/// the picture's bar code (never from the stream's clock). One per process; never instantiated.
///
/// The canvas is the video's picture and data strip at the asset scale: 568 x 330 at 1x, the 2x
/// file's own 1136 x 660 at 2x (shown as a scale-2 texture), with the cells read at the same places
/// scaled by it. The music of the video's sound track follows the stream: it plays while the
/// stream plays, from where the stream stands, and is silenced by `pause`.
class VideoSteamer {
public:
    VideoSteamer() = delete;

    static constexpr int WIDTH = 568;
    static constexpr int HEIGHT = 320;
    static constexpr int DATA_HEIGHT = 10;
    static inline int VIDEO_CLIP_DURATION = 61;

    /// Once per process; a second call is logged and keeps the first file. The name is relative to
    /// the install directory.
    static void initialize(const std::string& videoFileName);
    static bool isInitialized() { return initialized; }
    /// Starts the stream from its beginning, paused unless told otherwise; the frame number is -1
    /// until the first capture.
    static void selectVideo(bool paused = true);
    /// Captures the picture the stream shows into `fullFrame` and decodes its number into
    /// `currentFrame`. Throws std::logic_error before `initialize`.
    static void steamFrame();
    static void resume();
    static void pause();
    /// Seeks to `to` seconds; playing or paused stays as it was.
    static void seek(double to);
    /// Seeks to `VIDEO_CLIP_DURATION` x `toRatio` seconds.
    static void seekRatio(double toRatio);
    static int getFrame() { return currentFrame; }
    /// The stream; null before `initialize`.
    static platform::VideoStream* getVideo();

    /// Canvas pixels per picture pixel: the asset scale the canvas was made at (1 before `initialize`).
    static int frameScale() { return canvasScale; }
    /// Where the stream's clock stands, in seconds.
    static double position();
    /// True while the music sounds (it follows `resume`, `pause` and `seek`).
    static bool isMusicPlaying();

    static inline std::string videoName;
    /// The capture canvas, reused for every capture.
    static inline std::shared_ptr<platform::Bitmap> fullFrame;
    static inline int currentFrame = -1;
    static inline bool isPlaying = false;

private:
    static void attachMusic();

    static inline bool initialized = false;
    static inline int canvasScale = 1;
    static inline bool canvasBlank = true;
    static inline bool musicAttached = false;
    // The stream's picture last copied, and the canvas it went into.
    static inline int64_t copiedSerial = -1;
    static inline const platform::Bitmap* copiedInto = nullptr;
};

}
