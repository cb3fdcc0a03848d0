/*
 * Serves packaged settings from a JSON object that is parsed on the first `get` and then held in
 * memory. `load` only records the folder and drops the held object, so the file is read at the
 * next lookup. Without a folder, the runtime's install directory is used.
 */
#include "AppSettings.h"

#include <optional>
#include <platform/Files.h>
#include <platform/Json.h>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>

namespace snowtrot {

namespace {

    std::optional<nlohmann::json> settings;
    std::string folder;

    const nlohmann::json& loaded()
    {
        if (!settings) {
            // Storing an empty object first makes a failed read count as loaded: later lookups
            // return empty text without trying the file again until `load` is called.
            settings = nlohmann::json::object();
            if (folder.empty() && platform::services().runtime)
                folder = platform::services().runtime->installDirectory();
            const std::string path = folder + "/" + AppSettings::FILE_NAME;
            if (!platform::files::exists(path)) {
                platform::logInfo("no packaged settings at " + path + "; service identifiers are empty");
                return *settings;
            }
            auto bytes = platform::files::readAll(path);
            if (!bytes) {
                platform::logError("packaged settings unreadable: " + bytes.error());
                return *settings;
            }
            // With exceptions turned off, malformed text comes back as a discarded value, which is
            // tested below.
            auto parsed = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
            // The values may be secret: the log names the file, never its content.
            if (parsed.is_discarded() || !parsed.is_object())
                platform::logError("packaged settings at " + path + " are not a JSON object");
            else
                settings = std::move(parsed);
        }
        return *settings;
    }

}

void AppSettings::load(const std::string& installDirectory)
{
    folder = installDirectory;
    settings.reset();
}

std::string AppSettings::get(const std::string& key)
{
    const auto& all = loaded();
    auto found = all.find(key);
    if (found == all.end()) return {};
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_integer()) return std::to_string(found->get<long long>());
    // Other kinds of value, such as fractions, booleans and nested objects, read as if the key
    // were absent.
    return {};
}

}
