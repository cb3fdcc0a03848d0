#pragma once

#include "Storage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace service {

struct RenderWorkerConfig {
    /// The snowtrot-render program and the app's install folder (the packaged video, the table).
    std::string renderBinary;
    std::string installDirectory;
    /// Where a render's heads and outputs lie while it runs.
    std::string workDirectory;
    /// Unique among the workers sharing one database.
    std::string name;
    /// Longer than any render: a job held longer is taken to belong to a dead worker.
    int64_t leaseMillis = int64_t(15) * 60 * 1000;
    int maxAttempts = 3;
    /// How long a failed job waits before it is tried again.
    int64_t retryMillis = int64_t(30) * 1000;
    /// How long an idle worker waits before asking for work again.
    int idleMillis = 1000;
    /// Handed to the render program as they are (a short clip for tests: "--seconds", "2").
    std::vector<std::string> extraArguments;
};

/// Takes render jobs from the storage and renders each make in a child process of the render
/// program, one at a time; the video and poster go into the storage, a failure's reason with them.
class RenderWorker {
public:
    RenderWorker(Storage& storage, RenderWorkerConfig config, std::function<void(std::string_view)> log);
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    /// Renders the next job, if there is one; false when there was none.
    bool runOnce();
    /// Runs jobs on a thread of its own until `stop` (or the worker goes).
    void start();
    void stop();

private:
    /// Empty on success, else why the render failed.
    std::string render(const Storage::RenderJob& job, const std::string& folder);

    Storage& store;
    RenderWorkerConfig workerConfig;
    std::function<void(std::string_view)> logLine;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::chrono::steady_clock::time_point lastStorageComplaint {};
};

/// By elf, the index of the casting whose head it wears, -1 for none: the roles of a template name
/// its elves in casting order, so a make of n heads casts the first n elves.
std::vector<int> elvesOfRoles(const std::vector<std::string>& roleIds);

}
