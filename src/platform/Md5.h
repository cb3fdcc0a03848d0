#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

/// The MD5 digest of the bytes as 32 lower-case hexadecimal characters.
std::string md5Hex(std::span<const uint8_t> bytes);
/// The MD5 digest of the text's bytes as they stand (UTF-8 for the app's texts).
std::string md5Hex(std::string_view text);

}
