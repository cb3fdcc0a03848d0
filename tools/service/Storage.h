#pragma once

#include "BlobStore.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <platform/Result.h>
#include <string>
#include <utility>
#include <vector>

namespace service {

/// Rows carry their times as milliseconds since the epoch, on every node's clock.
inline int64_t epochMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

/// What the service keeps: actors, makes with their castings, render requests and the mail
/// outbox, with the pictures they name. One interface, so that another database can stand behind
/// it when several service instances share one; safe to share between the server's threads.
/// Look-ups tell a failure (an error: the database is away) from an absence (no value).
class Storage {
public:
    virtual ~Storage() = default;

    struct Casting {
        std::string roleId;
        std::string actorPublicId;
    };
    struct Make {
        int64_t id = 0;
        std::string templateId;
        std::string thumbnail;
    };
    enum class RenderState { Queued, Rendering, Done, Failed };
    struct RenderJob {
        int64_t id = 0;
        int64_t makeId = 0;
        int attempts = 0;
        /// The make's castings in order, each with its actor's PNG blob.
        std::vector<std::pair<std::string, std::string>> roleBlobs;
    };
    struct RenderStatus {
        RenderState state = RenderState::Queued;
        int attempts = 0;
        std::string reason;
        std::string video;
        std::string poster;
    };
    struct Mail {
        std::string sender;
        std::string recipient;
        bool subscribe = false;
    };
    struct PendingMail {
        int64_t id = 0;
        std::string sender;
        std::string recipient;
        std::string makeKey;
    };

    /// Stores the PNG and the actor; on any failure neither stays.
    virtual platform::Status addActor(
        const std::string& publicId, const std::vector<uint8_t>& png, int64_t now)
        = 0;
    virtual platform::Result<bool> actorExists(const std::string& publicId) = 0;
    /// The name of an actor's PNG for `readBlob`.
    virtual platform::Result<std::optional<std::string>> actorBlob(const std::string& publicId) = 0;
    /// The make, its castings and its thumbnail at once; on any failure nothing stays.
    virtual platform::Status addMake(const std::string& key, const std::string& templateId,
        int64_t categoryId, bool finalized, const std::vector<Casting>& castings,
        const std::vector<uint8_t>& jpeg, int64_t now)
        = 0;
    virtual platform::Result<std::optional<Make>> findMake(const std::string& key) = 0;
    /// Queues the make's render unless it has one already (queued, rendering, done or failed).
    virtual platform::Status addRenderRequest(int64_t makeId, int64_t now) = 0;
    /// The oldest job that is queued or whose lease ran out, now held by `worker` until
    /// now + leaseMillis with one more attempt counted; none when there is nothing to do. A job
    /// whose lease ran out with its attempts used up is marked failed instead of taken.
    virtual platform::Result<std::optional<RenderJob>> takeRenderJob(
        const std::string& worker, int64_t now, int64_t leaseMillis, int maxAttempts)
        = 0;
    /// Holds the job until now + leaseMillis while its render runs; false when the worker no longer
    /// holds it (its lease ran out and another took it).
    virtual platform::Result<bool> renewLease(
        int64_t jobId, const std::string& worker, int64_t now, int64_t leaseMillis)
        = 0;
    /// Stores the job's video and poster and marks it done; false (nothing stored) when the worker
    /// no longer holds it.
    virtual bool finishRenderJob(int64_t jobId, const std::string& worker, const std::vector<uint8_t>& mp4,
        const std::vector<uint8_t>& jpeg, int64_t now)
        = 0;
    /// A failed attempt: the job is queued again, to be taken from now + retryMillis on, while
    /// attempts remain; else failed with the reason.
    virtual void failRenderJob(int64_t jobId, const std::string& worker, const std::string& reason,
        int maxAttempts, int64_t now, int64_t retryMillis = 0)
        = 0;
    /// Where the make's render stands; none when it was never asked for.
    virtual platform::Result<std::optional<RenderStatus>> renderStatus(int64_t makeId) = 0;
    virtual platform::Status addMails(int64_t makeId, const std::vector<Mail>& mails, int64_t now) = 0;
    /// The answer of a share recorded under this signature after `since`; none when there is none.
    virtual platform::Result<std::optional<std::string>> shareAnswer(
        const std::string& signature, int64_t since)
        = 0;
    /// How many shares of the make were recorded after `since`.
    virtual platform::Result<int> sharesSince(int64_t makeId, int64_t since) = 0;
    /// Records the share under its signature with its answer and queues its mails, leaving out the
    /// recipients this make mailed before, at once; false (nothing queued) when the signature was
    /// recorded already.
    virtual platform::Result<bool> addShare(int64_t makeId, const std::string& signature,
        const std::string& answer, const std::vector<Mail>& mails, int64_t now)
        = 0;
    /// Mails not yet delivered and tried fewer than `maxAttempts` times, oldest first.
    virtual platform::Result<std::vector<PendingMail>> pendingMails(int limit, int maxAttempts) = 0;
    virtual void markDelivered(int64_t mailId, int64_t now) = 0;
    virtual void markAttempted(int64_t mailId) = 0;
    /// The bytes of a stored picture.
    platform::Result<std::vector<uint8_t>> readBlob(const std::string& name) { return blobs().read(name); }
    /// A stored file for reading in pieces.
    platform::Result<std::unique_ptr<BlobReader>> openBlob(const std::string& name)
    {
        return blobs().open(name);
    }
    /// Where the pictures and videos lie.
    virtual BlobStore& blobs() = 0;
    /// Every blob name a row holds (actors, thumbnails, videos, posters), for the sweep.
    virtual platform::Result<std::vector<std::string>> namedBlobs() = 0;
    /// Runs `work` unless another node sharing this database is running work under the same
    /// `lock` (housekeeping that one node at a time does); false when it was left to the other.
    /// One process alone on its database always runs it.
    virtual platform::Result<bool> runAlone(int64_t /*lock*/, const std::function<void()>& work)
    {
        work();
        return true;
    }
};

/// 32 lower-case hexadecimal characters from the system's random source.
std::string randomToken();
/// True for a token of that form (checked before any key reaches a query or a path).
bool isToken(const std::string& text);

}
