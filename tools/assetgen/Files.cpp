/*
 * Fills a sibling ".part" file, closes it and renames it over the target, so that a failure at one
 * of these steps removes the partial file and leaves the target alone.
 */
#include "Files.h"

#include <cstdio>
#include <system_error>

namespace assetgen {

std::filesystem::path partialName(const std::filesystem::path& file)
{
    // concat adds no separator, so art/bow.png becomes art/bow.png.part and stays in the same
    // folder as its target.
    return std::filesystem::path(file).concat(".part");
}

bool putInPlace(const std::filesystem::path& partial, const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    if (!error) return true;
    std::fprintf(stderr, "assetgen: cannot write %s: %s\n", file.c_str(), error.message().c_str());
    std::filesystem::remove(partial, error);
    return false;
}

bool writeWhole(const std::filesystem::path& file, std::span<const uint8_t> bytes)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const std::filesystem::path partial = partialName(file);
    FILE* out = std::fopen(partial.c_str(), "wb");
    bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose flushes what stdio still buffers, so a full disk may show up no earlier than here.
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", file.c_str());
        std::filesystem::remove(partial, error);
        return false;
    }
    return putInPlace(partial, file);
}

bool writeWhole(const std::filesystem::path& file, std::string_view text)
{
    return writeWhole(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}
