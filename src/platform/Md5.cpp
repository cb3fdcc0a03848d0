#include "Md5.h"

#include "Log.h"

#include <openssl/evp.h>

namespace platform {

std::string md5Hex(std::span<const uint8_t> bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // MD5 over memory fails only when libcrypto itself is unusable (a broken install or a FIPS-only
    // provider); the empty result then makes every signature check fail visibly instead of silently.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) {
        logError("MD5 is unavailable in libcrypto");
        return {};
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(size_t(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

std::string md5Hex(std::string_view text)
{
    return md5Hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}
