#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <platform/Codecs.h>
#include <platform/Md5.h>
#include <random>
#include <support/Crc32.h>

using namespace platform;

namespace {

// A picture with every kind of pixel PNG must keep: opaque, half transparent, and fully
// transparent with a colour of its own.
Bitmap mixedPicture()
{
    Bitmap bitmap(31, 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x)
            bitmap.setPixel32(
                x, y, uint32_t((x * 8) & 0xFF) << 24 | uint32_t(x * 7) << 16 | uint32_t(y * 13) << 8 | 0x5A);
    bitmap.setPixel32(0, 0, 0x00ABCDEF);
    bitmap.setPixel32(30, 16, 0xFF010203);
    return bitmap;
}

Bitmap smoothPicture(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixel32(
                x, y, 0xFF000000u | uint32_t(x * 255 / width) << 16 | uint32_t(y * 255 / height) << 8 | 0x80);
    return bitmap;
}

std::vector<uint8_t> validJpeg()
{
    auto jpeg = encodeJpeg(smoothPicture(64, 48), 90);
    EXPECT_TRUE(jpeg) << jpeg.error();
    return jpeg ? jpeg.value() : std::vector<uint8_t> {};
}

std::vector<uint8_t> validPng()
{
    auto png = encodePng(mixedPicture());
    EXPECT_TRUE(png) << png.error();
    return png ? png.value() : std::vector<uint8_t> {};
}

std::vector<uint8_t> fuzzCorpusFile(const std::string& folder, const std::string& name)
{
    std::ifstream in(
        std::filesystem::path(SNOWTROT_TEST_FIXTURE_DIR).parent_path() / "fuzz" / "corpus" / folder / name,
        std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

/// The pixels as A, R, G, B bytes, the same on every machine.
std::string pixelDigest(const Bitmap& bitmap)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : bitmap.pixels())
        for (int shift : { 24, 16, 8, 0 })
            bytes.push_back(uint8_t(word >> shift));
    return md5Hex(bytes);
}

void putBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

}

TEST(CodecsTest, PngRoundTripKeepsEveryPixelExactly)
{
    Bitmap picture = mixedPicture();
    auto png = encodePng(picture);
    ASSERT_TRUE(png) << png.error();
    // Signature, then IHDR: 8 bits per channel, colour type 6 (truecolour with alpha).
    ASSERT_GT(png->size(), 33u);
    EXPECT_EQ(sniffImageFormat(*png), ImageFormat::Png);
    EXPECT_EQ((*png)[24], 8);
    EXPECT_EQ((*png)[25], 6);

    auto decoded = decodePng(*png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width(), 31);
    EXPECT_EQ(decoded->height(), 17);
    EXPECT_EQ(decoded->pixels(), picture.pixels());
}

