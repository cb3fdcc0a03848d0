#pragma once

#include <platform/Result.h>
#include <string>

namespace snowtrot {

/// A few text settings kept in one file of the storage folder as one AMF3 object. Never instantiated.
class SettingsManager {
public:
    SettingsManager() = delete;

    static constexpr const char* SETTING_FILE_NAME = "app-settings";
    static constexpr const char* SETTING_LATEST_CASTING = "latestCasting";
    static constexpr const char* DELIMITER = "%";

    /// Stores the value under the key and keeps every other setting. A settings file that cannot be
    /// read or decoded is replaced by one holding only this setting (and logged).
    static platform::Status saveSetting(const std::string& key, const std::string& value);
    /// The stored value; the empty text when the file or the key does not exist, or when the file
    /// cannot be read or decoded (logged). Reading creates nothing.
    static std::string getSetting(const std::string& key);
};

}
