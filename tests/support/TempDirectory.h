#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace support {

/// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDirectory {
public:
    explicit TempDirectory(const std::string& prefix = "snowtrot-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (char* made = ::mkdtemp(pattern.data())) folderPath = made;
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        if (!folderPath.empty()) std::filesystem::remove_all(folderPath, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return folderPath; }
    std::string string() const { return folderPath.string(); }
    /// A path inside the folder.
    std::string file(const std::string& name) const { return (folderPath / name).string(); }

private:
    std::filesystem::path folderPath;
};

}
