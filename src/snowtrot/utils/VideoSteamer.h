#pragma once

#include <memory>
#include <platform/Bitmap.h>
#include <string>

namespace snowtrot {

/// The frame source: the packaged dance video, the 568 x 330 capture canvas and the frame number
/// read from the picture's bar code. One per process; never instantiated.
///
/// FIXME: no decoder is attached yet, so the stream shows no picture: every capture stays
/// transparent and reads frame 0, as for a file that cannot be decoded.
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
    /// Captures the current picture into `fullFrame` and reads its number into `currentFrame`.
    static void steamFrame();
    static void resume();
    static void pause();
    static void seek(double to);
    static void seekRatio(double toRatio);
    static int getFrame() { return currentFrame; }

    static inline std::string videoName;
    static inline std::shared_ptr<platform::Bitmap> fullFrame;
    static inline int currentFrame = -1;
    static inline bool isPlaying = false;
    /// Where the stream stands, in seconds.
    static double position() { return streamTime; }

private:
    static inline bool initialized = false;
    static inline double streamTime = 0;
};

}
