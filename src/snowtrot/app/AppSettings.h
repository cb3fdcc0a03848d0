#pragma once

#include <string>

namespace snowtrot {

/// The values fixed when the app is packaged (service host, identifiers of the maker's accounts),
/// read once from "settings.json" in the install directory. A missing file or key reads as the
/// empty text. Never instantiated.
class AppSettings {
public:
    AppSettings() = delete;

    static constexpr const char* FILE_NAME = "settings.json";
    static constexpr const char* ANALYTICS_TRACKING_ID = "analyticsTrackingId";
    static constexpr const char* FACEBOOK_APP_ID = "facebookAppId";
    static constexpr const char* STORE_ID = "storeId";
    static constexpr const char* WEB_SITE_HOST = "webSiteHost";
    /// Where analytics hits are posted; without it (or without a tracking id) they stay on the device.
    static constexpr const char* ANALYTICS_COLLECT_URL = "analyticsCollectUrl";
    static constexpr const char* HELP_CENTRE_HOST = "helpCentreHost";
    /// Scheme and host of the Facebook photo-picker page.
    static constexpr const char* FACEBOOK_PICKER_BASE = "facebookPickerBase";
    /// The web service: host (and port) without scheme, its scheme, and the 32-character signing secret.
    static constexpr const char* SERVICE_HOST = "serviceHost";
    static constexpr const char* SERVICE_PROTOCOL = "serviceProtocol";
    static constexpr const char* SERVICE_SECRET = "serviceSecret";

    /// The text value of a key; numbers are given in decimal.
    static std::string get(const std::string& key);
    /// Reads the file from this folder on the next `get` (start-up and tests).
    static void load(const std::string& installDirectory);
};

}
