#include "CacheManager.h"

#include <cassert>
#include <platform/Files.h>

namespace snowtrot {

void CacheManager::setStorageDirectory(std::string directory) { storageDirectory = std::move(directory); }

std::string CacheManager::folder()
{
    assert(!storageDirectory.empty() && "CacheManager::setStorageDirectory must be called at start-up");
    return storageDirectory + "/" + FOLDER_NAME;
}

std::string CacheManager::pathFor(const std::string& key) { return folder() + "/" + key; }

bool CacheManager::hasCache(const std::string& key) { return platform::files::exists(pathFor(key)); }

platform::Status CacheManager::putInCache(const std::string& key, std::span<const uint8_t> bytes)
{
    if (auto status = platform::files::createDirectories(folder()); !status) return status;
    return platform::files::writeAtomically(pathFor(key), bytes);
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
    if (bytes.size() != ENCODED_IMAGE_BYTES)
        return platform::Error { "a head file holds " + std::to_string(ENCODED_IMAGE_BYTES)
            + " bytes, this one " + std::to_string(bytes.size()) };
    std::vector<uint32_t> pixels(size_t(ENCODED_IMAGE_WIDTH) * ENCODED_IMAGE_HEIGHT);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = bytes.data() + i * 4;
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
    return platform::files::readAll(pathFor(key));
}

platform::Result<std::string> CacheManager::getFromCacheUTF(const std::string& key)
{
    auto bytes = getFromCache(key);
    if (!bytes) return platform::Error { bytes.error() };
    return std::string(bytes->begin(), bytes->end());
}

platform::Status CacheManager::deleteCache(const std::string& key)
{
    return platform::files::remove(pathFor(key));
}

}
