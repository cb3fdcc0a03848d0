/*
 * Gives storage tests a directory on disk and direct access to the files in it. Setup points
 * CacheManager at the directory, and the helpers then read, write or block files under its
 * "settings" folder without going through CacheManager, so a test can compare what it wrote or
 * plant content for it to read.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <snowtrot/utils/CacheManager.h>
#include <string>
#include <support/TempDirectory.h>
#include <vector>

namespace testing_storage {

/// A private storage directory of its own for each test, removed afterwards.
class StorageTest : public ::testing::Test {
protected:
    // The directory is created first, and an empty path stops the test before CacheManager is told
    // about it.
    void SetUp() override
    {
        storage.emplace("snowtrot-storage");
        root = storage->string();
        ASSERT_FALSE(root.empty());
        snowtrot::CacheManager::setStorageDirectory(root);
    }
    void TearDown() override { storage.reset(); }

    std::string folder() const { return root + "/settings"; }
    std::string path(const std::string& key) const { return folder() + "/" + key; }

    // A file that cannot be opened gives an empty vector, the same result as an empty file.
    std::vector<uint8_t> fileBytes(const std::string& key) const
    {
        std::ifstream in(path(key), std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }
    void writeFile(const std::string& key, const std::vector<uint8_t>& bytes) const
    {
        // An output stream creates no directories, so the folder has to be there first. Existing
        // content of the file is replaced.
        std::filesystem::create_directories(folder());
        std::ofstream out(path(key), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    /// A directory where a file should be: renaming a file onto it fails even for root.
    void blockFile(const std::string& key) const { std::filesystem::create_directories(path(key)); }

    std::optional<support::TempDirectory> storage;
    std::string root;
};

// Joins the parts byte for byte by their stored length, so zero bytes inside a string are kept.
inline std::vector<uint8_t> bytesOf(std::initializer_list<std::string> parts)
{
    std::vector<uint8_t> bytes;
    for (const auto& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

}
