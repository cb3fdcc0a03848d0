#pragma once

#include <cstdint>
#include <platform/Bitmap.h>
#include <platform/Files.h>
#include <platform/Result.h>
#include <span>
#include <string>
#include <vector>

namespace snowtrot {

/// Named files in the "settings" folder of the app's private storage; a key is a file name there.
/// Every write replaces its file atomically. Never instantiated.
class CacheManager {
public:
    CacheManager() = delete;

    static constexpr const char* FOLDER_NAME = "settings";
    /// Head files hold the top-left 400 x 600 pixels of an image.
    static constexpr int ENCODED_IMAGE_WIDTH = 400;
    static constexpr int ENCODED_IMAGE_HEIGHT = 600;
    static constexpr size_t ENCODED_IMAGE_BYTES = size_t(ENCODED_IMAGE_WIDTH) * ENCODED_IMAGE_HEIGHT * 4;

    /// The app's private storage directory; the folder lies inside it. Set at start-up; lets go of
    /// a store opened on another directory.
    static void setStorageDirectory(std::string directory);
    /// Opens the store for this run: takes an exclusive lock on the private storage directory and
    /// removes the temporary files that a crash left in the folder. When another instance of the
    /// app holds the storage, this one says so (logged, and returned as the error) and writes
    /// nothing for the rest of the run: every write and delete is refused, reading still works.
    static platform::Status open();
    /// Lets go of the lock; writes are allowed again.
    static void close();
    /// True when another instance holds the storage.
    static bool isInUseElsewhere() { return inUseElsewhere; }
    static std::string folder();
    static std::string pathFor(const std::string& key);

    static bool hasCache(const std::string& key);
    /// Creates or replaces the file with the whole buffer; creates the folder on the first write.
    static platform::Status putInCache(const std::string& key, std::span<const uint8_t> bytes);
    /// The first half of `putInCache`, on the UI thread that owns the folder's setting: the checks
    /// and the folder; the path to write the file at (with `platform::files::writeAtomically`, on
    /// any thread), or why it cannot be written.
    static platform::Result<std::string> prepareToPut(const std::string& key);
    /// The text in UTF-8, without length prefix or byte-order mark.
    static platform::Status putInCacheUTF(const std::string& key, const std::string& text);
    /// The raw pixels of the image's top-left 400 x 600 rectangle: rows from the top, 4 bytes per
    /// pixel in the order alpha, red, green, blue, not premultiplied, no header (960,000 bytes).
    /// Pixels beyond a smaller image are written transparent.
    static platform::Status putInCacheEncodedImage(const std::string& key, const platform::Bitmap& image);
    static platform::Result<std::vector<uint8_t>> getFromCache(const std::string& key);
    static platform::Result<std::string> getFromCacheUTF(const std::string& key);
    static platform::Status deleteCache(const std::string& key);

    /// The 960,000 bytes of a head file for an image, and the image back from them: an error when
    /// there are fewer, anything after them is ignored.
    static std::vector<uint8_t> encodeImage(const platform::Bitmap& image);
    static platform::Result<platform::Bitmap> decodeImage(std::span<const uint8_t> bytes);

private:
    static std::string storageRoot();
    static platform::Status refuseWhenInUse(const std::string& what, const std::string& key);

    static inline std::string storageDirectory;
    static inline platform::files::FolderLock lock;
    static inline bool inUseElsewhere = false;
};

}
