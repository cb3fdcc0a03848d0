#pragma once

#include "Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// Synchronous file access for the app's private storage. Writes replace a file atomically: the
/// bytes go to a temporary file in the same folder, are flushed to the disk, and the temporary
/// file is renamed over the old one, so a crash leaves the old file or the new one, never a torn one.
namespace platform::files {

bool exists(const std::string& path);
/// True for an existing folder.
bool isDirectory(const std::string& path);
/// The whole file.
Result<std::vector<uint8_t>> readAll(const std::string& path);
/// Creates the folder and its parents when missing.
Status createDirectories(const std::string& path);
/// Replaces (or creates) the file with the bytes, atomically.
Status writeAtomically(const std::string& path, std::span<const uint8_t> bytes);
Status remove(const std::string& path);

/// The two halves of `writeAtomically`, for callers that must know what lies on disk between them.
/// The temporary file's path for a target.
std::string temporaryPathFor(const std::string& path);
/// Writes and flushes the temporary file of `path`; the target is untouched.
Status writeTemporary(const std::string& path, std::span<const uint8_t> bytes);
/// Renames the temporary file over the target.
Status commitTemporary(const std::string& path);

/// Flushes a folder's list of entries to the disk, so that a file created, renamed or deleted in it
/// stays so after a power cut.
Status syncFolder(const std::string& folder);
/// Deletes the temporary files that writes interrupted by a crash left in the folder; the number
/// deleted. Only whoever holds the folder's lock may do this: another writer's file may be on its way.
Result<int> removeLeftoverTemporaries(const std::string& folder);

/// An exclusive hold on a folder, taken with `acquire` and kept until the object goes. A second
/// holder, in this process or another, is refused while the first keeps it.
class FolderLock {
public:
    static FolderLock acquire(const std::string& folder);
    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    bool held() const { return fd >= 0; }
    /// Whether a lock of this process holds the folder now (what may write in it while it runs).
    static bool heldHere(const std::string& folder);
    /// Refused because someone else holds the folder.
    bool inUse() const { return busy; }
    /// Why the lock is not held; empty when it is.
    const std::string& error() const { return failureText; }
    void release();

private:
    int fd = -1;
    /// The held folder, as the registry of this process's holds knows it.
    std::string lockedFolder;
    bool busy = false;
    std::string failureText;
};

}
