#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <platform/FaceFinder.h>
#include <string>
#include <thread>

namespace platform {

/// The desktop's face detector: boosted cascades of a frontal face and of an eye (from the
/// opencv-data package), run on a reduced grey copy of the picture turned upright and then tilted
/// by a few angles, so that faces tilted up to about 45 degrees are found; each face found is looked
/// at again in the full picture for its exact size and its eyes. One worker thread reads the
/// cascades when the finder is made and then serves the requests in order, handing each answer to
/// the UI queue. Unavailable where the build had no OpenCV or the cascades are missing.
class OpenCvFaceFinder : public FaceFinder {
public:
    struct Options {
        /// Where haarcascade_frontalface_alt2.xml and haarcascade_eye.xml are.
        std::string cascadeFolder = "/usr/share/opencv4/haarcascades";
        /// The tilts tried either way of upright, in degrees (0 is always tried).
        std::vector<double> tilts = { 20, 40 };
        /// The reduced copy's shorter side, in pixels.
        int searchSide = 360;
    };

    explicit OpenCvFaceFinder(Options options);
    OpenCvFaceFinder();
    /// Waits for the request being served; requests still queued are dropped unanswered.
    ~OpenCvFaceFinder() override;
    OpenCvFaceFinder(const OpenCvFaceFinder&) = delete;
    OpenCvFaceFinder& operator=(const OpenCvFaceFinder&) = delete;

    bool isAvailable() const override;
    void findFaces(std::shared_ptr<const Bitmap> picture, int turnDegrees, Answer answer) override;

    /// The same search on the calling thread, largest face first (the benchmark and the tests).
    std::vector<Face> findNow(const Bitmap& picture, int turnDegrees) const;

private:
    struct Detector;
    struct Request {
        std::shared_ptr<const Bitmap> picture;
        int turnDegrees = 0;
        Answer answer;
    };
    void serve();

    Options finderOptions;
    std::unique_ptr<Detector> detector; // null when unavailable
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Request> queue;
    bool stopping = false;
    std::thread worker; // reads the cascades, then serves
};

}
