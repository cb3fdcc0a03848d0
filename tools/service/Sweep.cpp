/*
 * Clears stored blobs that nothing needs any more, once at start and then periodically on a
 * background thread. Each round lists the store, reads the names the rows hold, removes what is
 * old enough and unneeded, and logs a failure or a non-zero count. A failed round ends early but
 * not the thread, so the next round tries again.
 */
#include "Sweep.h"

#include <chrono>
#include <unordered_set>

namespace service {

namespace {

    /// The advisory lock the sweep holds while it runs.
    constexpr int64_t SWEEP_LOCK = 7012;

}

platform::Result<SweepCount> sweepLeftovers(Storage& storage, int64_t now, const SweepAges& ages)
{
    auto entries = storage.blobs().list();
    if (!entries) return platform::Error { entries.error() };
    auto named = storage.namedBlobs();
    if (!named) return platform::Error { named.error() };
    const std::unordered_set<std::string> keep(named->begin(), named->end());
    SweepCount count;
    for (const auto& entry : *entries) {
        const int64_t age = now - entry.modifiedMillis;
        // An entry exactly at its limit stays. With the default ages, a two-hour-old partial goes,
        // while a finished blob of that age stays whether named or not.
        if (entry.partial ? age <= ages.partialMillis
                          : (age <= ages.orphanMillis || keep.contains(entry.name)))
            continue;
        if (auto removed = storage.blobs().remove(entry.name); !removed)
            return platform::Error { removed.error() };
        ++(entry.partial ? count.partials : count.orphans);
    }
    return count;
}

Sweeper::Sweeper(Storage& storage, std::function<void(std::string_view)> log, int64_t periodMillis)
    : store(storage)
    , logLine(std::move(log))
{
    thread = std::thread([this, periodMillis] {
        using namespace std::chrono;
        while (true) {
            const int64_t now = epochMillis();
            // Nodes sharing a database and a store sweep one at a time.
            platform::Result<SweepCount> swept = SweepCount {};
            // When another node holds the lock, `swept` keeps its zero counts and nothing is
            // logged.
            auto alone = store.runAlone(SWEEP_LOCK, [&] { swept = sweepLeftovers(store, now); });
            if (!alone)
                logLine("sweep: " + alone.error());
            else if (!swept)
                logLine("sweep: " + swept.error());
            else if (swept->partials + swept->orphans > 0)
                logLine("sweep: removed " + std::to_string(swept->partials) + " unfinished and "
                    + std::to_string(swept->orphans) + " unnamed blobs");
            std::unique_lock lock(mutex);
            // The predicate is checked before waiting, so a stop requested during a sweep ends the
            // thread without another period.
            if (wake.wait_for(lock, milliseconds(periodMillis), [this] { return stopping; })) return;
        }
    });
}

Sweeper::~Sweeper()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

}
