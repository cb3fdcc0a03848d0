#pragma once

#include "Bitmap.h"
#include "Codecs.h"
#include "Result.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

/// The cores the calling process may run on (its affinity), at least one.
int usableCores();

/// What became of one picture file: whether it could be read at all, then the decoder's bitmap or
/// its reason.
struct DecodedFile {
    bool readable = false;
    Result<Bitmap> picture = Error { "not decoded" };
};

/// Reads and decodes one picture file on the calling thread: PNG or JPEG as `format` says
/// (anything else decodes as JPEG, whose decoder refuses what it is not).
DecodedFile decodePictureFile(
    const std::string& path, ImageFormat format, PngChecks checks = PngChecks::Full);

/// Reads and decodes picture files on worker threads, so that many files decode at once on a
/// device with several cores while the UI thread keeps its frames. Each file's outcome comes back
/// through its own future, so the caller takes them in whatever order it needs.
/// Going away drops the files not yet started and waits for the ones being decoded.
class PictureDecoder {
public:
    /// `threads` at or below zero picks `defaultThreadCount()`.
    explicit PictureDecoder(int threads = 0);
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    /// Starts `decodePictureFile` of that file on a worker.
    std::future<DecodedFile> decodeFile(
        std::string path, ImageFormat format, PngChecks checks = PngChecks::Full);

    /// Runs a picture's decode of any other kind (from bytes in memory) on a worker, in turn.
    std::future<DecodedFile> decode(std::function<Result<Bitmap>()> work);

    int threadCount() const { return int(decoders.size()); }
    /// One worker a core the process may use (a two-core phone gets two): the UI thread mostly
    /// waits for them while pictures decode. At most `MAX_THREADS`.
    static int defaultThreadCount();
    static constexpr int MAX_THREADS = 16;

private:
    void work();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<DecodedFile()>> jobs;
    bool stopping = false;
    std::vector<std::thread> decoders; // last: started once the queue exists, joined first
};

}
