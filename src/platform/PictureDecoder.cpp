/*
 * Runs picture decoding on a fixed set of threads that share one queue under a mutex. decodeFile
 * wraps a decodePictureFile call in a packaged task, queues it and hands back its future; work,
 * the loop of each thread, takes tasks from the front and runs them. The destructor raises the
 * stop flag, empties the queue and joins the threads.
 */
#include "PictureDecoder.h"

#include "Files.h"

#include <algorithm>
#include <pthread.h>

namespace platform {

DecodedFile decodePictureFile(const std::string& path, ImageFormat format, PngChecks checks)
{
    DecodedFile outcome;
    auto bytes = files::readAll(path);
    if (!bytes) return outcome;
    outcome.readable = true;
    outcome.picture = format == ImageFormat::Png ? decodePng(*bytes, checks) : decodeJpeg(*bytes);
    return outcome;
}

PictureDecoder::PictureDecoder(int threads)
{
    const int count = threads > 0 ? threads : defaultThreadCount();
    m_threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { work(); });
}

PictureDecoder::~PictureDecoder()
{
    {
        // The flag changes under the mutex, so a worker about to wait cannot miss it.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Files nobody will take any more; their futures report a broken promise if asked.
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

int PictureDecoder::defaultThreadCount()
{
    const int cores = int(std::thread::hardware_concurrency());
    // An unknown core count comes back as 0 and still gives 1; 4 cores give 3, 12 give 8.
    return std::clamp(cores - 1, 1, 8);
}

std::future<DecodedFile> PictureDecoder::decodeFile(std::string path, ImageFormat format, PngChecks checks)
{
    std::packaged_task<DecodedFile()> job(
        [path = std::move(path), format, checks] { return decodePictureFile(path, format, checks); });
    // Must come before the move into the queue, which leaves `job` without a task.
    auto outcome = job.get_future();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return outcome;
}

void PictureDecoder::work()
{
    // Named for profiles and debuggers, where its time is told apart from the UI thread's.
    pthread_setname_np(pthread_self(), "pictures");
    for (;;) {
        std::packaged_task<DecodedFile()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the mutex released, so that other workers can take files meanwhile; an
        // exception ends up in the future.
        job();
    }
}

}
