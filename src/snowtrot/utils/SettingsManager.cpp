#include "SettingsManager.h"

#include "CacheManager.h"

#include <algorithm>
#include <optional>
#include <platform/Amf3.h>
#include <platform/Log.h>

namespace snowtrot {

namespace {

    // The settings as they stand on disk; none when the file exists but cannot be used.
    std::optional<platform::amf3::StringObject> readSettings()
    {
        // A file that does not exist yet is an ordinary empty object and is not logged; only a
        // failed read or decode gives nullopt.
        if (!CacheManager::hasCache(SettingsManager::SETTING_FILE_NAME))
            return platform::amf3::StringObject {};
        auto bytes = CacheManager::getFromCache(SettingsManager::SETTING_FILE_NAME);
        if (!bytes) {
            platform::logError("settings file unreadable: " + bytes.error());
            return std::nullopt;
        }
        auto settings = platform::amf3::decodeStringObject(*bytes);
        if (!settings) {
            platform::logError("settings file cannot be decoded, read as empty: " + settings.error());
            return std::nullopt;
        }
        return std::move(settings).value();
    }

}

platform::Status SettingsManager::saveSetting(const std::string& key, const std::string& value)
{
    // A damaged file must not block every later save: it is replaced by what is known now.
    auto settings = readSettings().value_or(platform::amf3::StringObject {});
    auto member = std::find_if(
        settings.begin(), settings.end(), [&](const auto& entry) { return entry.first == key; });
    if (member != settings.end())
        member->second = value;
    else
        settings.emplace_back(key, value);
    auto status = CacheManager::putInCache(SETTING_FILE_NAME, platform::amf3::encodeStringObject(settings));
    // A storage held by another instance was said once when it was opened.
    if (!status && !CacheManager::isInUseElsewhere())
        platform::logError("setting " + key + " not saved: " + status.error());
    return status;
}

std::string SettingsManager::getSetting(const std::string& key)
{
    auto settings = readSettings();
    if (!settings) return {};
    for (const auto& [name, value] : *settings) {
        if (name == key) return value;
    }
    return {};
}

}
