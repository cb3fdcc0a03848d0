#include "Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

    Error failure(const std::string& what, const std::string& path, int error)
    {
        return Error { what + " " + path + ": " + std::strerror(error) };
    }

    std::string parentOf(const std::string& path)
    {
        auto parent = std::filesystem::path(path).parent_path().string();
        return parent.empty() ? "." : parent;
    }

    // The rename itself lives in the folder's entry list; flushing the folder makes it survive a power cut.
    void syncFolder(const std::string& folder)
    {
        int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) return;
        ::fsync(descriptor);
        ::close(descriptor);
    }

}

bool exists(const std::string& path)
{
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
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error && !std::filesystem::is_directory(path))
        return Error { "cannot create the folder " + path + ": " + error.message() };
    if (!std::filesystem::is_directory(path))
        return Error { "cannot create the folder " + path + ": a file is in the way" };
    return {};
}

std::string temporaryPathFor(const std::string& path) { return path + ".part"; }

Status writeTemporary(const std::string& path, std::span<const uint8_t> bytes)
{
    const std::string temporary = temporaryPathFor(path);
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return failure("cannot create", temporary, errno);
    size_t written = 0;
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
    if (::fsync(descriptor) != 0) {
        int error = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return failure("cannot flush", temporary, error);
    }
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
    syncFolder(parentOf(path));
    return {};
}

Status writeAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    if (auto status = writeTemporary(path, bytes); !status) return status;
    return commitTemporary(path);
}

Status remove(const std::string& path)
{
    if (::unlink(path.c_str()) != 0) return failure("cannot delete", path, errno);
    return {};
}

}
