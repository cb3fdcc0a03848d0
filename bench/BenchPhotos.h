#pragma once

// Camera-roll photos for the decode benches, made once a run from the packaged 4000 x 3000 sample:
// the sample itself (little detail: 0.2 bit a pixel), the same picture with sensor-like grain at
// quality 90 (5.7 MB, as a real 12-megapixel photo), and a 3000 x 2250 one with the same grain.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <string>
#include <vector>

namespace bench {

enum class Photo { Sample = 0, Detailed = 1, Smaller = 2 };

inline std::vector<uint8_t> readPhotoFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

/// The picture resampled (nearest pixel) to `width` x `height`, with grain added.
inline platform::Bitmap grained(const platform::Bitmap& picture, int width, int height)
{
    platform::Bitmap out(width, height);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t argb
                = picture.getPixel32(x * picture.width() / width, y * picture.height() / height);
            uint32_t pixel = 0xFF000000u;
            for (int shift : { 16, 8, 0 }) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 26) - 32;
                const int channel = std::clamp(int(argb >> shift & 0xFF) + grain, 0, 255);
                pixel |= uint32_t(channel) << shift;
            }
            out.setPixel32(x, y, pixel);
        }
    }
    return out;
}

/// The photo's JPEG bytes; empty when the sample is missing.
inline const std::vector<uint8_t>& photo(Photo which)
{
    static const std::vector<std::vector<uint8_t>> photos = [] {
        std::vector<std::vector<uint8_t>> made(3);
        made[0] = readPhotoFile(std::string(SNOWTROT_BENCH_ASSET_DIR) + "/samples/face-4000x3000.jpg");
        auto sample = platform::decodeJpeg(made[0]);
        if (!sample) return made;
        if (auto detailed = platform::encodeJpeg(grained(*sample, 4000, 3000), 90))
            made[1] = std::move(*detailed);
        if (auto smaller = platform::encodeJpeg(grained(*sample, 3000, 2250), 90))
            made[2] = std::move(*smaller);
        return made;
    }();
    return photos[size_t(which)];
}

inline const char* photoName(Photo which)
{
    switch (which) {
    case Photo::Sample:
        return "sample 4000x3000";
    case Photo::Detailed:
        return "detailed 4000x3000 q90";
    case Photo::Smaller:
        return "3000x2250 q90";
    }
    return "";
}

}
