#pragma once

#include <platform/Video.h>
#include <vector>

namespace platform {

class FfmpegVideoStream;

/// Video streams on FFmpeg. Each stream decodes on its own worker thread a few pictures ahead of
/// its clock and converts them to straight ARGB there, so that handing a picture over is a copy, or
/// for a take an exchange of pixel buffers.
///
/// In lockstep mode (tests, the headless demo) a copy waits for the worker until the picture due at
/// the stream's position is decoded, so the picture shown at clock time t is always the one the
/// file shows at t, however fast the worker runs. Otherwise (a device) a copy never waits and gives
/// the latest due picture the worker has finished.
class FfmpegVideo : public Video {
public:
    struct Options {
        bool lockstep = false;
        /// Threads the decoder itself may use; 1 keeps each stream's decoding on its one worker.
        int decoderThreads = 1;
        /// Pictures decoded ahead of the clock.
        int picturesAhead = 4;
        /// The longest a lockstep copy waits for its picture, in wall seconds, before it gives up
        /// with a log line rather than hang on a stuck file.
        double lockstepTimeout = 20;
        /// Pictures of a stacked 4:2:0 file keep their decoded planes (a reference, not a copy),
        /// for `VideoStream::shownPlanes`.
        bool keepPlanes = false;
        /// With `keepPlanes`, the rows above this one are not converted to ARGB and hold no
        /// picture: for a reader that takes only the rows below from the canvas.
        int argbFromRow = 0;
    };

    FfmpegVideo();
    explicit FfmpegVideo(Options options);
    ~FfmpegVideo() override;
    FfmpegVideo(const FfmpegVideo&) = delete;
    FfmpegVideo& operator=(const FfmpegVideo&) = delete;

    std::unique_ptr<VideoStream> open(const std::string& path) override;
    void advance(double seconds) override;

    const Options& options() const { return videoOptions; }

    /// The open streams, shared with them: a stream may outlive the service (the app keeps its
    /// stream for the life of the process) and still takes itself off the list when it goes.
    struct Streams {
        std::vector<FfmpegVideoStream*> open;
    };

private:
    Options videoOptions;
    std::shared_ptr<Streams> sharedStreams;
};

}