TEST(CodecsTest, PngsOfEveryKindDecodeToTheirKnownPixels)
{
    // Digests of the pixels these files decoded to when each was decoded whole in one call; every
    // faster way of decoding must give the same. Grey at 16 bits, an interlaced picture, a palette
    // with transparency, and plain RGBA.
    struct Case {
        const char* file;
        int width, height;
        const char* digest;
    };
    const Case cases[] = {
        { "gray16.png", 3, 2, "1e424ca43d78e47591b9be473083398c" },
        { "interlaced-rgb.png", 5, 3, "280c2f673ab06fc2f8a8a6842064b1fd" },
        { "palette-1bit-trns.png", 8, 2, "553331a74d652ebc54adb500b41c0e59" },
        { "rgba-9x7.png", 9, 7, "863f28c6f9e175782ba528cbb5370a27" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = fuzzCorpusFile("PngDecodeFuzz", c.file);
        ASSERT_FALSE(bytes.empty());
        auto picture = decodePng(bytes);
        ASSERT_TRUE(picture) << picture.error();
        EXPECT_EQ(picture->width(), c.width);
        EXPECT_EQ(picture->height(), c.height);
        EXPECT_EQ(pixelDigest(*picture), c.digest);
    }

    // A large picture of noise keeps every word, row ends and all.
    Bitmap noise(301, 97);
    std::mt19937 random(7);
    for (auto& pixel : noise.pixels())
        pixel = uint32_t(random());
    auto png = encodePng(noise);
    ASSERT_TRUE(png) << png.error();
    auto decoded = decodePng(*png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_TRUE(decoded->pixels() == noise.pixels());
}

TEST(CodecsTest, JpegRoundTripIsCloseAndOpaque)
{
    Bitmap picture = smoothPicture(64, 48);
    auto jpeg = encodeJpeg(picture, 90);
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(sniffImageFormat(*jpeg), ImageFormat::Jpeg);
    auto decoded = decodeImage(*jpeg);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width(), 64);
    ASSERT_EQ(decoded->height(), 48);
    int worst = 0;
    for (size_t i = 0; i < picture.pixels().size(); ++i) {
        uint32_t a = picture.pixels()[i], b = decoded->pixels()[i];
        ASSERT_EQ(b >> 24, 0xFFu);
        for (int shift : { 16, 8, 0 })
            worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    }
    EXPECT_LE(worst, 12);
}

TEST(CodecsTest, JpegQualityIsUsedAndClampedToItsRange)
{
    Bitmap picture = smoothPicture(64, 48);
    std::mt19937 random(3);
    for (auto& pixel : picture.pixels())
        pixel ^= random() & 0x1F1F1F;
    auto low = encodeJpeg(picture, 1), high = encodeJpeg(picture, 100);
    auto below = encodeJpeg(picture, -5), above = encodeJpeg(picture, 400);
    ASSERT_TRUE(low && high && below && above);
    EXPECT_LT(low->size() * 2, high->size());
    EXPECT_EQ(*below, *low);
    EXPECT_EQ(*above, *high);
    EXPECT_FALSE(encodeJpeg(Bitmap(), 90));
    EXPECT_FALSE(encodePng(Bitmap()));
}

TEST(CodecsTest, PackagedPngsSkipOnlyTheStreamChecksumNeverTheChunkOnes)
{
    // One IDAT chunk right after the header: its data ends with the stream's checksum of the
    // unpacked rows, and its CRC follows.
    const std::vector<uint8_t> png = validPng();
    ASSERT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
    const size_t length = size_t(png[33]) << 24 | size_t(png[34]) << 16 | size_t(png[35]) << 8 | png[36];
    ASSERT_EQ(
        std::string(png.begin() + 41 + ptrdiff_t(length) + 8, png.begin() + 41 + ptrdiff_t(length) + 12),
        "IEND");

    // A wrong stream checksum under a correct chunk CRC: nothing in the file was damaged after it
    // was written, so a packaged picture still decodes to every pixel.
    std::vector<uint8_t> wrongStreamChecksum = png;
    wrongStreamChecksum[41 + length - 1] ^= 0x01;
    putBigEndian32(
        wrongStreamChecksum, 41 + length, support::crc32(wrongStreamChecksum.data() + 37, length + 4));
    EXPECT_FALSE(decodePng(wrongStreamChecksum)) << "outside files get every check";
    auto packaged = decodePng(wrongStreamChecksum, PngChecks::ChunkChecksums);
    ASSERT_TRUE(packaged) << packaged.error();
    EXPECT_TRUE(packaged->pixels() == mixedPicture().pixels());

    // Any byte damaged on the disk breaks its chunk's CRC: a clear error either way.
    struct Case {
        const char* name;
        size_t at;
    };
    const Case cases[] = {
        { "a pixel byte", 41 + length / 2 },
        { "the stream checksum", 41 + length - 1 },
        { "the header", 20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = png;
        damaged[c.at] ^= 0x10;
        for (auto checks : { PngChecks::Full, PngChecks::ChunkChecksums }) {
            auto decoded = decodePng(damaged, checks);
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().rfind("PNG: ", 0), 0u) << decoded.error();
        }
    }
    // A file cut short is refused too.
    const std::vector<uint8_t> cut(png.begin(), png.begin() + 41 + ptrdiff_t(length) / 2);
    EXPECT_FALSE(decodePng(cut, PngChecks::ChunkChecksums));
}

TEST(CodecsTest, DecodeImagePicksTheDecoderBySignature)
{
    auto png = decodeImage(validPng());
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png->width(), 31);
    auto jpeg = decodeImage(validJpeg());
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(jpeg->width(), 64);
}

TEST(CodecsTest, BadInputIsAnErrorNeverAPicture)
{
    std::vector<uint8_t> jpeg = validJpeg();
    std::vector<uint8_t> png = validPng();
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(png.empty());

    std::vector<uint8_t> truncatedJpeg(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);

    std::vector<uint8_t> hugeJpeg = jpeg;
    for (size_t i = 2; i + 9 < hugeJpeg.size(); ++i) {
        if (hugeJpeg[i] == 0xFF
            && hugeJpeg[i + 1] == 0xC0) { // start of frame: length, precision, height, width
            hugeJpeg[i + 5] = 60000 >> 8;
            hugeJpeg[i + 6] = 60000 & 0xFF;
            hugeJpeg[i + 7] = 60000 >> 8;
            hugeJpeg[i + 8] = 60000 & 0xFF;
            break;
        }
    }
    ASSERT_NE(hugeJpeg, jpeg);

    // One flipped bit inside the first IDAT chunk's data, its CRC left as it was.
    std::vector<uint8_t> badCrcPng = png;
    ASSERT_EQ(std::string(badCrcPng.begin() + 37, badCrcPng.begin() + 41), "IDAT");
    badCrcPng[33 + 8 + 2] ^= 0x10;

    // An IHDR that claims 60000 x 60000 pixels, with a correct CRC.
    std::vector<uint8_t> hugePng = png;
    putBigEndian32(hugePng, 16, 60000);
    putBigEndian32(hugePng, 20, 60000);
    putBigEndian32(hugePng, 29, support::crc32(hugePng.data() + 12, 17));

    std::vector<uint8_t> truncatedPng(png.begin(), png.end() - 20);

    std::mt19937 random(11);
    std::vector<uint8_t> noise(4096);
    for (auto& byte : noise)
        byte = uint8_t(random());
    std::vector<uint8_t> jpegNoise = noise;
    jpegNoise[0] = 0xFF, jpegNoise[1] = 0xD8, jpegNoise[2] = 0xFF;
    std::vector<uint8_t> pngNoise = noise;
    std::copy(png.begin(), png.begin() + 8, pngNoise.begin());

    const std::vector<uint8_t> empty;

    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
    } cases[] = {
        { "truncated JPEG", truncatedJpeg },
        { "JPEG claiming 60000 x 60000", hugeJpeg },
        { "PNG with a bad CRC", badCrcPng },
        { "PNG claiming 60000 x 60000", hugePng },
        { "truncated PNG", truncatedPng },
        { "random bytes", noise },
        { "random bytes after a JPEG signature", jpegNoise },
        { "random bytes after a PNG signature", pngNoise },
        { "empty buffer", empty },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decodeImage(c.bytes);
        EXPECT_FALSE(image);
        if (!image) {
            EXPECT_FALSE(image.error().empty());
        }
        EXPECT_FALSE(decodePng(c.bytes));
        EXPECT_FALSE(decodeJpeg(c.bytes));
    }
}

