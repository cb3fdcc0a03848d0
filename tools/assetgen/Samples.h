#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

/// A sample photo for the demo and the tests: a cartoon portrait, stored as the file says.
struct SampleSpec {
    std::string file;
    int width, height; // of the picture as it is stored (sideways for orientations 6 and 8)
    int orientation; // EXIF orientation, 0 for a file without EXIF
    bool bigEndian; // TIFF byte order of the EXIF block
    bool keepJfif; // keep the encoder's JFIF segment before the EXIF one
    int look; // which cartoon face
};
const std::vector<SampleSpec>& sampleTable();

/// The bytes of the sample file (JPEG, or PNG when the name ends in ".png").
std::vector<uint8_t> makeSample(const SampleSpec& recipe);

/// The real photographs among the samples, taken from `photoFolder` (where scripts/setup put them):
/// each copied as it is, and a JPEG of it stored a quarter turn counter-clockwise with EXIF
/// orientation 6, as a phone held sideways writes it. Names and bytes, in order.
std::vector<std::pair<std::string, std::vector<uint8_t>>> realPhotoSamples(const std::string& photoFolder);

/// An APP1 segment (marker included) with an EXIF block: camera make and model, the orientation,
/// resolutions and dates, and an Exif sub-IFD with the picture's size.
std::vector<uint8_t> exifSegment(int orientation, bool bigEndian, int width, int height);

}
