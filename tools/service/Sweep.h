#pragma once

#include "Storage.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace service {

/// How old a leftover must be before the sweep takes it: older than any write still on its way.
struct SweepAges {
    int64_t partialMillis = int64_t(3600) * 1000;
    int64_t orphanMillis = int64_t(24) * 3600 * 1000;
};

struct SweepCount {
    int partials = 0;
    int orphans = 0;
};

/// Removes what crashes left in the blob store: unfinished writes older than an hour, and blobs that
/// no row names older than a day (a crash between a blob and its row). The names are read after the
/// listing, so a blob whose row is being written is either young or named.
platform::Result<SweepCount> sweepLeftovers(Storage& storage, int64_t now, const SweepAges& ages = {});

/// Runs the sweep at once and then every `periodMillis` on a thread of its own, until it goes.
class Sweeper {
public:
    Sweeper(Storage& storage, std::function<void(std::string_view)> log,
        int64_t periodMillis = int64_t(3600) * 1000);
    ~Sweeper();
    Sweeper(const Sweeper&) = delete;
    Sweeper& operator=(const Sweeper&) = delete;

private:
    Storage& store;
    std::function<void(std::string_view)> logLine;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

}
