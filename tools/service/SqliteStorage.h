#pragma once

#include "BlobStore.h"
#include "Storage.h"

#include <memory>
#include <mutex>

struct sqlite3;

namespace service {

/// The storage in SQLite (write-ahead log, prepared statements only), with the pictures in a blob
/// folder beside the database: one connection, one lock.
class SqliteStorage final : public Storage {
public:
    static constexpr int SCHEMA_VERSION = 2;

    /// Opens or creates "service.db" and "blobs/" in the folder, applying the schema to a new
    /// database and refusing one of another schema version.
    static platform::Result<std::unique_ptr<Storage>> open(const std::string& folder);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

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
    SqliteStorage(sqlite3* db, std::string folder);
    platform::Status writeBlob(const std::string& name, const std::vector<uint8_t>& bytes);

    sqlite3* m_db;
    std::string m_folder;
    FolderBlobStore m_blobs;
    std::mutex m_mutex;
};

}
