/*
 * Keeps each blob as one file in a single folder. A put writes a temporary file, flushes it,
 * renames it to the blob's name and then flushes the folder, so readers find only whole blobs
 * under final names. Names are checked by isBlobName before they become part of a path. Writers on
 * several threads share folder flushes through syncShared, whose counters are guarded by one
 * mutex.
 */
#include "BlobStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <platform/Files.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {

    // remove and list cut this suffix off as five characters, so a new length must be changed
    // there too.
    constexpr const char* PART_SUFFIX = ".part";

    platform::Error failure(const std::string& what, int error)
    {
        return platform::Error { what + ": " + std::strerror(error) };
    }

    // Owns the descriptor and closes it when destroyed, hence no copies. The size is the one taken
    // at opening.
    class FileReader final : public BlobReader {
    public:
        FileReader(int descriptor, uint64_t size)
            : fd(descriptor)
            , byteSize(size)
        {
        }
        ~FileReader() override { ::close(fd); }
        FileReader(const FileReader&) = delete;
        FileReader& operator=(const FileReader&) = delete;

        uint64_t size() const override { return byteSize; }
        platform::Result<size_t> read(uint64_t offset, std::span<uint8_t> into) override
        {
            // Also keeps the subtraction below from wrapping around. With 1000 bytes stored,
            // offset 900 and room for 256, 100 bytes are wanted.
            if (offset >= byteSize) return size_t(0);
            const size_t wanted = size_t(std::min<uint64_t>(into.size(), byteSize - offset));
            size_t got = 0;
            while (got < wanted) {
                const ssize_t count = ::pread(fd, into.data() + got, wanted - got, off_t(offset + got));
                if (count < 0 && errno == EINTR) continue;
                if (count < 0) return failure("cannot read a blob", errno);
                // The file ended before the size seen at opening; the caller gets the bytes read
                // so far.
                if (count == 0) break;
                got += size_t(count);
            }
            return got;
        }

    private:
        int fd;
        uint64_t byteSize;
    };

}

// With no slash and no leading dot, a name cannot leave the folder. "video-a1.mp4" passes; "../a",
// "A.png" and "a.b.c" do not.
bool isBlobName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name.front() == '.' || name.front() == '-') return false;
    if (std::count(name.begin(), name.end(), '.') > 1) return false;
    return std::all_of(name.begin(), name.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

FolderBlobStore::FolderBlobStore(std::string folder)
    : rootFolder(std::move(folder))
{
}

platform::Status FolderBlobStore::create()
{
    if (auto made = platform::files::createDirectories(rootFolder); !made) return made;
    // Faces and the makes of people with e-mail addresses: for the service's user only.
    if (::chmod(rootFolder.c_str(), 0700) != 0) return failure("cannot restrict " + rootFolder, errno);
    return {};
}

platform::Status FolderBlobStore::put(const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    const std::string path = rootFolder + "/" + name;
    const std::string temporary = path + PART_SUFFIX;
    // O_TRUNC lets a leftover from an interrupted write be started over.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) return failure("cannot create a blob", errno);
    auto abandon = [&](const std::string& what) {
        // Saved first, since close and unlink may change errno.
        const int error = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return failure(what, error);
    };
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return abandon("cannot write a blob");
        // A write may take only part of the bytes; the loop goes on from there.
        written += size_t(count);
    }
    // The content must reach the disk before the rename, or a power loss could leave the final
    // name on an incomplete file.
    if (::fdatasync(descriptor) != 0) return abandon("cannot flush a blob");
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure("cannot close a blob", error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure("cannot name a blob", error);
    }
    return syncShared();
}

// Called after the rename. Tickets count the requests, and syncDone is the highest ticket a
// successful flush has covered. If writer 1 is flushing when 2 and 3 arrive, both wait; one of
// them then flushes for tickets up to 3 and the other returns without flushing.
platform::Status FolderBlobStore::syncShared()
{
    std::unique_lock lock(syncMutex);
    // A flush that starts after this ticket covers this writer's rename.
    const uint64_t ticket = ++syncAsked;
    while (syncDone < ticket) {
        if (syncing) {
            syncWake.wait(lock);
            continue;
        }
        syncing = true;
        // Read before unlocking: writers that take a ticket during the flush may have renamed too
        // late for it.
        const uint64_t covered = syncAsked;
        lock.unlock();
        auto synced = platform::files::syncFolder(rootFolder);
        lock.lock();
        syncing = false;
        if (synced) syncDone = std::max(syncDone, covered);
        syncWake.notify_all();
        // Only the thread that ran the flush reports its failure; waiters find their tickets
        // uncovered and flush again themselves.
        if (!synced) return synced;
    }
    return {};
}

platform::Result<std::vector<uint8_t>> FolderBlobStore::read(const std::string& name)
{
    // Names come from the storage's own rows; anything else never reaches a path.
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    return platform::files::readAll(rootFolder + "/" + name);
}

platform::Result<std::unique_ptr<BlobReader>> FolderBlobStore::open(const std::string& name)
{
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    const std::string path = rootFolder + "/" + name;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return failure("cannot open a blob", errno);
    struct stat info { };
    // Folders and other non-regular files are refused, and the descriptor is closed here because
    // no reader owns it yet.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return platform::Error { "not a stored blob" };
    }
    return std::unique_ptr<BlobReader>(std::make_unique<FileReader>(descriptor, uint64_t(info.st_size)));
}

platform::Status FolderBlobStore::remove(const std::string& name)
{
    // Leftovers of put can be removed too: "a.mp4.part" has two dots and fails the first check,
    // but "a.mp4" passes.
    if (!isBlobName(name) && !(name.ends_with(PART_SUFFIX) && isBlobName(name.substr(0, name.size() - 5))))
        return platform::Error { "not a blob name" };
    // Gone already is what was asked, as in an object store.
    std::error_code error;
    if (!std::filesystem::exists(rootFolder + "/" + name, error) && !error) return {};
    return platform::files::remove(rootFolder + "/" + name);
}

platform::Result<std::vector<BlobStore::Entry>> FolderBlobStore::list()
{
    std::vector<Entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator folder(rootFolder, error);
    if (error) return platform::Error { "cannot list the blobs: " + error.message() };
    for (const auto& entry : folder) {
        std::string name = entry.path().filename().string();
        struct stat info { };
        // lstat does not follow links, so a symbolic link is skipped, as is a file that vanished
        // since it was listed.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const bool partial = name.ends_with(PART_SUFFIX);
        const std::string stem = partial ? name.substr(0, name.size() - 5) : name;
        if (!isBlobName(stem)) continue;
        // Seconds and nanoseconds become milliseconds: 5 s and 250000000 ns give 5250.
        entries.push_back({ std::move(name),
            int64_t(info.st_mtim.tv_sec) * 1000 + int64_t(info.st_mtim.tv_nsec / 1000000), partial });
    }
    return entries;
}

}
