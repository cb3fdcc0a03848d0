/*
 * Reads, replaces, deletes and locks files and folders through POSIX calls, handing failures back
 * as error values that carry the path and the system's reason. A replacement runs through two
 * steps that share one temporary name: the bytes are written and flushed beside the target, then
 * renamed over it. Changes to a folder's entries end in a flush of that folder. The lock joins a
 * kernel lock on an open folder with a mutex-guarded list of held paths, so code without the lock
 * object can still ask whether this process holds a folder.
 */
#include "Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::files {

namespace {

    // Takes the error number as an argument because `close` and `unlink` may overwrite `errno`:
    // callers that clean up first save it before doing so.
    Error failure(const std::string& what, const std::string& path, int error)
    {
        return Error { what + " " + path + ": " + std::strerror(error) };
    }

    // A bare name such as "a.txt" has an empty parent, which `open` would refuse, so it becomes
    // "."; "/data/a.txt" gives "/data".
    std::string parentOf(const std::string& path)
    {
        auto parent = std::filesystem::path(path).parent_path().string();
        return parent.empty() ? "." : parent;
    }

}

// A rename, a new file or a deletion lives in the folder's entry list; flushing the folder makes it
// survive a power cut.
Status syncFolder(const std::string& folder)
{
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return failure("cannot open the folder", folder, errno);
    int result;
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        int error = errno;
        ::close(descriptor);
        return failure("cannot flush the folder", folder, error);
    }
    ::close(descriptor);
    return {};
}

bool exists(const std::string& path)
{
    // `stat` follows symbolic links, so a link to a regular file counts. A path that cannot be
    // examined reads as absent, whatever the reason.
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<std::vector<uint8_t>> readAll(const std::string& path)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return failure("cannot open", path, errno);
    std::vector<uint8_t> bytes;
    struct stat info { };
    // The size only spares reallocations; the loop below reads until the end, so a file that grows
    // or reports size 0 is still read whole.
    if (::fstat(descriptor, &info) == 0 && info.st_size > 0) bytes.reserve(size_t(info.st_size));
    uint8_t buffer[65536];
    while (true) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(descriptor);
            return failure("cannot read", path, error);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::close(descriptor);
    return bytes;
}

Status createDirectories(const std::string& path)
{
    // The folders about to be made, deepest first: each new one is flushed into its parent.
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    // With only "/a" present, "/a/b/c" collects "/a/b/c" and "/a/b", then stops at "/a". A
    // relative path ends when its parent becomes empty.
    for (auto folder = std::filesystem::path(path).lexically_normal(); !folder.empty() && folder != "/";
         folder = folder.parent_path()) {
        if (folder.filename().empty()) continue; // a trailing separator
        if (std::filesystem::exists(folder, error)) break;
        missing.push_back(folder);
    }
    std::filesystem::create_directories(path, error);
    // An error counts only if the folder is still not there, so one that another process made in
    // the meantime is accepted.
    if (error && !std::filesystem::is_directory(path))
        return Error { "cannot create the folder " + path + ": " + error.message() };
    if (!std::filesystem::is_directory(path))
        return Error { "cannot create the folder " + path + ": a file is in the way" };
    // Walks from the outermost new folder inwards: for "/a/b/c" it flushes "/a", which lists "b",
    // then "/a/b", which lists "c".
    for (auto created = missing.rbegin(); created != missing.rend(); ++created) {
        if (auto status = syncFolder(parentOf(created->string())); !status) return status;
    }
    return {};
}

std::string temporaryPathFor(const std::string& path) { return path + ".part"; }

Status writeTemporary(const std::string& path, std::span<const uint8_t> bytes)
{
    const std::string temporary = temporaryPathFor(path);
    // A leftover from an interrupted write is truncated and reused. The name depends on the target
    // alone, so two writers of one target would share this file.
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return failure("cannot create", temporary, errno);
    size_t written = 0;
    // `write` may take fewer bytes than offered: if 60 of 100 go through, the next round offers
    // the remaining 40. Empty input skips the loop and leaves an empty file.
    while (written < bytes.size()) {
        ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(descriptor);
            ::unlink(temporary.c_str());
            return failure("cannot write", temporary, error);
        }
        written += size_t(count);
    }
    // The contents must be on the disk before the rename, or a power cut could leave the target's
    // name on incomplete data.
    if (::fsync(descriptor) != 0) {
        int error = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return failure("cannot flush", temporary, error);
    }
    // `close` can still report a failed write. The descriptor is not closed again, since its
    // number may already belong to another open.
    if (::close(descriptor) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return failure("cannot close", temporary, error);
    }
    return {};
}

