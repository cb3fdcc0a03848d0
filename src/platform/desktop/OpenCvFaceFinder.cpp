#include "OpenCvFaceFinder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <future>
#include <numbers>
#include <platform/Log.h>
#include <platform/UiQueue.h>

#if SNOWTROT_WITH_OPENCV
#include <opencv2/core/persistence.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#endif

namespace platform {

#if SNOWTROT_WITH_OPENCV

namespace {

    constexpr double DEGREES = std::numbers::pi / 180;
    // The face is cut out of the full picture at this size to look for its eyes, so that a face
    // that is small in the reduced copy still has eyes of a findable size.
    constexpr int PATCH = 200;

    struct Candidate {
        Point centre; // in the stored picture's pixels
        double side = 0;
        double tilt = 0; // degrees, clockwise, in the upright picture
        int votes = 0;
    };

    cv::Mat toCv(const Matrix& m) { return (cv::Mat_<double>(2, 3) << m.a, m.c, m.tx, m.b, m.d, m.ty); }

    // Geometry is worked out in continuous coordinates (a pixel's centre at +0.5); OpenCV's warps
    // put pixel centres on whole numbers.
    Matrix forPixelCentres(const Matrix& continuous)
    {
        return Matrix::translation(0.5, 0.5).concat(continuous).concat(Matrix::translation(-0.5, -0.5));
    }

}

struct OpenCvFaceFinder::Detector {
    cv::CascadeClassifier face;
    cv::CascadeClassifier eye;
    // One more face cascade for each tilt but the first: the tilts are searched side by side,
    // which the cascade's own threads do far less well on a small picture.
    std::vector<cv::CascadeClassifier> tiltedFaces;

    // Only one search at a time may use the cascades (they keep working buffers).
    std::mutex busy;
    // Reading the cascades takes a good part of a second: the worker does it when the finder is
    // made, and a search waits for it.
    std::promise<bool> loading;
    std::shared_future<bool> loaded = loading.get_future().share();
    std::atomic<bool> failed { false };

    void load(const std::string& faceFile, const std::string& eyeFile, size_t tilts)
    {
        bool ok = false;
        try {
            ok = face.load(faceFile) && eye.load(eyeFile);
            // The file is parsed once; each copy is built from what was read.
            cv::FileStorage stored(faceFile, cv::FileStorage::READ);
            tiltedFaces.resize(tilts);
            for (auto& copy : tiltedFaces)
                ok = ok && copy.read(stored.getFirstTopLevelNode());
            if (!ok) logWarning("faces: the cascades cannot be read; faces are not looked for");
        } catch (const cv::Exception& error) {
            logWarning(std::string("faces: the cascades cannot be read: ") + error.what());
        }
        failed = !ok;
        loading.set_value(ok);
    }

    std::vector<Face> find(const Bitmap& picture, int turnDegrees, const Options& options)
    {
        if (!loaded.get()) return {};
        std::lock_guard lock(busy);
        if (picture.isEmpty()) return {};
        // Straight ARGB words are B, G, R, A bytes in memory on this little-endian desktop.
        cv::Mat bgra(picture.height(), picture.width(), CV_8UC4,
            const_cast<uint32_t*>(
                picture.pixels().data())); // NOLINT(cppcoreguidelines-pro-type-const-cast): read only
        cv::Mat grey;
        cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);

        const double k
            = std::min(1.0, double(options.searchSide) / std::min(picture.width(), picture.height()));
        cv::Mat reduced;
        if (k < 1)
            cv::resize(grey, reduced, cv::Size(), k, k, cv::INTER_AREA);
        else
            reduced = grey;
        const double scaleX = double(reduced.cols) / picture.width();
        const double scaleY = double(reduced.rows) / picture.height();

        const int turn = ((turnDegrees % 360) + 360) % 360;
        const bool sideways = turn == 90 || turn == 270;
        const double uprightWidth = sideways ? reduced.rows : reduced.cols;
        const double uprightHeight = sideways ? reduced.cols : reduced.rows;

        std::vector<double> tilts { 0 };
        for (double tilt : options.tilts)
            tilts.insert(tilts.end(), { -tilt, tilt });

