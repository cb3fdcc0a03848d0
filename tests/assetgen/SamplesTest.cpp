/*
 * Checks the installed sample photos at two levels: the raw JPEG segments with their EXIF data,
 * and the decoded pixels. segments walks the headers without decoding, while decode uses TurboJPEG
 * to obtain size and colours as they are stored. Together they show that the orientation recorded
 * in a file agrees with the way its pixels are turned. The last test calls exifSegment directly
 * and needs no installed file.
 */
#include "Samples.h"

#include "AssetFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <turbojpeg.h>

using namespace assetgen;
using namespace assetgen::testing;

namespace {

// The length leaves out the two marker bytes, so the next segment begins at start + 2 + length.
struct Segment {
    uint8_t marker;
    size_t start; // of the marker
    size_t length; // as the segment says, length bytes included
};

// The segments from the start of image up to the first frame header.
std::vector<Segment> segments(const std::vector<uint8_t>& jpeg)
{
    std::vector<Segment> found;
    // Skips the two bytes of the start-of-image marker, which has no length field.
    size_t at = 2;
    // Four bytes must remain for marker and length. Input that is too short, even empty, gives an
    // empty list, and a byte other than 0xFF ends the walk.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        // JPEG lengths are big-endian: bytes 00 10 mean 16, so a segment at 2 is followed by one
        // at 20.
        const Segment segment { jpeg[at + 1], at, size_t(jpeg[at + 2]) << 8 | jpeg[at + 3] };
        found.push_back(segment);
        // Baseline (0xC0) and progressive (0xC2) frame headers end the walk, after being added to
        // the list.
        if (segment.marker == 0xC0 || segment.marker == 0xC2) break;
        at += 2 + segment.length;
    }
    return found;
}

// Pixels lie row by row, three bytes each, without padding. When the header cannot be read, the
// size stays 0 and rgb empty, so luminance may be called just for points inside a decoded picture.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    int luminance(int x, int y) const
    {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        // Whole-number weights of 3, 6 and 1 tenths keep the result within 0 to 255: (100, 200,
        // 50) gives 1550 / 10 = 155.
        return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
    }
};

Decoded decode(const std::vector<uint8_t>& jpeg)
{
    Decoded picture;
    tjhandle decoder = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    // The header comes first because the buffer can be sized only once width and height are known.
    if (tjDecompressHeader3(
            decoder, jpeg.data(), jpeg.size(), &picture.width, &picture.height, &subsampling, &colourspace)
        == 0) {
        picture.rgb.resize(size_t(picture.width) * picture.height * 3);
        // The pitch of 0 after the width asks for tightly packed rows, which is the layout
        // luminance indexes.
        tjDecompress2(decoder, jpeg.data(), jpeg.size(), picture.rgb.data(), picture.width, 0, picture.height,
            TJPF_RGB, 0);
    }
    tjDestroy(decoder);
    return picture;
}

std::vector<uint8_t> sample(const char* name) { return readBytes(installDir() / "samples" / name); }

}

