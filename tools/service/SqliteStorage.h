#pragma once

#include "BlobStore.h"
#include "Storage.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

struct sqlite3;

namespace service {

/// The storage in SQLite (write-ahead log, prepared statements only), with the pictures in a blob
/// folder beside the database: one connection, one lock for
/// rows; the files are written and flushed outside it, and saves that meet commit together.
class SqliteStorage final : public Storage {
public:
    static constexpr int SCHEMA_VERSION = 3;

    /// Opens or creates "service.db" and "blobs/" in the folder, applying the schema to a new
    /// database and refusing one of another schema version. Without `groupCommit`, saves run one at
    /// a time from their files to their commit (the measure the grouped commits are compared with).
    static platform::Result<std::unique_ptr<Storage>> open(
        const std::string& folder, bool groupCommit = true);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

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
    BlobStore& blobs() override { return blobStore; }
    platform::Result<std::vector<std::string>> namedBlobs() override;

private:
    struct Pending {
        const std::function<platform::Status()>* rows;
        platform::Status result;
        bool done;
    };

    SqliteStorage(sqlite3* db, std::string folder, bool groupCommit);
    /// Runs the statements of one save in a transaction, shared with the saves waiting beside it.
    platform::Status write(const std::function<platform::Status()>& rows);
    void commitTogether(const std::vector<Pending*>& batch);
    /// One transaction for the batch, under the lock; the writers whose rows went in but whose
    /// commit failed.
    std::vector<Pending*> commitBatch(const std::vector<Pending*>& batch);

    sqlite3* connection;
    std::string dataFolder;
    FolderBlobStore blobStore;
    std::mutex mutex;
    bool groupsCommits;
    std::mutex serialMutex;
    std::mutex queueMutex;
    std::condition_variable queueWake;
    std::vector<Pending*> waiting;
    bool leading = false;
};

}