        const int minSide = std::max(24, int(std::min(uprightWidth, uprightHeight) / 10));
        std::vector<std::vector<Candidate>> byTilt(tilts.size());
        auto search = [&](size_t index) {
            const double tilt = tilts[index];
            cv::CascadeClassifier& cascade = index == 0 ? face : tiltedFaces[index - 1];
            // Stored picture -> reduced -> upright -> turned back by the tilt, so that a face tilted
            // by `tilt` stands upright in the canvas.
            // The canvas keeps the upright picture's size: only its corners, where a tilted face
            // would hardly be, fall off.
            const double canvasWidth = std::ceil(uprightWidth), canvasHeight = std::ceil(uprightHeight);
            Matrix toCanvas = Matrix::translation(-picture.width() / 2.0, -picture.height() / 2.0)
                                  .concat(Matrix::scaling(scaleX, scaleY))
                                  .concat(Matrix::rotation((turn - tilt) * DEGREES))
                                  .concat(Matrix::translation(canvasWidth / 2, canvasHeight / 2));
            const Matrix fromReduced
                = Matrix::scaling(1 / scaleX, 1 / scaleY).concat(toCanvas); // reduced -> canvas
            cv::Mat canvas;
            cv::warpAffine(reduced, canvas, toCv(forPixelCentres(fromReduced)),
                cv::Size(int(canvasWidth), int(canvasHeight)), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            cv::equalizeHist(canvas, canvas);

            std::vector<cv::Rect> found;
            std::vector<int> votes;
            cascade.detectMultiScale(canvas, found, votes, 1.2, 2, 0, cv::Size(minSide, minSide));
            const Matrix back = toCanvas.inverted();
            for (size_t i = 0; i < found.size(); ++i) {
                const auto& r = found[i];
                const Point centre = back.transformPoint({ r.x + r.width / 2.0, r.y + r.height / 2.0 });
                byTilt[index].push_back({ centre, r.width / std::sqrt(scaleX * scaleY), tilt, votes[i] });
            }
        };
        cv::parallel_for_(cv::Range(0, int(tilts.size())), [&](const cv::Range& range) {
            for (int index = range.start; index < range.end; ++index)
                search(size_t(index));
        });
        std::vector<Candidate> candidates;
        for (const auto& found : byTilt)
            candidates.insert(candidates.end(), found.begin(), found.end());

        // The same face is found at neighbouring tilts: each keeps its best-voted finding.
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.votes != b.votes ? a.votes > b.votes : std::abs(a.tilt) < std::abs(b.tilt);
        });
        std::vector<Candidate> faces;
        for (const auto& candidate : candidates) {
            const bool seen = std::any_of(faces.begin(), faces.end(), [&](const Candidate& kept) {
                return std::hypot(kept.centre.x - candidate.centre.x, kept.centre.y - candidate.centre.y)
                    < 0.5 * std::max(kept.side, candidate.side);
            });
            if (!seen) faces.push_back(candidate);
        }
        // The largest few are confirmed at full resolution (what the reduced search alone takes
        // for a face, like a collar's ring, is dropped) and measured there in fine steps; those are
        // the ones a fit picks from, so only they get eyes.
        auto bySide = [](const Candidate& a, const Candidate& b) { return a.side > b.side; };
        std::sort(faces.begin(), faces.end(), bySide);
        std::vector<Candidate> confirmed;
        for (size_t i = 0; i < faces.size(); ++i)
            if (i >= 3 || refine(grey, faces[i], turn)) confirmed.push_back(faces[i]);
        std::stable_sort(confirmed.begin(), confirmed.end(), bySide);

        std::vector<Face> answer;
        for (size_t i = 0; i < confirmed.size(); ++i) {
            const auto& f = confirmed[i];
            Face out;
            out.box = { f.centre.x - f.side / 2, f.centre.y - f.side / 2, f.side, f.side };
            if (i < 2) out.eyes = findEyes(grey, f, turn);
            answer.push_back(out);
        }
        return answer;
    }

    /// A PATCH x PATCH square of the full picture, `span` picture pixels wide about the face's
    /// centre, turned so that the face stands upright in it; and the patch-to-picture transform.
    static std::pair<cv::Mat, Matrix> facePatch(
        const cv::Mat& grey, const Candidate& f, double span, int turn)
    {
        const Matrix patchToPicture = Matrix::translation(-PATCH / 2.0, -PATCH / 2.0)
                                          .concat(Matrix::scaling(span / PATCH, span / PATCH))
                                          .concat(Matrix::rotation((f.tilt - turn) * DEGREES))
                                          .concat(Matrix::translation(f.centre.x, f.centre.y));
        cv::Mat patch;
        cv::warpAffine(grey, patch, toCv(forPixelCentres(patchToPicture)), cv::Size(PATCH, PATCH),
            cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        cv::equalizeHist(patch, patch);
        return { patch, patchToPicture };
    }

    /// Looks at a face found in the reduced copy again, in the full picture about where it was
    /// found: false when it is not found there; else its centre and size, a few times closer.
    bool refine(const cv::Mat& grey, Candidate& f, int turn)
    {
        const auto [patch, patchToPicture] = facePatch(grey, f, 2 * f.side, turn);
        // Fine steps find a real face many times over; a pattern that only looks like one at a
        // glance is found a few times.
        std::vector<cv::Rect> found;
        face.detectMultiScale(patch, found, 1.04, 8, 0, cv::Size(PATCH * 3 / 10, PATCH * 3 / 10),
            cv::Size(PATCH * 7 / 10, PATCH * 7 / 10));
        const cv::Rect* best = nullptr;
        double nearest = PATCH * 0.2;
        for (const auto& r : found) {
            const double distance
                = std::hypot(r.x + r.width / 2.0 - PATCH / 2.0, r.y + r.height / 2.0 - PATCH / 2.0);
            if (distance < nearest) {
                best = &r;
                nearest = distance;
            }
        }
        if (!best) return false;
        f.centre
            = patchToPicture.transformPoint({ best->x + best->width / 2.0, best->y + best->height / 2.0 });
        f.side = best->width * 2 * f.side / PATCH;
        return true;
    }

    std::optional<std::pair<Point, Point>> findEyes(const cv::Mat& grey, const Candidate& f, int turn)
    {
        // The face upright in the patch, filling it.
        const auto [patch, patchToPicture] = facePatch(grey, f, f.side, turn);

        // Eyes sit in the upper part of a face's box.
        const cv::Rect band(0, PATCH * 12 / 100, PATCH, PATCH * 48 / 100);
        std::vector<cv::Rect> found;
        eye.detectMultiScale(patch(band), found, 1.05, 3, 0, cv::Size(PATCH / 10, PATCH / 10),
            cv::Size(PATCH * 2 / 5, PATCH * 2 / 5));

        // The best eye on each side: nearest where an eye usually is.
        struct Best {
            Point centre;
            double distance = 1e9;
        } left, right;
        for (const auto& r : found) {
            const Point centre { r.x + r.width / 2.0, band.y + r.y + r.height / 2.0 };
            const bool isLeft = centre.x < PATCH / 2.0;
            const Point usual { PATCH * (isLeft ? 0.3 : 0.7), PATCH * 0.38 };
            const double distance = std::hypot(centre.x - usual.x, centre.y - usual.y);
            Best& side = isLeft ? left : right;
            if (distance < side.distance) side = { centre, distance };
        }
        if (left.distance > PATCH || right.distance > PATCH) return std::nullopt;
        // Two findings that do not make a pair of eyes (one above the other, or too close or far
        // apart) are no eye line.
        const double dx = right.centre.x - left.centre.x, dy = right.centre.y - left.centre.y;
        if (dx < PATCH * 0.2 || dx > PATCH * 0.7 || std::abs(dy) > dx * 0.35) return std::nullopt;
        return std::pair { patchToPicture.transformPoint(left.centre),
            patchToPicture.transformPoint(right.centre) };
    }
};

