#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <platform/Result.h>
#include <span>
#include <string>
#include <vector>

namespace service {

/// One stored blob opened for reading in pieces, so that serving a large video never holds it in
/// memory whole. Used by one thread at a time.
class BlobReader {
public:
    virtual ~BlobReader() = default;
    /// The blob's length in bytes, known when it was opened.
    virtual uint64_t size() const = 0;
    /// Up to `into.size()` bytes from `offset`; fewer only at the end, none past it.
    virtual platform::Result<size_t> read(uint64_t offset, std::span<uint8_t> into) = 0;
};

/// Where the service keeps files (actor PNGs, thumbnails, videos, posters): flat names made of a
/// kind and a random token, whole files written at once and never changed. Safe to share between
/// threads.
class BlobStore {
public:
    virtual ~BlobStore() = default;
    /// Writes the bytes under the name whole, or not at all; on success they are on the disk.
    [[nodiscard]] virtual platform::Status put(const std::string& name, const std::vector<uint8_t>& bytes)
        = 0;
    /// The whole blob (small ones: heads for a render).
    virtual platform::Result<std::vector<uint8_t>> read(const std::string& name) = 0;
    /// The blob for reading in pieces; an error when there is none.
    virtual platform::Result<std::unique_ptr<BlobReader>> open(const std::string& name) = 0;
    virtual platform::Status remove(const std::string& name) = 0;
    /// A short-lived link through which a browser reads the blob straight from the store; none
    /// when the store has no such links and the service serves the bytes itself.
    virtual std::optional<std::string> link(const std::string& /*name*/, int /*seconds*/)
    {
        return std::nullopt;
    }

    /// A stored name with its age, for the sweep of leftovers.
    struct Entry {
        std::string name;
        /// Milliseconds since the epoch of the last change.
        int64_t modifiedMillis = 0;
        /// A write that never finished (a crash between its start and its end).
        bool partial = false;
    };
    virtual platform::Result<std::vector<Entry>> list() = 0;
};

/// A blob store over one folder: a file per blob, readable by the service's user only (blobs name
/// e-mail addresses' makes and hold people's faces).
class FolderBlobStore final : public BlobStore {
public:
    explicit FolderBlobStore(std::string folder);
    platform::Status put(const std::string& name, const std::vector<uint8_t>& bytes) override;
    platform::Result<std::vector<uint8_t>> read(const std::string& name) override;
    platform::Result<std::unique_ptr<BlobReader>> open(const std::string& name) override;
    platform::Status remove(const std::string& name) override;
    platform::Result<std::vector<Entry>> list() override;
    /// Creates the folder (0700) when missing.
    platform::Status create();

private:
    /// Flushes the folder's entries; writers that ask while a flush runs share the next one.
    platform::Status syncShared();

    std::string rootFolder;
    std::mutex syncMutex;
    std::condition_variable syncWake;
    uint64_t syncAsked = 0;
    uint64_t syncDone = 0;
    bool syncing = false;
};

/// True for a name a blob may have: letters, digits, '-' and one '.' before the extension.
bool isBlobName(const std::string& name);

}
