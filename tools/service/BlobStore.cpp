/*
 * Keeps each blob as one file directly inside a single folder. Putting, reading and removing all
 * test the name with isBlobName first and return an error for a bad one, before the folder, a
 * slash and the name are joined into a path.
 */
#include "BlobStore.h"

#include <algorithm>
#include <platform/Files.h>

namespace service {

bool isBlobName(const std::string& name)
{
    // No slash is allowed below and no leading dot here, so a name can neither be ".." nor point
    // into another folder.
    if (name.empty() || name.size() > 200 || name.front() == '.' || name.front() == '-') return false;
    if (std::count(name.begin(), name.end(), '.') > 1) return false;
    return std::all_of(name.begin(), name.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

FolderBlobStore::FolderBlobStore(std::string folder)
    : m_folder(std::move(folder))
{
}

platform::Status FolderBlobStore::put(const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    return platform::files::writeAtomically(m_folder + "/" + name, bytes);
}

platform::Result<std::vector<uint8_t>> FolderBlobStore::read(const std::string& name)
{
    // Names come from the storage's own rows; anything else never reaches a path.
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    return platform::files::readAll(m_folder + "/" + name);
}

platform::Status FolderBlobStore::remove(const std::string& name)
{
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    return platform::files::remove(m_folder + "/" + name);
}

}
