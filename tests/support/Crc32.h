#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

/// The CRC-32 that PNG chunks carry, for tests that forge or damage chunks.
inline uint32_t crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

}
