#pragma once

#include "Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// Synchronous file access for the app's private storage. Writes replace a file atomically: the
/// bytes go to a temporary file in the same folder, are flushed to the disk, and the temporary
/// file is renamed over the old one, so a crash leaves the old file or the new one, never a torn one.
namespace platform::files {

bool exists(const std::string& path);
/// True for an existing folder.
bool isDirectory(const std::string& path);
/// The whole file.
Result<std::vector<uint8_t>> readAll(const std::string& path);
/// Creates the folder and its parents when missing.
Status createDirectories(const std::string& path);
/// Replaces (or creates) the file with the bytes, atomically.
Status writeAtomically(const std::string& path, std::span<const uint8_t> bytes);
Status remove(const std::string& path);

/// The two halves of `writeAtomically`, for callers that must know what lies on disk between them.
/// The temporary file's path for a target.
std::string temporaryPathFor(const std::string& path);
/// Writes and flushes the temporary file of `path`; the target is untouched.
Status writeTemporary(const std::string& path, std::span<const uint8_t> bytes);
/// Renames the temporary file over the target.
Status commitTemporary(const std::string& path);

}
