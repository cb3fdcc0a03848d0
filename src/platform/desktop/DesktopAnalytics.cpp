/*
 * Keeps usage hits in a local file or posts them to a collector. DesktopAnalytics::tracker makes
 * one tracker per tracking id and picks its kind. The file tracker writes each hit as a JSON line
 * at once; the posting tracker encodes it as a form string, queues it and flushes the queue from a
 * later UI-queue task, one request at a time. App name and version are copied into a hit when it
 * is made, so they must be set before the first view or event that should carry them.
 */
#include "DesktopAnalytics.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <platform/Files.h>
#include <platform/HttpClient.h>
#include <platform/Log.h>
#include <platform/UiQueue.h>
#include <random>

namespace platform {

namespace {

    // Trackers made by the same DesktopAnalytics share one file; the "tracker" field tells their
    // lines apart.
    class JsonLinesTracker : public AnalyticsTracker {
    public:
        JsonLinesTracker(std::string folder, std::string path, std::string trackingId, size_t maxFileBytes)
            : trackerFolder(std::move(folder))
            , filePath(std::move(path))
            , trackerId(std::move(trackingId))
            , fileByteLimit(maxFileBytes)
        {
        }

        void setAppVersion(const std::string& version) override { appVersion = version; }
        void setAppName(const std::string& name) override { appName = name; }

        void sendView(const std::string& screenName) override
        {
            nlohmann::json hit = header("view");
            hit["screen"] = screenName;
            append(hit);
        }

        void sendEvent(const std::string& category, const std::string& action,
            const std::optional<std::string>& label, std::optional<int> value) override
        {
            nlohmann::json hit = header("event");
            hit["category"] = category;
            hit["action"] = action;
            if (label) hit["label"] = *label;
            if (value) hit["value"] = *value;
            append(hit);
        }

    private:
        nlohmann::json header(const char* type) const
        {
            auto now = std::chrono::system_clock::now().time_since_epoch();
            return {
                { "type", type },
                { "tracker", trackerId },
                { "appName", appName },
                { "appVersion", appVersion },
                { "time", std::chrono::duration_cast<std::chrono::milliseconds>(now).count() },
            };
        }

        // Opens the file anew for each hit, so a rotation leaves no stale handle behind. Bytes
        // that are not valid UTF-8 are replaced in the line, where the default handler would throw
        // out of sendView or sendEvent.
        void append(const nlohmann::json& hit)
        {
            // The storage belongs to whoever holds its lock; another instance only reads it.
            if (!files::FolderLock::heldHere(trackerFolder)) {
                if (!toldNotHeld) {
                    toldNotHeld = true;
                    logInfo("analytics: the storage is not held by this instance; hits are not kept");
                }
                return;
            }
            // One write per line in append mode, so a crash can cut at most the last line short.
            std::string line = hit.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
            rotateBefore(line.size());
            std::ofstream file(filePath, std::ios::app | std::ios::binary);
            file.write(line.data(), static_cast<std::streamsize>(line.size()));
            file.flush();
            if (!file && !warned) {
                warned = true;
                logWarning("analytics: cannot append to " + filePath);
            }
        }

        // Runs before the file is opened and moves it aside if the coming line would push it over
        // the limit. With a limit of 1000, a file of 950 bytes still takes a 50-byte line but not
        // a 51-byte one. A missing file reports an error here and needs no move. If the rename
        // fails, hits go on into the same file, past the limit.
        void rotateBefore(size_t adding)
        {
            std::error_code error;
            const auto size = std::filesystem::file_size(filePath, error);
            if (error || size + adding <= fileByteLimit) return;
            std::filesystem::rename(filePath, filePath + ".1", error);
            if (error && !warned) {
                warned = true;
                logWarning("analytics: cannot move " + filePath + " aside: " + error.message());
            }
        }

        std::string trackerFolder;
        std::string filePath;
        std::string trackerId;
        size_t fileByteLimit;
        std::string appName;
        std::string appVersion;
        // One flag for both file warnings, so a tracker reports only its first failure.
        bool warned = false;
        bool toldNotHeld = false;
    };