OpenCvFaceFinder::OpenCvFaceFinder(Options options)
    : finderOptions(std::move(options))
{
    const std::string faceFile = finderOptions.cascadeFolder + "/haarcascade_frontalface_alt2.xml";
    const std::string eyeFile = finderOptions.cascadeFolder + "/haarcascade_eye.xml";
    std::error_code error;
    if (!std::filesystem::is_regular_file(faceFile, error)
        || !std::filesystem::is_regular_file(eyeFile, error)) {
        logInfo("faces: no cascades in " + finderOptions.cascadeFolder + "; faces are not looked for");
        return;
    }
    detector = std::make_unique<Detector>();
    worker = std::thread([this, faceFile, eyeFile] {
        detector->load(faceFile, eyeFile, 2 * finderOptions.tilts.size());
        serve();
    });
}

std::vector<Face> OpenCvFaceFinder::findNow(const Bitmap& picture, int turnDegrees) const
{
    if (!detector) return {};
    try {
        return detector->find(picture, turnDegrees, finderOptions);
    } catch (const cv::Exception& error) {
        logWarning(std::string("faces: the search failed: ") + error.what());
        return {};
    }
}

#else

struct OpenCvFaceFinder::Detector { };

OpenCvFaceFinder::OpenCvFaceFinder(Options options)
    : finderOptions(std::move(options))
{
    logInfo("faces: built without a face detector; faces are not looked for");
}

std::vector<Face> OpenCvFaceFinder::findNow(const Bitmap&, int) const { return {}; }

#endif

OpenCvFaceFinder::OpenCvFaceFinder()
    : OpenCvFaceFinder(Options {})
{
}

OpenCvFaceFinder::~OpenCvFaceFinder()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
        queue.clear();
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

#if SNOWTROT_WITH_OPENCV
bool OpenCvFaceFinder::isAvailable() const { return detector && !detector->failed; }
#else
bool OpenCvFaceFinder::isAvailable() const { return false; }
#endif

void OpenCvFaceFinder::findFaces(std::shared_ptr<const Bitmap> picture, int turnDegrees, Answer answer)
{
    if (!detector || !picture) {
        postToUiThread([answer = std::move(answer)] { answer({}); });
        return;
    }
    {
        std::lock_guard lock(mutex);
        queue.push_back({ std::move(picture), turnDegrees, std::move(answer) });
    }
    wake.notify_one();
}

void OpenCvFaceFinder::serve()
{
    while (true) {
        Request request;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) return;
            request = std::move(queue.front());
            queue.pop_front();
        }
        auto faces = findNow(*request.picture, request.turnDegrees);
        // The picture is let go here, on the worker, not on the UI thread.
        request.picture.reset();
        postToUiThread([answer = std::move(request.answer), faces = std::move(faces)]() mutable {
            answer(std::move(faces));
        });
    }
}

}