TEST(Samples, ExifBlocksCarryTheOrientationInTheirOwnByteOrder)
{
    struct Case {
        const char* file;
        const char* byteOrder;
        // Compared as raw bytes, so the byte order itself is tested: 6 is 00 06 in an MM file, and
        // 8 is 08 00 in an II file.
        uint8_t orientationBytes[2]; // the first two bytes of the entry's value field
        size_t app1Index; // among the segments after the start of image
    };
    const Case cases[] = {
        { "face-orientation-6-mm.jpg", "MM", { 0x00, 0x06 }, 0 },
        { "face-orientation-8-ii.jpg", "II", { 0x08, 0x00 }, 1 },
        { "face-4000x3000.jpg", "II", { 0x01, 0x00 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto jpeg = sample(c.file);
        ASSERT_GT(jpeg.size(), 100u);
        ASSERT_EQ(jpeg[0], 0xFF);
        ASSERT_EQ(jpeg[1], 0xD8);
        const auto found = segments(jpeg);
        // The index is checked before use; in the file with index 1 a JFIF segment has to precede
        // the EXIF one.
        ASSERT_GT(found.size(), c.app1Index);
        const Segment& app1 = found[c.app1Index];
        ASSERT_EQ(app1.marker, 0xE1);
        if (c.app1Index == 1) {
            EXPECT_EQ(found[0].marker, 0xE0) << "the JFIF segment comes first";
        }
        // Steps over two marker and two length bytes to the six-byte Exif identifier. The TIFF
        // header follows that, and the offsets below count from there.
        const size_t exif = app1.start + 4;
        ASSERT_EQ(std::string(jpeg.begin() + long(exif), jpeg.begin() + long(exif) + 6),
            std::string("Exif\0\0", 6));
        const size_t tiff = exif + 6;
        EXPECT_EQ(std::string(jpeg.begin() + long(tiff), jpeg.begin() + long(tiff) + 2), c.byteOrder);

        // IFD0 right after the 8-byte TIFF header; find tag 274 among its entries.
        const bool big = c.byteOrder[0] == 'M';
        auto u16 = [&](size_t at) {
            return big ? uint16_t(jpeg[at] << 8 | jpeg[at + 1]) : uint16_t(jpeg[at + 1] << 8 | jpeg[at]);
        };
        EXPECT_EQ(u16(tiff + 2), 42);
        const size_t ifd0 = tiff + 8;
        bool seen = false;
        for (int entry = 0; entry < u16(ifd0); ++entry) {
            // A two-byte count precedes the entries of 12 bytes, so the second one starts at ifd0
            // + 14. Within an entry the tag is at 0, the type at 2 and the value at 8.
            const size_t at = ifd0 + 2 + size_t(entry) * 12;
            if (u16(at) != 274) continue;
            seen = true;
            EXPECT_EQ(u16(at + 2), 3) << "SHORT";
            EXPECT_EQ(jpeg[at + 8], c.orientationBytes[0]);
            EXPECT_EQ(jpeg[at + 9], c.orientationBytes[1]);
        }
        EXPECT_TRUE(seen) << "no Orientation entry in IFD0";
    }
}

TEST(Samples, SidewaysFilesAreStoredTurnedAsTheirOrientationSays)
{
    // The portraits have a light sky at the top and a dark sweater at the bottom. Stored for
    // orientation 6 the bottom lies at the right edge; for orientation 8 at the left edge.
    struct Case {
        const char* file;
        bool bottomOnTheRight;
    };
    for (const Case c :
        { Case { "face-orientation-6-mm.jpg", true }, Case { "face-orientation-8-ii.jpg", false } }) {
        SCOPED_TRACE(c.file);
        // The decoder returns the pixels as stored and does not apply the EXIF orientation, which
        // is what lets the test see how they are turned.
        const Decoded picture = decode(sample(c.file));
        ASSERT_GT(picture.width, picture.height) << "a portrait stored sideways is wider than tall";
        const int middle = picture.height / 2;
        // Both samples lie two pixels in from their edge, in the middle row: in a picture 1200
        // wide, at x = 1197 and x = 2.
        const int bottom = picture.luminance(c.bottomOnTheRight ? picture.width - 3 : 2, middle);
        const int top = picture.luminance(c.bottomOnTheRight ? 2 : picture.width - 3, middle);
        // The margin of 60 keeps small compression differences from deciding the result; a photo
        // turned the wrong way would swap the two values and fail.
        EXPECT_LT(bottom + 60, top);
    }
}

TEST(Samples, TheLargePhotoAndThePngHaveTheirSizes)
{
    // A failed header read would leave 0 by 0 and fail the size checks.
    const Decoded large = decode(sample("face-4000x3000.jpg"));
    EXPECT_EQ(large.width, 4000);
    EXPECT_EQ(large.height, 3000);
    const Decoded upright = decode(sample("face-upright.jpg"));
    EXPECT_LT(upright.width, upright.height);
    EXPECT_TRUE(segments(sample("face-upright.jpg")).front().marker != 0xE1)
        << "the upright photo has no EXIF";
    const Picture png = loadPng(installDir() / "samples" / "face.png");
    ASSERT_TRUE(png);
    EXPECT_LT(png.width(), png.height());
}

TEST(Samples, ExifSegmentLengthCoversItsBytes)
{
    for (bool big : { true, false }) {
        const auto segment = exifSegment(6, big, 1200, 900);
        ASSERT_GT(segment.size(), 10u);
        EXPECT_EQ(segment[0], 0xFF);
        EXPECT_EQ(segment[1], 0xE1);
        // The stored length omits the two marker bytes, so a segment of 100 bytes says 98. It is
        // big-endian for both values of big, which concerns the data inside the segment.
        EXPECT_EQ(size_t(segment[2]) << 8 | segment[3], segment.size() - 2);
    }
}
