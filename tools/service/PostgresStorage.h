#pragma once

#include "BlobStore.h"
#include "Storage.h"

#include <memory>
#include <mutex>

struct pg_conn;

namespace service {

/// The storage in PostgreSQL, for several service instances and render workers sharing one
/// database: parameters only, never text spliced into a query; workers take render jobs with
/// row locks that skip the rows others hold. One connection, one lock per instance; the files in a
/// blob folder.
class PostgresStorage final : public Storage {
public:
    static constexpr int SCHEMA_VERSION = 2;

    /// Connects to `url` ("postgresql://..."), applying the schema to an empty database and refusing
    /// one of another version; blobs go to `blobFolder`.
    static platform::Result<std::unique_ptr<Storage>> open(
        const std::string& url, const std::string& blobFolder);
    ~PostgresStorage() override;
    PostgresStorage(const PostgresStorage&) = delete;
    PostgresStorage& operator=(const PostgresStorage&) = delete;

    platform::Status addActor(
        const std::string& publicId, const std::vector<uint8_t>& png, int64_t now) override;
    bool actorExists(const std::string& publicId) override;
    std::optional<std::string> actorBlob(const std::string& publicId) override;
    platform::Status addMake(const std::string& key, const std::string& templateId, int64_t categoryId,
        bool finalized, const std::vector<Casting>& castings, const std::vector<uint8_t>& jpeg,
        int64_t now) override;
    std::optional<Make> findMake(const std::string& key) override;
    platform::Status addRenderRequest(int64_t makeId, int64_t now) override;
    std::optional<RenderJob> takeRenderJob(
        const std::string& worker, int64_t now, int64_t leaseMillis, int maxAttempts) override;
    bool finishRenderJob(int64_t jobId, const std::string& worker, const std::vector<uint8_t>& mp4,
        const std::vector<uint8_t>& jpeg, int64_t now) override;
    void failRenderJob(int64_t jobId, const std::string& worker, const std::string& reason, int maxAttempts,
        int64_t now, int64_t retryMillis = 0) override;
    std::optional<RenderStatus> renderStatus(int64_t makeId) override;
    platform::Status addMails(int64_t makeId, const std::vector<Mail>& mails, int64_t now) override;
    std::vector<PendingMail> pendingMails(int limit, int maxAttempts) override;
    void markDelivered(int64_t mailId, int64_t now) override;
    void markAttempted(int64_t mailId) override;
    platform::Result<std::vector<uint8_t>> readBlob(const std::string& name) override;

private:
    PostgresStorage(pg_conn* db, const std::string& blobFolder);

    pg_conn* m_db;
    FolderBlobStore m_blobs;
    std::mutex m_mutex;
};

}
