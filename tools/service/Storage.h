#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <platform/Result.h>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace service {

/// The service's records in SQLite (write-ahead log, prepared statements only) and its files
/// (actor PNGs, thumbnails) in a blob folder beside the database. Safe to share between the
/// server's threads: one connection, one lock.
class Storage {
public:
    static constexpr int SCHEMA_VERSION = 1;

    /// Opens or creates "service.db" and "blobs/" in the folder, applying the schema to a new database.
    static platform::Result<std::unique_ptr<Storage>> open(const std::string& folder);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    struct Casting {
        std::string roleId;
        std::string actorPublicId;
    };
    struct Make {
        int64_t id = 0;
        std::string templateId;
        std::string thumbnail;
    };
    struct Mail {
        std::string sender;
        std::string recipient;
        bool subscribe = false;
    };

    /// Writes the blob, then the row; on any failure neither stays.
    platform::Status addActor(const std::string& publicId, const std::vector<uint8_t>& png, int64_t now);
    bool actorExists(const std::string& publicId);
    /// The blob name of an actor's PNG.
    std::optional<std::string> actorBlob(const std::string& publicId);
    /// The make, its castings and its thumbnail in one transaction; on any failure nothing stays.
    platform::Status addMake(const std::string& key, const std::string& templateId, int64_t categoryId, bool finalized,
        const std::vector<Casting>& castings, const std::vector<uint8_t>& jpeg, int64_t now);
    std::optional<Make> findMake(const std::string& key);
    platform::Status addRenderRequest(int64_t makeId, int64_t now);
    platform::Status addMails(int64_t makeId, const std::vector<Mail>& mails, int64_t now);

    struct PendingMail {
        int64_t id = 0;
        std::string sender;
        std::string recipient;
        std::string makeKey;
    };
    /// Mails not yet delivered and tried fewer than `maxAttempts` times, oldest first.
    std::vector<PendingMail> pendingMails(int limit, int maxAttempts);
    void markDelivered(int64_t mailId, int64_t now);
    void markAttempted(int64_t mailId);

    std::string blobPath(const std::string& name) const { return m_folder + "/blobs/" + name; }

private:
    Storage(sqlite3* db, std::string folder);
    platform::Status writeBlob(const std::string& name, const std::vector<uint8_t>& bytes);

    sqlite3* m_db;
    std::string m_folder;
    std::mutex m_mutex;
};

/// 32 lower-case hexadecimal characters from the system's random source.
std::string randomToken();
/// True for a token of that form (checked before any key reaches a query or a path).
bool isToken(const std::string& text);

}