namespace {

/// The JPEG with its frame header claiming another size.
std::vector<uint8_t> claimingSize(std::vector<uint8_t> jpeg, int width, int height)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

}

TEST(CodecsTest, AJpegFarTooShortForTheSizeItClaimsIsRefusedBeforeItsPixels)
{
    // A few hundred bytes claiming millions of pixels, like the inputs kept for the fuzz target
    // (tests/fuzz/corpus/JpegDecodeFuzz/short-*.jpg).
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "7071 x 7071", claimingSize(validJpeg(), 7071, 7071) },
        { "257 x 62978", claimingSize(validJpeg(), 257, 62978) },
        { "62978 x 257", claimingSize(validJpeg(), 62978, 257) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 2000u);
        for (int fitSide : { 0, 2048 }) {
            auto image = decodeJpeg(c.bytes, fitSide);
            ASSERT_FALSE(image);
            EXPECT_NE(image.error().find("too short"), std::string::npos) << image.error();
        }
    }

    // A real picture that compresses to almost nothing is no such file.
    auto plain = encodeJpeg(Bitmap(4000, 3000, 0xFF3366CC), 75);
    ASSERT_TRUE(plain);
    auto decoded = decodeJpeg(*plain);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width(), 4000);
}

TEST(CodecsTest, LargeJpegsAreDecodedReducedToTheSideTheCallerLimitsTo)
{
    struct Case {
        int width, height, fitSide, expectedWidth, expectedHeight;
    } cases[] = {
        { 4000, 3000, 2048, 2000, 1500 }, // 1/2: 5/8 would leave 2500, more than the limit
        { 3000, 2250, 2048, 1500, 1125 }, // 1/2, quicker than 5/8 (1875) and still wide enough
        { 2100, 1575, 2048, 1838, 1379 }, // 7/8: 1/2 would leave 1050, less than a 2x screen
        { 5000, 1000, 2048, 1250, 250 }, // 1/4 rather than 3/8 (1875)
        { 3000, 4000, 2048, 1500, 2000 }, { 4096, 300, 2048, 2048, 150 }, // exactly half
        { 16000, 100, 2048, 2000, 13 }, // 1/8
        { 40000, 60, 2048, 5000, 8 }, // even 1/8 leaves it longer: the smallest step
        { 2048, 1000, 2048, 2048, 1000 }, // not larger than the limit
        { 4000, 3000, 0, 4000, 3000 }, // no limit
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " toward "
            + std::to_string(c.fitSide));
        auto jpeg = encodeJpeg(smoothPicture(c.width, c.height), 80);
        ASSERT_TRUE(jpeg);
        auto image = decodeImage(*jpeg, c.fitSide);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width(), c.expectedWidth);
        EXPECT_EQ(image->height(), c.expectedHeight);
        // The same picture, smaller: the corners keep their colours.
        const uint32_t corner = image->getPixel32(image->width() - 1, image->height() - 1);
        EXPECT_NEAR(int(corner >> 16 & 0xFF), 255 * (c.width - 1) / c.width, 12);
        EXPECT_EQ(corner >> 24, 0xFFu);
    }

    // The CMYK path is reduced the same way.
    std::ifstream in(std::filesystem::path(SNOWTROT_TEST_FIXTURE_DIR).parent_path() / "fuzz" / "corpus"
            / "JpegDecodeFuzz" / "cmyk.jpg",
        std::ios::binary);
    const std::vector<uint8_t> cmyk { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    auto full = decodeJpeg(cmyk);
    ASSERT_TRUE(full) << full.error();
    auto half = decodeJpeg(cmyk, full->width() / 2);
    ASSERT_TRUE(half) << half.error();
    EXPECT_EQ(half->width(), full->width() / 2);
    EXPECT_EQ(half->height(), (full->height() + 1) / 2);
}
