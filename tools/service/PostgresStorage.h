#pragma once

#include "BlobStore.h"
#include "Storage.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct pg_conn;
struct pg_result;

namespace service {

struct PgResultDeleter {
    void operator()(pg_result* result) const;
};
using PgResult = std::unique_ptr<pg_result, PgResultDeleter>;

/// The storage in PostgreSQL, for several service instances and render workers sharing one
/// database: parameters only, never text spliced into a query; workers take render jobs with
/// row locks that skip the rows others hold. One connection and one lock per instance for all but
/// saves; saves (and a make's look-up of its actors) take one of a few connections of their own,
/// so that saves from many clients commit side by side (the server flushes its log once for the
/// commits that meet) rather than one after another. A connection that broke is reset with a
/// backoff; the files in a blob folder.
class PostgresStorage final : public Storage {
public:
    static constexpr int SCHEMA_VERSION = 3;

    /// How many connections saves share at most.
    static constexpr size_t SAVE_CONNECTIONS = 8;

    /// Connects to `url` ("postgresql://..."), applying the schema to an empty database and refusing
    /// one of another version; blobs go to `blobFolder`. With no save connections, saves share the
    /// one connection and its lock with everything else and commit one at a time (the measure the
    /// side-by-side commits are compared with).
    static platform::Result<std::unique_ptr<Storage>> open(
        const std::string& url, const std::string& blobFolder, size_t saveConnections = SAVE_CONNECTIONS);
    /// The same, with the blobs in another store (an object store shared by every machine).
    static platform::Result<std::unique_ptr<Storage>> open(
        const std::string& url, std::unique_ptr<BlobStore> blobs, size_t saveConnections = SAVE_CONNECTIONS);
    ~PostgresStorage() override;
    PostgresStorage(const PostgresStorage&) = delete;
    PostgresStorage& operator=(const PostgresStorage&) = delete;

    platform::Status addActor(
        const std::string& publicId, const std::vector<uint8_t>& png, int64_t now) override;
    platform::Result<bool> actorExists(const std::string& publicId) override;
    platform::Result<std::optional<std::string>> actorBlob(const std::string& publicId) override;
    platform::Status addMake(const std::string& key, const std::string& templateId, int64_t categoryId,
        bool finalized, const std::vector<Casting>& castings, const std::vector<uint8_t>& jpeg,
        int64_t now) override;
    platform::Result<std::optional<Make>> findMake(const std::string& key) override;
    platform::Status addRenderRequest(int64_t makeId, int64_t now) override;
    platform::Result<std::optional<RenderJob>> takeRenderJob(
        const std::string& worker, int64_t now, int64_t leaseMillis, int maxAttempts) override;
    platform::Result<bool> renewLease(
        int64_t jobId, const std::string& worker, int64_t now, int64_t leaseMillis) override;
    bool finishRenderJob(int64_t jobId, const std::string& worker, const std::vector<uint8_t>& mp4,
        const std::vector<uint8_t>& jpeg, int64_t now) override;
    void failRenderJob(int64_t jobId, const std::string& worker, const std::string& reason, int maxAttempts,
        int64_t now, int64_t retryMillis = 0) override;
    platform::Result<std::optional<RenderStatus>> renderStatus(int64_t makeId) override;
    platform::Status addMails(int64_t makeId, const std::vector<Mail>& mails, int64_t now) override;
    platform::Result<std::optional<std::string>> shareAnswer(
        const std::string& signature, int64_t since) override;
    platform::Result<int> sharesSince(int64_t makeId, int64_t since) override;
    platform::Result<bool> addShare(int64_t makeId, const std::string& signature, const std::string& answer,
        const std::vector<Mail>& mails, int64_t now) override;
    platform::Result<std::vector<PendingMail>> pendingMails(int limit, int maxAttempts) override;
    void markDelivered(int64_t mailId, int64_t now) override;
    void markAttempted(int64_t mailId) override;
    BlobStore& blobs() override { return *blobStore; }
    platform::Result<std::vector<std::string>> namedBlobs() override;
    /// Holds a session-level advisory lock while `work` runs (on this connection, so a second
    /// storage of this process is another node too).
    platform::Result<bool> runAlone(int64_t lock, const std::function<void()>& work) override;

private:
    /// A connection with its own reconnect backoff.
    struct Link {
        pg_conn* db = nullptr;
        std::chrono::steady_clock::time_point nextConnect {};
        std::chrono::milliseconds backoff { 100 };
    };

    PostgresStorage(pg_conn* db, std::string url, std::unique_ptr<BlobStore> blobs, size_t saveConnections);
    /// True when the connection is up, after a reset if it had broken and the backoff allows one.
    bool connected();
    platform::Error away() const;
    /// Runs one save's statements (or the look-up a save makes) on a save connection of its own,
    /// waiting for one when all are busy; on the shared connection, under its lock, when there are
    /// no save connections.
    platform::Status onSaveLink(const std::function<platform::Status(pg_conn*)>& work);
    /// Runs a read, once more on a fresh connection when the old one had broken.
    PgResult read(const std::function<PgResult()>& query);

    pg_conn* connection;
    std::unique_ptr<BlobStore> blobStore;
    std::mutex mutex;
    std::chrono::steady_clock::time_point nextConnect {};
    std::chrono::milliseconds reconnectDelay { 100 };
    std::string url;
    std::mutex linksMutex;
    std::condition_variable linkFreed;
    std::vector<std::unique_ptr<Link>> idleLinks;
    size_t openedLinks = 0;
    size_t mostLinks;
};

}
