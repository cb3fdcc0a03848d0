#pragma once

#include <cstdint>
#include <platform/Result.h>
#include <string>
#include <vector>

namespace service {

/// Where the service keeps files (actor PNGs, thumbnails, videos, posters): flat names made of a
/// kind and a random token, whole files written at once and never changed. Safe to share between
/// threads.
class BlobStore {
public:
    virtual ~BlobStore() = default;
    /// Writes the bytes under the name whole, or not at all.
    [[nodiscard]] virtual platform::Status put(const std::string& name, const std::vector<uint8_t>& bytes)
        = 0;
    virtual platform::Result<std::vector<uint8_t>> read(const std::string& name) = 0;
    virtual platform::Status remove(const std::string& name) = 0;
};

/// A blob store over one folder: a file per blob.
class FolderBlobStore final : public BlobStore {
public:
    explicit FolderBlobStore(std::string folder);
    platform::Status put(const std::string& name, const std::vector<uint8_t>& bytes) override;
    platform::Result<std::vector<uint8_t>> read(const std::string& name) override;
    platform::Status remove(const std::string& name) override;

private:
    std::string m_folder;
};

/// True for a name a blob may have: letters, digits, '-' and one '.' before the extension.
bool isBlobName(const std::string& name);

}
