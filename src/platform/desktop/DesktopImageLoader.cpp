/*
 * Loads pictures from bytes or from an address, decodes them off the UI thread and reports the
 * outcome on it. A finished download joins the same job queue as bytes handed in directly; the
 * worker decodes in order and posts the result, and State::deliver finds the handlers. An entry in
 * State::loads is what keeps a load wanted: cancelling removes it, so a result still under way is
 * dropped. The map has no lock, so calls belong on the UI thread.
 */
#include "DesktopImageLoader.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <platform/Codecs.h>
#include <platform/HttpClient.h>
#include <platform/Log.h>
#include <platform/UiQueue.h>
#include <thread>

namespace platform {

// What the UI thread knows of the loads in flight. Work posted from the worker holds it weakly, so
// an answer arriving after the loader is gone finds nobody to call.
struct DesktopImageLoader::State {
    struct Load {
        ImageLoadHandlers handlers;
        HttpRequestId request = NO_HTTP_REQUEST;
    };
    ImageLoadId nextId = 0;
    std::map<ImageLoadId, Load> loads;

    static void deliver(const std::weak_ptr<State>& weak, ImageLoadId id, Result<Bitmap> outcome)
    {
        auto state = weak.lock();
        if (!state) return;
        auto found = state->loads.find(id);
        if (found == state->loads.end()) return; // cancelled
        // Taken out and erased before the call, so a handler may start or cancel loads without
        // disturbing the entry being worked on.
        ImageLoadHandlers handlers = std::move(found->second.handlers);
        state->loads.erase(found);
        if (outcome.ok()) {
            if (handlers.complete) handlers.complete(std::move(outcome).value());
        } else {
            logInfo("image loader: " + outcome.error());
            if (handlers.ioError) handlers.ioError(outcome.error());
        }
    }

    // Called from the worker as well as the UI thread, so it only passes the weak pointer on and
    // leaves locking it to deliver. The shared pointer lets the task be copied without copying
    // pixels.
    static void post(const std::weak_ptr<State>& weak, ImageLoadId id, Result<Bitmap> outcome)
    {
        auto shared = std::make_shared<Result<Bitmap>>(std::move(outcome));
        postToUiThread([weak, id, shared] { deliver(weak, id, std::move(*shared)); });
    }
};

class DesktopImageLoader::Worker {
public:
    explicit Worker(std::weak_ptr<State> state)
        : sharedState(std::move(state))
        , thread([this] { run(); })
    {
    }

    // The flag is set under the mutex; otherwise the worker could miss the wake-up between its
    // check and its sleep. Queued jobs are abandoned, but join waits for a decode already running.
    ~Worker()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }

    void decode(ImageLoadId id, std::vector<uint8_t> bytes, int fitSide = 0)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back({ id, std::move(bytes), fitSide });
        }
        wake.notify_one();
    }

private:
    struct Job {
        ImageLoadId id;
        std::vector<uint8_t> bytes;
        int fitSide = 0;
    };

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Decoding happens outside the lock, so queueing a job does not wait for a picture.
            Result<Bitmap> outcome = job.bytes.empty() ? Result<Bitmap>(Error { "no picture bytes" })
                                                       : decodeImage(job.bytes, job.fitSide);
            State::post(sharedState, job.id, std::move(outcome));
        }
    }

    std::weak_ptr<State> sharedState;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread thread; // last: it starts running once everything above exists
};

DesktopImageLoader::DesktopImageLoader(HttpClient& http)
    : httpClient(http)
    , sharedState(std::make_shared<State>())
    , worker(std::make_unique<Worker>(sharedState))
{
}

// Once the worker is joined no more decodes are posted. Results already posted find the state
// gone, so loads still open end without a handler being called.
DesktopImageLoader::~DesktopImageLoader()
{
    worker.reset();
    for (auto& [id, load] : sharedState->loads)
        if (load.request != NO_HTTP_REQUEST) httpClient.cancel(load.request);
}

ImageLoadId DesktopImageLoader::loadBytes(std::vector<uint8_t> bytes, ImageLoadHandlers handlers, int fitSide)
{
    ImageLoadId id = ++sharedState->nextId;
    sharedState->loads[id] = { std::move(handlers), NO_HTTP_REQUEST };
    worker->decode(id, std::move(bytes), fitSide);
    return id;
}

ImageLoadId DesktopImageLoader::loadUrl(const std::string& address, ImageLoadHandlers handlers, int fitSide)
{
    ImageLoadId id = ++sharedState->nextId;
    sharedState->loads[id] = { std::move(handlers), NO_HTTP_REQUEST };

    std::weak_ptr<State> weak = sharedState;
    auto status = std::make_shared<int>(0);
    // Failures go through the UI queue too, so the caller's handler does not run inside the HTTP
    // client's callback.
    auto fail = [weak, id](const std::string& reason) { State::post(weak, id, Error { reason }); };
    HttpHandlers http;
    http.status = [status](int code) { *status = code; };
    http.ioError = fail;
    http.securityError = fail;
    // The worker is reached through the state's owner only while the loader lives: a download that
    // finishes after it is gone was cancelled with it.
    http.complete = [this, weak, id, status, fail, fitSide](std::vector<uint8_t> body) {
        auto state = weak.lock();
        if (!state || !state->loads.contains(id)) return;
        // The download is over; from here on a cancel has only the entry to drop.
        state->loads[id].request = NO_HTTP_REQUEST;
        if (*status < 200 || *status > 299) {
            fail("download answered with HTTP status " + std::to_string(*status));
            return;
        }
        worker->decode(id, std::move(body), fitSide);
    };
    HttpRequest request;
    request.method = HttpMethod::Get;
    request.url = address;
    sharedState->loads[id].request = httpClient.send(std::move(request), std::move(http));
    return id;
}

// Calls no handler itself. Unknown, finished or already cancelled ids are ignored. A decode
// already queued still runs, and deliver drops its result.
void DesktopImageLoader::cancel(ImageLoadId id)
{
    auto found = sharedState->loads.find(id);
    if (found == sharedState->loads.end()) return;
    if (found->second.request != NO_HTTP_REQUEST) httpClient.cancel(found->second.request);
    sharedState->loads.erase(found);
}

}