    /// Form encoding of one value: unreserved characters as they are, every other byte as %XX.
    std::string encode(const std::string& value)
    {
        static constexpr char HEX[] = "0123456789ABCDEF";
        std::string out;
        out.reserve(value.size());
        // Unsigned, so that the shift below gives 0 to 15 for bytes above 127 too: a space becomes
        // %20 and a UTF-8 é becomes %C3%A9.
        for (unsigned char c : value) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                || c == '.' || c == '_' || c == '~') {
                out.push_back(char(c));
            } else {
                out.push_back('%');
                out.push_back(HEX[c >> 4]);
                out.push_back(HEX[c & 0xF]);
            }
        }
        return out;
    }

    std::string randomClientId()
    {
        std::random_device device;
        std::mt19937_64 generator((uint64_t(device()) << 32) ^ device());
        uint64_t high = generator(), low = generator();
        // A version 4 UUID: four bits of version, two of variant, the rest random.
        high = (high & ~0xF000ull) | 0x4000ull;
        // Sets the top two bits to 10, so a fourth group of ffff becomes bfff, just as the line
        // before turns a third group of abcd into 4bcd.
        low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);
        char text[37];
        std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(high >> 32),
            unsigned((high >> 16) & 0xFFFF), unsigned(high & 0xFFFF), unsigned(low >> 48),
            static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
        return text;
    }

    /// The installation's client id: read from the storage folder, or made and kept there.
    std::string clientId(const std::string& storageDirectory)
    {
        const auto path
            = (std::filesystem::path(storageDirectory) / DesktopAnalytics::CLIENT_ID_FILE).string();
        // Content of any length other than a UUID's 36 characters is ignored, and a new id is
        // written in its place.
        if (files::exists(path)) {
            if (auto bytes = files::readAll(path); bytes && bytes->size() == 36)
                return std::string(bytes->begin(), bytes->end());
        }
        std::string id = randomClientId();
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(id.data()), id.size());
        if (!files::writeAtomically(path, bytes))
            logWarning("analytics: the client id cannot be kept; this run counts as a new installation");
        return id;
    }

    // Works as a cycle: a hit schedules a flush, the flush sends a batch, and the end of that
    // batch schedules the next flush. The queue and its flags have no lock, so calls belong on the
    // UI thread, where the flush runs.
    class MeasurementProtocolTracker : public AnalyticsTracker {
    public:
        using Clock = std::chrono::steady_clock;

        MeasurementProtocolTracker(
            const AnalyticsOptions& options, std::string trackingId, std::string client)
            : analyticsOptions(options)
            , trackerId(std::move(trackingId))
            , clientIdentifier(std::move(client))
        {
            // Cuts the 7 letters of "collect" and keeps the slash, so /a/collect gives /a/batch.
            if (analyticsOptions.collectUrl.ends_with("/collect"))
                batchUrl
                    = analyticsOptions.collectUrl.substr(0, analyticsOptions.collectUrl.size() - 7) + "batch";
            else
                batchUrl = analyticsOptions.collectUrl;
        }

        // Ends the request still out; hits still queued are lost with the tracker.
        ~MeasurementProtocolTracker() override
        {
            if (inFlight) analyticsOptions.http->cancel(inFlight);
        }

        void setAppVersion(const std::string& version) override { appVersion = version; }
        void setAppName(const std::string& name) override { appName = name; }

        void sendView(const std::string& screenName) override
        {
            queue(header("screenview") + "&cd=" + encode(screenName));
        }

        void sendEvent(const std::string& category, const std::string& action,
            const std::optional<std::string>& label, std::optional<int> value) override
        {
            std::string hit = header("event") + "&ec=" + encode(category) + "&ea=" + encode(action);
            if (label) hit += "&el=" + encode(*label);
            if (value) hit += "&ev=" + std::to_string(*value);
            queue(hit);
        }

    private:
        struct Hit {
            std::string payload;
            Clock::time_point made;
        };

        Clock::time_point now() const
        {
            return analyticsOptions.clock ? analyticsOptions.clock() : Clock::now();
        }

        std::string header(const char* type) const
        {
            std::string hit = "v=1&tid=" + encode(trackerId) + "&cid=" + encode(clientIdentifier)
                + "&t=" + type + "&ds=app";
            if (!appName.empty()) hit += "&an=" + encode(appName);
            if (!appVersion.empty()) hit += "&av=" + encode(appVersion);
            return hit;
        }

        // The 24 spare bytes hold "&qt=" and up to 20 digits, so the longest payload taken is 8168
        // bytes.
        void queue(std::string payload)
        {
            // Room for the queue time added when the hit leaves.
            if (payload.size() + 24 > DesktopAnalytics::MAX_HIT_BYTES) {
                logWarning("analytics: a hit too long for the collector was dropped");
                return;
            }
            if (pendingHits.size() >= analyticsOptions.maxQueuedHits) pendingHits.pop_front();
            pendingHits.push_back({ std::move(payload), now() });
            scheduleFlush();
        }

        // Every hit of this frame goes in the same batch: the batch leaves once the frame is over.
        void scheduleFlush()
        {
            // A flush already posted will take the new hit along, and when a batch is out its end
            // schedules the next flush.
            if (flushScheduled || inFlight) return;
            flushScheduled = true;
            // The flag dies with the tracker, so a task that runs later returns before it touches
            // a member.
            postToUiThread([this, alive = std::weak_ptr<bool>(aliveFlag)] {
                if (alive.expired()) return;
                flushScheduled = false;
                flush();
            });
        }

        // Takes hits from the front of the queue until the count or size limit is reached: 45
        // short hits leave as 20, 20 and 5, each batch waiting for the one before to end. Hits
        // leave the queue before the request goes out, so nothing remains to retry if it is
        // refused.
        void flush()
        {
            if (inFlight || pendingHits.empty()) return;
            const auto sentAt = now();
            std::string body;
            size_t count = 0;
            while (!pendingHits.empty() && count < DesktopAnalytics::MAX_HITS_PER_BATCH) {
                const auto& hit = pendingHits.front();
                // Clamped at 0 below, in case a supplied clock steps back.
                const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(sentAt - hit.made);
                std::string line
                    = hit.payload + "&qt=" + std::to_string(std::max<long long>(0, waited.count()));
                // The 1 is the newline between hits. Two lines of 8000 bytes make 16001 and fit
                // into 16384; a third waits for the next batch. The first line is never held back,
                // so each flush that gets here shortens the queue.
                if (count > 0 && body.size() + 1 + line.size() > DesktopAnalytics::MAX_BATCH_BYTES) break;
                if (count > 0) body.push_back('\n');
                body += line;
                ++count;
                pendingHits.pop_front();
            }

            HttpRequest request;
            request.method = HttpMethod::Post;
            request.url = count == 1 ? analyticsOptions.collectUrl : batchUrl;
            request.headers.push_back({ "Content-Type", "application/x-www-form-urlencoded" });
            request.body.assign(body.begin(), body.end());

            std::weak_ptr<bool> alive = aliveFlag;
            auto finished = [this, alive](bool delivered, const std::string& why) {
                if (alive.expired()) return;
                // Cleared before scheduleFlush, which does nothing while a request is out.
                inFlight = NO_HTTP_REQUEST;
                // Said once per outage: a machine offline would otherwise log every frame.
                if (!delivered && !failing) logInfo("analytics: hits dropped; " + why);
                failing = !delivered;
                scheduleFlush();
            };
            // The status handler leaves the code here for the complete handler; if none came, the
            // 0 counts as a refusal.
            auto status = std::make_shared<int>(0);
            HttpHandlers handlers;
            handlers.status = [status](int code) { *status = code; };
            handlers.complete = [finished, status](const std::vector<uint8_t>&) {
                const bool accepted = *status >= 200 && *status < 300;
                finished(accepted, "the collector answered " + std::to_string(*status));
            };
            handlers.ioError
                = [finished](const std::string&) { finished(false, "the collector cannot be reached"); };
            handlers.securityError
                = [finished](const std::string&) { finished(false, "the collector's address was refused"); };
            inFlight = analyticsOptions.http->send(std::move(request), std::move(handlers));
        }

        // Refers to the member of DesktopAnalytics, which is declared before the trackers and is
        // therefore destroyed after them.
        const AnalyticsOptions& analyticsOptions;
        std::string trackerId;
        std::string clientIdentifier;
        std::string batchUrl;
        std::string appName;
        std::string appVersion;
        std::deque<Hit> pendingHits;
        HttpRequestId inFlight = NO_HTTP_REQUEST;
        bool flushScheduled = false;
        bool failing = false;
        // Only its lifetime matters; the value is not read.
        std::shared_ptr<bool> aliveFlag = std::make_shared<bool>(true);
    };

}

// The path is built from storageFolder because storageDirectory has been moved from by then. This
// relies on storageFolder being declared first.
DesktopAnalytics::DesktopAnalytics(std::string storageDirectory, AnalyticsOptions options)
    : storageFolder(std::move(storageDirectory))
    , filePath((std::filesystem::path(storageFolder) / "analytics.jsonl").string())
    , analyticsOptions(std::move(options))
{
}

DesktopAnalytics::~DesktopAnalytics() = default;

// The same id gives back the same tracker, which is owned here and valid until the
// DesktopAnalytics goes. The kind is settled on first use. An empty id keeps its hits in the file
// even when a collector is set.
AnalyticsTracker* DesktopAnalytics::tracker(const std::string& trackingId)
{
    auto& tracker = trackers[trackingId];
    if (!tracker) {
        if (sendsHits() && !trackingId.empty())
            tracker = std::make_unique<MeasurementProtocolTracker>(
                analyticsOptions, trackingId, clientId(storageFolder));
        else
            tracker = std::make_unique<JsonLinesTracker>(
                storageFolder, filePath, trackingId, analyticsOptions.maxFileBytes);
    }
    return tracker.get();
}

}
