#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <platform/Analytics.h>
#include <string>

namespace platform {

class HttpClient;

struct AnalyticsOptions {
    /// The collection address hits are posted to as Measurement Protocol hits; empty keeps them in
    /// the local JSON-lines file. An address ending in "/collect" takes single hits and its
    /// sibling ".../batch" takes several at once; any other address takes every batch itself.
    std::string collectUrl;
    /// Carries the hits; not owned, and it must outlive the analytics. Without one hits stay local.
    HttpClient* http = nullptr;
    /// Hits kept waiting while a batch is out; beyond it the oldest are dropped.
    size_t maxQueuedHits = 200;
    /// The local file's size at which it is moved aside to "analytics.jsonl.1" (replacing the older
    /// one) and begun again, so that at most about twice this stays on the disk.
    size_t maxFileBytes = 1 << 20;
    /// The clock that dates hits for their queue time; the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

/// Analytics on a desktop. With a collection address (and a tracking id from the app) every view
/// and event goes out as a Measurement Protocol hit over HTTP: hits sent in one frame leave
/// together in one batch after the frame (up to 20 hits, 16 kB), never more than one batch at a
/// time, and a batch the network or the collector refuses is dropped without a retry. Otherwise
/// every hit is appended as one JSON line to "analytics.jsonl" in the storage folder, e.g.
/// {"type":"view","screen":"Home",...} or {"type":"event","category":...}. The file is written
/// only while this process holds the storage folder's lock (a second instance keeps nothing) and
/// is rotated at `maxFileBytes`, one old file kept.
class DesktopAnalytics : public Analytics {
public:
    static constexpr size_t MAX_HITS_PER_BATCH = 20;
    static constexpr size_t MAX_HIT_BYTES = 8192;
    static constexpr size_t MAX_BATCH_BYTES = 16384;
    /// The anonymous client id of this installation, kept in the storage folder.
    static constexpr const char* CLIENT_ID_FILE = "analytics-client-id";

    explicit DesktopAnalytics(std::string storageDirectory, AnalyticsOptions options = {});
    ~DesktopAnalytics() override;

    bool isSupported() const override { return true; }
    AnalyticsTracker* tracker(const std::string& trackingId) override;

    const std::string& path() const { return filePath; }
    /// Whether trackers for a tracking id post their hits rather than keeping them in the file.
    bool sendsHits() const { return !analyticsOptions.collectUrl.empty() && analyticsOptions.http; }

private:
    std::string storageFolder;
    std::string filePath;
    AnalyticsOptions analyticsOptions;
    std::map<std::string, std::unique_ptr<AnalyticsTracker>> trackers;
};

}
