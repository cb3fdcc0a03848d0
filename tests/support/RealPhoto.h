#pragma once

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <string>
#include <vector>

namespace support {

/// The bytes of a packaged sample photo; empty when it is not there.
inline std::vector<uint8_t> sampleBytes(const std::string& name)
{
    std::ifstream in(std::string(SNOWTROT_TEST_ASSET_DIR) + "/samples/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

/// The real portrait among the samples, decoded; empty where scripts/setup could not take it.
inline platform::Bitmap astronaut()
{
    auto bytes = sampleBytes("astronaut.png");
    if (bytes.empty()) return {};
    auto decoded = platform::decodePng(bytes);
    return decoded ? std::move(decoded).value() : platform::Bitmap {};
}

/// What was done to a photo to make a test copy of it.
struct PhotoChange {
    double degrees = 0; // turned clockwise about its centre
    double scale = 1;
    platform::Point offset = {}; // the centre moved by, in the copy's pixels
    int width = 0; // the copy's size; 0 keeps the photo's (times the scale)
    int height = 0;

    /// Where a pixel point of the photo lands in the copy.
    platform::Matrix matrix(const platform::Bitmap& photo) const
    {
        const int w = width ? width : int(std::lround(photo.width() * scale));
        const int h = height ? height : int(std::lround(photo.height() * scale));
        return platform::Matrix::translation(-photo.width() / 2.0, -photo.height() / 2.0)
            .concat(platform::Matrix::scaling(scale, scale))
            .concat(platform::Matrix::rotation(degrees * std::numbers::pi / 180))
            .concat(platform::Matrix::translation(w / 2.0 + offset.x, h / 2.0 + offset.y));
    }
};

/// The photo changed as said, on a mid-grey ground where the photo does not reach.
inline platform::Bitmap changedCopy(const platform::Bitmap& photo, const PhotoChange& change)
{
    const int w = change.width ? change.width : int(std::lround(photo.width() * change.scale));
    const int h = change.height ? change.height : int(std::lround(photo.height() * change.scale));
    platform::Bitmap copy(w, h, 0xFF808080);
    copy.draw(photo, change.matrix(photo), /*smoothing=*/true);
    return copy;
}

}
