#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <snowtrot/app/AppSettings.h>
#include <string>
#include <support/TempDirectory.h>
#include <vector>

namespace service_testing {

/// MD5 as lower-case hex, computed apart from the app's own digest helper.
inline std::string md5(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

inline std::string text(const std::vector<uint8_t>& bytes) { return { bytes.begin(), bytes.end() }; }

/// A settings.json of the service keys in a folder of its own, loaded as the app's settings.
inline void useSettings(const std::string& folder, const nlohmann::json& settings)
{
    std::ofstream(folder + "/settings.json") << settings.dump();
    snowtrot::AppSettings::load(folder);
}

}