Status commitTemporary(const std::string& path)
{
    const std::string temporary = temporaryPathFor(path);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return failure("cannot replace", path, error);
    }
    // In place, but not yet sure to stay: a save that may vanish with a power cut is no success.
    return syncFolder(parentOf(path));
}

Status writeAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    if (auto status = writeTemporary(path, bytes); !status) return status;
    return commitTemporary(path);
}

// A missing file is an error here, not a silent success.
Status remove(const std::string& path)
{
    if (::unlink(path.c_str()) != 0) return failure("cannot delete", path, errno);
    // Unflushed, a deleted head can come back after a power cut.
    return syncFolder(parentOf(path));
}

Result<int> removeLeftoverTemporaries(const std::string& folder)
{
    // Taken from `temporaryPathFor`, so the cleanup matches the names the writer makes.
    const std::string suffix = temporaryPathFor("");
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        // A folder that does not exist yet has nothing to clean.
        if (error == std::errc::no_such_file_or_directory) return 0;
        return Error { "cannot list the folder " + folder + ": " + error.message() };
    }
    int removed = 0;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        if (!entry.is_regular_file(error)) continue;
        if (::unlink(entry.path().c_str()) != 0)
            return failure("cannot delete the leftover", entry.path().string(), errno);
        ++removed;
    }
    // One flush covers all the deletions, and none is needed when nothing was deleted.
    if (removed > 0) {
        if (auto status = syncFolder(folder); !status) return Error { status.error() };
    }
    return removed;
}

namespace {

    /// The folders this process holds, by canonical path, for the writers that do not own the lock.
    struct HeldFolders {
        std::mutex mutex;
        // A multiset, so that releasing one lock drops one entry and leaves any other under the
        // same path.
        std::multiset<std::string> folders;
    };

    HeldFolders& heldFolders()
    {
        // Never destroyed: a lock held in a static (the app's storage) lets go at exit after it.
        static auto* held = new HeldFolders;
        return *held;
    }

    // Gives different spellings of a folder one key, so "/a/../b" and "/b" match. If resolving
    // fails, the path serves as given.
    std::string canonical(const std::string& folder)
    {
        std::error_code error;
        auto path = std::filesystem::weakly_canonical(folder, error);
        return error ? folder : path.string();
    }

}

bool FolderLock::heldHere(const std::string& folder)
{
    const std::string key = canonical(folder);
    auto& held = heldFolders();
    std::lock_guard lock(held.mutex);
    return held.folders.contains(key);
}

FolderLock FolderLock::acquire(const std::string& folder)
{
    FolderLock lock;
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        lock.failureText = failure("cannot open the folder", folder, errno).message;
        return lock;
    }
    // flock belongs to this open of the folder: a second open is refused even in the same process.
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        int error = errno;
        ::close(descriptor);
        // `EWOULDBLOCK` means another open holds the lock; any other error is a real failure and
        // leaves `inUse` false.
        lock.busy = error == EWOULDBLOCK;
        lock.failureText = lock.busy ? "the folder " + folder + " is in use by another instance"
                                     : failure("cannot lock the folder", folder, error).message;
        return lock;
    }
    // From here on the destructor closes the descriptor. The resolved path is stored so that
    // `release` looks up the very key inserted here.
    lock.fd = descriptor;
    lock.lockedFolder = canonical(folder);
    auto& held = heldFolders();
    std::lock_guard guard(held.mutex);
    held.folders.insert(lock.lockedFolder);
    return lock;
}

// The source is left with -1, so its destructor releases nothing. The registry entry stays put and
// now belongs to the new object.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd(std::exchange(other.fd, -1))
    , lockedFolder(std::move(other.lockedFolder))
    , busy(other.busy)
    , failureText(std::move(other.failureText))
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    // Without this check, assigning a lock to itself would release it.
    if (this != &other) {
        release();
        fd = std::exchange(other.fd, -1);
        lockedFolder = std::move(other.lockedFolder);
        busy = other.busy;
        failureText = std::move(other.failureText);
    }
    return *this;
}

FolderLock::~FolderLock() { release(); }

// Does nothing when no lock is held, so repeated calls are harmless. The entry goes before the
// descriptor closes, so `heldHere` does not report a folder whose lock is already gone.
void FolderLock::release()
{
    if (fd < 0) return;
    {
        auto& held = heldFolders();
        std::lock_guard guard(held.mutex);
        if (auto found = held.folders.find(lockedFolder); found != held.folders.end())
            held.folders.erase(found);
    }
    ::close(fd); // closing the only descriptor of the open lets go of the lock
    fd = -1;
}

}
