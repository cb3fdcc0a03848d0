/*
 * Runs picture decodes on a fixed set of worker threads fed from one first-in, first-out queue.
 * Both submitting methods wrap their work in a packaged task, queue it under the mutex and wake
 * one worker, which fills the future the caller holds. The mutex guards the queue and the stop
 * flag, the only state the threads share here.
 */
#include "PictureDecoder.h"

#include "Files.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace platform {

DecodedFile decodePictureFile(const std::string& path, ImageFormat format, PngChecks checks)
{
    DecodedFile outcome;
    auto bytes = files::readAll(path);
    // An unreadable file keeps the default outcome: not readable, with the "not decoded" error as
    // its picture.
    if (!bytes) return outcome;
    outcome.readable = true;
    outcome.picture = format == ImageFormat::Png ? decodePng(*bytes, checks) : decodeJpeg(*bytes);
    return outcome;
}

PictureDecoder::PictureDecoder(int threads)
{
    const int count = threads > 0 ? threads : defaultThreadCount();
    decoders.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        decoders.emplace_back([this] { work(); });
}

PictureDecoder::~PictureDecoder()
{
    {
        // Set under the lock, so a worker that has just found the queue empty cannot miss the
        // wake-up and sleep through the join.
        std::lock_guard lock(mutex);
        stopping = true;
        // Files nobody will take any more; their futures report a broken promise if asked.
        jobs.clear();
    }
    wake.notify_all();
    for (auto& thread : decoders)
        thread.join();
}

int usableCores()
{
    // The cores this process may run on, which a phone's scheduler or `taskset` may hold below
    // the cores the machine has.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// With 32 usable cores this gives 16 workers.
int PictureDecoder::defaultThreadCount() { return std::clamp(usableCores(), 1, MAX_THREADS); }

std::future<DecodedFile> PictureDecoder::decodeFile(std::string path, ImageFormat format, PngChecks checks)
{
    std::packaged_task<DecodedFile()> job(
        [path = std::move(path), format, checks] { return decodePictureFile(path, format, checks); });
    // Taken before the move below, which leaves this task without a state to get a future from.
    auto outcome = job.get_future();
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    return outcome;
}

std::future<DecodedFile> PictureDecoder::decode(std::function<Result<Bitmap>()> work)
{
    std::packaged_task<DecodedFile()> job([work = std::move(work)] {
        DecodedFile outcome;
        // No file is read here, so a failure shows only in the picture's result.
        outcome.readable = true;
        outcome.picture = work();
        return outcome;
    });
    auto outcome = job.get_future();
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    return outcome;
}

void PictureDecoder::work()
{
    // Named for profiles and debuggers, where its time is told apart from the UI thread's.
    pthread_setname_np(pthread_self(), "pictures");
    for (;;) {
        std::packaged_task<DecodedFile()> job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Run with the mutex released, so other workers decode meanwhile. An exception lands in
        // the task's future and the worker carries on.
        job();
    }
}

}
