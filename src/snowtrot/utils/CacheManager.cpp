/*
 * Maps keys to files in one folder below a storage root and moves bytes, text and raw head pixels
 * in and out of them. Writes go through prepareToPut, which settles the folder and the right to
 * write, and then replace the file atomically; reads only need a path. The directory, the lock and
 * the in-use flag are static, so every caller shares them. The directory has to be known before
 * open(), because changing it afterwards closes the store.
 */
#include "CacheManager.h"

#include <cassert>
#include <platform/Files.h>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>

namespace snowtrot {

void CacheManager::setStorageDirectory(std::string directory)
{
    // The lock and the flag belong to the old directory, so they go before it is replaced. Setting
    // the same directory again keeps an open store locked.
    if (directory != storageDirectory) close();
    storageDirectory = std::move(directory);
}

platform::Status CacheManager::open()
{
    // A repeated open() gives up its own lock first, so it does not compete with itself, and a
    // flag from an earlier attempt is cleared.
    close();
    const std::string root = storageRoot();
    if (root.empty()) return platform::Error { "no storage directory to open" };
    const std::string here = folder();
    // Only the root is created here, because the lock is taken on it; the folder inside waits for
    // prepareToPut.
    if (auto status = platform::files::createDirectories(root); !status) {
        platform::logError("storage: " + status.error());
        return status;
    }
    lock = platform::files::FolderLock::acquire(root);
    if (!lock.held()) {
        // Only a lock held by another instance sets the flag. If locking fails for another reason,
        // open() still returns an error, but later writes are not refused.
        inUseElsewhere = lock.inUse();
        const std::string message = inUseElsewhere
            ? "the storage " + root
                + " is in use by another instance of the app: this one reads it but saves nothing"
            : "storage not locked, another instance could write beside this one: " + lock.error();
        platform::logError(message);
        return platform::Error { message };
    }
    // Only the lock's holder may: another instance's temporary file could be half written.
    auto removed = platform::files::removeLeftoverTemporaries(here);
    // This error return keeps the lock and leaves the flag false, so writes still go ahead.
    if (!removed) {
        platform::logError("storage: " + removed.error());
        return platform::Error { removed.error() };
    }
    if (*removed > 0)
        platform::logInfo("storage: removed " + std::to_string(*removed) + " file(s) left half written");
    return {};
}

void CacheManager::close()
{
    lock.release();
    inUseElsewhere = false;
}

platform::Status CacheManager::refuseWhenInUse(const std::string& what, const std::string& key)
{
    // The flag is also false before open() has run, so writing does not depend on it.
    if (!inUseElsewhere) return {};
    return platform::Error { key + " not " + what
        + ": the storage is in use by another instance of the app" };
}

std::string CacheManager::storageRoot()
{
    std::string root = storageDirectory;
    // A directory set explicitly wins; the runtime's is asked for on each call and not stored.
    if (root.empty()) {
        if (const auto* runtime = platform::services().runtime) root = runtime->storageDirectory();
    }
    // With NDEBUG the assert is gone and the empty root travels on: folder() and pathFor() return
    // empty, and callers turn that into an error or, in hasCache, false.
    assert(!root.empty() && "CacheManager::setStorageDirectory must be called at start-up");
    return root;
}

std::string CacheManager::folder()
{
    const std::string root = storageRoot();
    // Never a folder at the file system's root: without a storage directory nothing is kept.
    return root.empty() ? std::string() : root + "/" + FOLDER_NAME;
}

std::string CacheManager::pathFor(const std::string& key)
{
    const std::string here = folder();
    return here.empty() ? std::string() : here + "/" + key;
}

bool CacheManager::hasCache(const std::string& key)
{
    const std::string path = pathFor(key);
    return !path.empty() && platform::files::exists(path);
}

platform::Result<std::string> CacheManager::prepareToPut(const std::string& key)
{
    const std::string here = folder();
    if (here.empty()) return platform::Error { "no storage directory to keep " + key + " in" };
    // Tested before the folder is created, so a refused instance leaves nothing on disk.
    if (auto refused = refuseWhenInUse("written", key); !refused) return platform::Error { refused.error() };
    if (auto status = platform::files::createDirectories(here); !status)
        return platform::Error { status.error() };
    return pathFor(key);
}

platform::Status CacheManager::putInCache(const std::string& key, std::span<const uint8_t> bytes)
{
    auto path = prepareToPut(key);
    if (!path) return platform::Error { path.error() };
    return platform::files::writeAtomically(*path, bytes);
}

platform::Status CacheManager::putInCacheUTF(const std::string& key, const std::string& text)
{
    return putInCache(key, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> CacheManager::encodeImage(const platform::Bitmap& image)
{
    std::vector<uint8_t> bytes(ENCODED_IMAGE_BYTES);
    size_t at = 0;
    for (int y = 0; y < ENCODED_IMAGE_HEIGHT; ++y) {
        for (int x = 0; x < ENCODED_IMAGE_WIDTH; ++x) {
            const uint32_t argb = image.getPixel32(x, y);
            // Shifting fixes the byte order whatever the machine's: 0x80FF4020 is stored as 80 FF
            // 40 20.
            bytes[at++] = uint8_t(argb >> 24);
            bytes[at++] = uint8_t(argb >> 16);
            bytes[at++] = uint8_t(argb >> 8);
            bytes[at++] = uint8_t(argb);
        }
    }
    return bytes;
}

platform::Result<platform::Bitmap> CacheManager::decodeImage(std::span<const uint8_t> bytes)
{
    // Bytes beyond the pixels take nothing away from the head; too few leave it incomplete.
    if (bytes.size() < ENCODED_IMAGE_BYTES)
        return platform::Error { "a head file holds " + std::to_string(ENCODED_IMAGE_BYTES)
            + " bytes, this one only " + std::to_string(bytes.size()) };
    std::vector<uint32_t> pixels(size_t(ENCODED_IMAGE_WIDTH) * ENCODED_IMAGE_HEIGHT);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Pixel i is column i % 400 of row i / 400: i = 401 is x 1, y 1, read from byte 1604.
        const uint8_t* p = bytes.data() + i * 4;
        // Each byte is widened to unsigned before shifting; as a promoted int, an alpha of 128 or
        // more would be shifted into the sign bit.
        pixels[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    return platform::Bitmap::fromPixels(ENCODED_IMAGE_WIDTH, ENCODED_IMAGE_HEIGHT, std::move(pixels));
}

platform::Status CacheManager::putInCacheEncodedImage(const std::string& key, const platform::Bitmap& image)
{
    return putInCache(key, encodeImage(image));
}

platform::Result<std::vector<uint8_t>> CacheManager::getFromCache(const std::string& key)
{
    const std::string path = pathFor(key);
    if (path.empty()) return platform::Error { "no storage directory to read " + key + " from" };
    return platform::files::readAll(path);
}

platform::Result<std::string> CacheManager::getFromCacheUTF(const std::string& key)
{
    auto bytes = getFromCache(key);
    if (!bytes) return platform::Error { bytes.error() };
    return std::string(bytes->begin(), bytes->end());
}

platform::Status CacheManager::deleteCache(const std::string& key)
{
    const std::string path = pathFor(key);
    if (path.empty()) return platform::Error { "no storage directory to delete " + key + " from" };
    if (auto refused = refuseWhenInUse("deleted", key); !refused) return refused;
    return platform::files::remove(path);
}

}
