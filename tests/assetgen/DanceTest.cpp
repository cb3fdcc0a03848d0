// The dance as the build wrote it: the two alpha-stacked videos with their music, the placement
// table and the thumbnail overlay sheet, read back the way the player and the end card read them
// (the videos through the app's own video stream service).

#include "AssetFiles.h"
#include "CairoHandles.h"
#include "dance/FlvWriter.h"

#include <bit>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <formats/ThumbnailSpots.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <platform/Bitmap.h>
#include <platform/Video.h>
#include <platform/desktop/FfmpegVideo.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using assetgen::testing::installDir;
using assetgen::testing::readBytes;
using platform::Bitmap;

fs::path videoPath(int scale)
{
    return installDir() / "videos" / ("render-hd-x" + std::to_string(scale) + ".flv");
}

// Sizes in asset units, which are the 1x file's pixels; the 2x file doubles them. The bar code
// strip lies under the picture, and the file stacks a matte of the same size below both, so the 1x
// file is 2 * (320 + 10) = 660 pixels high.
constexpr int PICTURE_WIDTH = 568;
constexpr int PICTURE_HEIGHT = 320;
constexpr int STRIP_HEIGHT = 10;
constexpr int FRAMES_PER_SECOND = 12;
constexpr int KEYFRAME_INTERVAL = 12;
// The clip ends on the first frame numbered above 732, so the file must reach past it.
constexpr int LEAST_FRAME_COUNT = 746;

// A stream in lockstep: every seek and every step of the clock waits for its picture.
struct VideoFile {
    // Members are initialised in the order they are declared below: the service, the stream it
    // opens, then a bitmap of the stream's size. Reordering them would use one before it exists;
    // the stream is also destroyed before its service.
    explicit VideoFile(int scale)
        : stream(videos.open(videoPath(scale)))
        , frame(stream->width(), stream->height())
    {
    }
    // Shows the picture due at `seconds`.
    bool showAt(double seconds, platform::VideoPictureInfo* info = nullptr)
    {
        stream->seek(seconds);
        return stream->copyPicture(frame, info);
    }

    platform::FfmpegVideo videos { platform::FfmpegVideo::Options { .lockstep = true } };
    std::unique_ptr<platform::VideoStream> stream;
    Bitmap frame;
};

nlohmann::json readTable()
{
    // A missing or broken file gives a discarded value instead of an exception, so callers test
    // is_discarded() before they index the table.
    std::ifstream in(installDir() / "json" / "render.json");
    return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
}

// ---- FLV and AMF0, read straight from the bytes ---------------------------------------------

struct ByteReader {
    const std::vector<uint8_t>& bytes;
    size_t at;
    // Set by the first read that fails, and no read clears it. It has to be looked at after a run
    // of reads, because a failed read returns 0, an empty string or null, which could also be real
    // values.
    bool failed = false;

    // Reads a big-endian number of up to eight bytes: 00 02 98 gives 2 * 256 + 152 = 664.
    uint64_t big(int count)
    {
        uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (at >= bytes.size()) {
                failed = true;
                return 0;
            }
            value = value << 8 | bytes[at++];
        }
        return value;
    }
    std::string text(size_t length)
    {
        if (at + length > bytes.size()) {
            failed = true;
            return {};
        }
        std::string value(bytes.begin() + long(at), bytes.begin() + long(at + length));
        at += length;
        return value;
    }

    // One AMF0 value; objects and arrays become JSON objects and arrays.
    nlohmann::json amf(int depth = 0)
    {
        // Nesting is limited so that damaged bytes cannot recurse without end: levels 0 to 8 are
        // read, and a value at level 9 fails the whole read.
        if (depth > 8 || failed) {
            failed = true;
            return nullptr;
        }
        // The type byte selects the layout. At the end of the bytes big() returns 0, so this takes
        // the number case and yields 0.0, with failed set to tell it from a real zero.
        switch (big(1)) {
        case 0:
            // The eight bytes are the double's bit pattern: 0x4028000000000000 is 12.0.
            return std::bit_cast<double>(big(8));
        case 1:
            return big(1) != 0;
        case 2:
            return text(big(2));
        case 3:
            return members(depth);
        case 8:
            // This array type puts a count in front of named members; it is skipped because
            // members() stops at the end marker instead.
            big(4);
            return members(depth);
        case 10: {
            nlohmann::json list = nlohmann::json::array();
            // Testing failed ends the loop early when a damaged count is far larger than the data.
            for (uint64_t count = big(4); count > 0 && !failed; --count)
                list.push_back(amf(depth + 1));
            return list;
        }
        default:
            failed = true;
            return nullptr;
        }
    }
    // Collects name and value pairs up to an empty name; a repeated name keeps its last value. A
    // name that cannot be read comes back empty too, so damaged data also leaves the loop, with
    // failed set.
    nlohmann::json members(int depth)
    {
        nlohmann::json object = nlohmann::json::object();
        while (!failed) {
            const std::string key = text(big(2));
            if (key.empty()) {
                big(1); // the object-end marker
                break;
            }
            object[key] = amf(depth + 1);
        }
        return object;
    }
};

struct VideoTag {
    // Byte offset of the tag's own header, not of its body; the keyframe index in the metadata is
    // compared with it.
    size_t position;
    uint32_t millis;
    bool keyframe;
    // 0 is the decoder configuration and 1 a coded picture; the tests count pictures by the tags
    // with 1.
    int avcPacketType;
};

struct FlvFile {
    nlohmann::json metadata;
    std::vector<VideoTag> videoTags;
    std::string fault;
};

// Walks the file tag by tag: an 11-byte header, the body, then 4 bytes repeating the tag's size.
// With the first tag at 13 and a 100-byte body, the body starts at 24 and the next tag at 24 + 100
// + 4 = 128. Fewer than 11 bytes left over end the walk without a fault.
FlvFile parseFlv(const std::vector<uint8_t>& bytes)
{
    FlvFile file;
    if (bytes.size() < 13 || std::memcmp(bytes.data(), "FLV", 3) != 0) {
        file.fault = "not an FLV file";
        return file;
    }
    ByteReader reader { bytes, 9 };
    reader.big(4); // size of the tag before the first one
    while (reader.at + 11 <= bytes.size() && !reader.failed) {
        const size_t position = reader.at;
        const int type = int(reader.big(1)) & 0x1F;
        const size_t size = reader.big(3);
        const uint64_t lowMillis = reader.big(3);
        // The time's top byte is stored after the lower three, so those must be read first, in a
        // statement of their own.
        const uint32_t millis = uint32_t(lowMillis | reader.big(1) << 24);
        reader.big(3); // stream id
        const size_t body = reader.at;
        // Checked before the body is touched, since the video branch indexes into it directly.
        if (body + size + 4 > bytes.size()) {
            file.fault = "a tag runs past the end of the file";
            return file;
        }
        if (type == 18) {
            // A second reader parses the metadata, so a misread there cannot move the walk, which
            // steps on by the size in the tag header.
            ByteReader script { bytes, body };
            const nlohmann::json name = script.amf();
            if (name == "onMetaData") file.metadata = script.amf();
            if (script.failed) file.fault = "unreadable onMetaData";
        } else if (type == 9 && size >= 2) {
            // The upper half of the first body byte is the frame type, so 0x17 is a keyframe and
            // 0x27 is not; the second byte is the packet type.
            file.videoTags.push_back({ position, millis, (bytes[body] >> 4) == 1, bytes[body + 1] });
        }
        reader.at = body + size + 4;
    }
    return file;
}

// ---- The bar code and the head outline ---------------------------------------------------------

// The colour of a picture point at asset scale 1 (a 2x file is read as the player scales it down).
uint32_t sampleAt(const Bitmap& frame, int scale, int x, int y)
{
    if (scale == 1) return frame.getPixel32(x, y);
    uint32_t sum[4] = {};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const uint32_t pixel = frame.getPixel32(2 * x + dx, 2 * y + dy);
            for (int channel = 0; channel < 4; ++channel)
                sum[channel] += (pixel >> (8 * channel)) & 0xFF;
        }
    uint32_t mean = 0;
    // Adding 2 before dividing by 4 rounds to the nearest value: 255, 255, 0 and 0 sum to 510, and
    // 512 / 4 gives 128.
    for (int channel = 0; channel < 4; ++channel)
        mean |= ((sum[channel] + 2) / 4) << (8 * channel);
    return mean;
}

struct BarCode {
    int number = 0;
    int weakestMargin = 255; // how close a cell came to the 127 / 128 threshold
};

// Samples twelve cells, 20 units apart, at x = 10, 30 and so on to 230 and y = 325, highest bit
// first. Counting cells from 0, white in cells 9 and 11 alone reads as 4 + 1 = 5. Twelve bits
// reach 4095, well beyond the 746 pictures required.
BarCode readBarCode(const Bitmap& frame, int scale)
{
    BarCode code;
    for (int cell = 0; cell < 12; ++cell) {
        const int blue
            = int(sampleAt(frame, scale, 10 + 20 * cell, PICTURE_HEIGHT + STRIP_HEIGHT / 2) & 0xFF);
        code.number = code.number * 2 + (blue >= 128 ? 1 : 0);
        // Pure white gives 255 - 128 = 127 and pure black 127 - 0 = 127, so 127 is the best margin
        // a cell can reach.
        code.weakestMargin = std::min(code.weakestMargin, blue >= 128 ? blue - 128 : 127 - blue);
    }
    return code;
}

// The head outline: six quadratic curves in the 400 x 600 head image.
void headOutline(cairo_t* cr, double grow)
{
    const double curves[6][6] = { { 200, 0, 410, 13, 400, 238 }, { 400, 238, 388.5, 362.5, 387, 385 },
        { 387, 385, 362.5, 599.5, 200, 600 }, { 200, 600, 36, 599.5, 12, 385 },
        { 12, 385, 12, 362.5, 0, 238 }, { 0, 238, -10, 13, 200, 0 } };
    auto x = [&](double value) { return 200 + (value - 200) * grow; };
    auto y = [&](double value) { return 300 + (value - 300) * grow; };
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x(200), y(0));
    // Cairo draws cubic curves, so each control point goes two thirds of the way from an end point
    // to the quadratic's single one: the first curve, from x = 200 towards 410, gets 200 + 2/3 *
    // 210 = 340.
    for (const auto& c : curves)
        cairo_curve_to(cr, x(c[0] + 2.0 / 3 * (c[2] - c[0])), y(c[1] + 2.0 / 3 * (c[3] - c[1])),
            x(c[4] + 2.0 / 3 * (c[2] - c[4])), y(c[5] + 2.0 / 3 * (c[3] - c[5])), x(c[4]), y(c[5]));
    cairo_close_path(cr);
}

// Head pixels to picture units, as the player lays a head out: pivot (189, 450) on (x + 4, y),
// stretched 1.08 across and 1.03 down, turned clockwise by the table's degrees.
cairo_matrix_t playerMatrix(const nlohmann::json& placement)
{
    cairo_matrix_t matrix;
    const double scale = placement[3].get<double>();
    // Cairo applies the last call to a point first, so read these from the bottom up: pivot to the
    // origin, stretch, turn, move. With x 100, y 150, scale 0.2 and no turn, the face point (200,
    // 400) lands at 104 + 11 * 0.216 = 106.4 across and 150 - 50 * 0.206 = 139.7 down.
    cairo_matrix_init_translate(&matrix, placement[1].get<double>() + 4, placement[2].get<double>());
    cairo_matrix_rotate(&matrix, placement[4].get<double>() * std::numbers::pi / 180);
    cairo_matrix_scale(&matrix, scale * 1.08, scale * 1.03);
    cairo_matrix_translate(&matrix, -189, -450);
    return matrix;
}

// Coverage of the given heads (the outline itself; the holes lie a little inside it), one byte a pixel.
struct HeadMask {
    assetgen::CairoSurface surface;
    bool covers(int x, int y) const
    {
        // Coverage above 0 is enough, so pixels the outline merely grazes count as inside. Callers
        // keep x and y within the surface.
        const uint8_t* data = cairo_image_surface_get_data(surface.get());
        return data[size_t(y) * size_t(cairo_image_surface_get_stride(surface.get())) + size_t(x)] > 0;
    }
};

HeadMask maskOf(int width, int height, double unitsToPixels, const std::vector<cairo_matrix_t>& heads)
{
    HeadMask mask;
    mask.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    const assetgen::CairoContext context = assetgen::makeContext(mask.surface.get());
    cairo_t* cr = context.get();
    cairo_scale(cr, unitsToPixels, unitsToPixels);
    for (const cairo_matrix_t& head : heads) {
        // Save and restore undo the head's transform but keep the path, so the outlines gather in
        // one path, each already fixed in surface pixels.
        cairo_save(cr);
        cairo_transform(cr, &head);
        headOutline(cr, 1.0);
        cairo_restore(cr);
    }
    // One fill serves all heads: under Cairo's default winding rule overlapping heads stay
    // covered, since the outlines run the same way round.
    cairo_fill(cr);
    cairo_surface_flush(mask.surface.get());
    return mask;
}

// ---- Tests -------------------------------------------------------------------------------------

TEST(DanceVideo, MetadataFlagsTheStackedMatteAndIndexesEveryKeyframe)
{
    for (int scale : { 1, 2 }) {
        SCOPED_TRACE("render-hd-x" + std::to_string(scale));
        const std::vector<uint8_t> bytes = readBytes(videoPath(scale));
        const FlvFile file = parseFlv(bytes);
        ASSERT_EQ(file.fault, "");
        const nlohmann::json& metadata = file.metadata;
        ASSERT_TRUE(metadata.is_object());
        // The flag may be a boolean or the word "true"; both mean the matte is stacked below.
        ASSERT_TRUE(metadata.contains("alphaStacked"));
        EXPECT_TRUE(metadata["alphaStacked"] == true || metadata["alphaStacked"] == "true");
        EXPECT_EQ(metadata.value("width", 0.0), PICTURE_WIDTH * scale);
        EXPECT_EQ(metadata.value("height", 0.0), 2 * (PICTURE_HEIGHT + STRIP_HEIGHT) * scale);
        EXPECT_EQ(metadata.value("framerate", 0.0), FRAMES_PER_SECOND);

        // Every twelfth picture is a keyframe, and the index names each one by time and place.
        ASSERT_GE(file.videoTags.size(), size_t(LEAST_FRAME_COUNT));
        std::vector<VideoTag> keyframes;
        size_t pictures = 0;
        for (const VideoTag& tag : file.videoTags) {
            // Tags that are not pictures, such as the decoder configuration, must not count, or
            // the picture numbers after them would be shifted.
            if (tag.avcPacketType != 1) continue;
            EXPECT_EQ(tag.keyframe, pictures % KEYFRAME_INTERVAL == 0) << "picture " << pictures;
            if (tag.keyframe) keyframes.push_back(tag);
            ++pictures;
        }
        EXPECT_GE(pictures, size_t(LEAST_FRAME_COUNT));
        ASSERT_TRUE(metadata.contains("keyframes"));
        const nlohmann::json& times = metadata["keyframes"]["times"];
        const nlohmann::json& positions = metadata["keyframes"]["filepositions"];
        ASSERT_TRUE(times.is_array() && positions.is_array());
        ASSERT_EQ(times.size(), keyframes.size());
        ASSERT_EQ(positions.size(), keyframes.size());
        for (size_t k = 0; k < keyframes.size(); ++k) {
            SCOPED_TRACE("keyframe " + std::to_string(k));
            EXPECT_EQ(size_t(positions[k].get<double>()), keyframes[k].position);
            // Tag times are whole milliseconds, so half of one is allowed. Keyframe k is picture
            // 12 k, which is due at second k.
            EXPECT_NEAR(times[k].get<double>(), keyframes[k].millis / 1000.0, 0.0005);
            EXPECT_NEAR(times[k].get<double>(), double(k), 0.001);
        }
    }
}

TEST(DanceVideo, EveryPictureCarriesItsNumberInExactCellsAndShowsItsFaces)
{
    const nlohmann::json table = readTable();
    ASSERT_FALSE(table.is_discarded());
    for (int scale : { 1, 2 }) {
        SCOPED_TRACE("render-hd-x" + std::to_string(scale));
        VideoFile video(scale);
        ASSERT_EQ(video.stream->error(), "");
        EXPECT_EQ(video.stream->metadata("alphaStacked"), "true");
        ASSERT_EQ(video.stream->width(), PICTURE_WIDTH * scale);
        ASSERT_EQ(video.stream->height(), (PICTURE_HEIGHT + STRIP_HEIGHT) * scale);
        const Bitmap& frame = video.frame;
        video.stream->play();
        platform::VideoPictureInfo info;
        int64_t lastSerial = -1;
        int count = 0;
        int weakestMargin = 255;
        // A twelfth of a second a step shows every picture once; at the end the last one stays.
        for (;; ++count, video.videos.advance(1.0 / FRAMES_PER_SECOND)) {
            ASSERT_TRUE(video.stream->copyPicture(video.frame, &info));
            // The serial tells a new picture from one still on show. When it repeats, count equals
            // the number of different pictures seen.
            if (info.serial == lastSerial) break;
            lastSerial = info.serial;
            const BarCode code = readBarCode(frame, scale);
            ASSERT_EQ(code.number, count) << "the pictures come in order, numbered from 0";
            weakestMargin = std::min(weakestMargin, code.weakestMargin);
            // The picture shown at t seconds is number floor(12 t); the first one is at 0.
            EXPECT_EQ(info.millis * FRAMES_PER_SECOND / 1000, count);
            EXPECT_EQ(info.keyframe, count % KEYFRAME_INTERVAL == 0) << "picture " << count;
            for (int x = 0; x < PICTURE_WIDTH * scale; x += 7 * scale)
                ASSERT_GE(frame.getPixel32(x, (PICTURE_HEIGHT + STRIP_HEIGHT / 2) * scale) >> 24, 250u)
                    << "the strip is opaque";
            // Each listed face shows: no elf in front covers the middle of its hole.
            ASSERT_LT(size_t(count), table["frames"].size());
            for (const nlohmann::json& placement : table["frames"][size_t(count)]) {
                // The matrix gives asset units and sampleAt takes them, so the same point serves
                // both files.
                const cairo_matrix_t head = playerMatrix(placement);
                double faceX = 200;
                double faceY = 400;
                cairo_matrix_transform_point(&head, &faceX, &faceY);
                EXPECT_LE(sampleAt(frame, scale, int(faceX), int(faceY)) >> 24, 16u)
                    << "frame " << count << ", elf " << placement[0].get<int>() + 1;
            }
        }
        // A repeated picture alone does not prove that the clip was played to its end, so the
        // error text and the count are checked as well.
        EXPECT_EQ(video.stream->error(), "");
        EXPECT_GE(count, LEAST_FRAME_COUNT);
        // Black and white cells, not greys that happen to fall on the right side of the threshold.
        EXPECT_GE(weakestMargin, 96);
    }
}

TEST(DanceVideo, TheWriterPutsAVideoInPlaceOnlyWhenItIsComplete)
{
    // The videos are read by tests and other builds while a build writes them again.
    const fs::path folder = fs::temp_directory_path() / ("flv-writer-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path finished = folder / "finished.flv", abandoned = folder / "abandoned.flv";
    const std::string old = "the video as it was";
    for (const fs::path& file : { finished, abandoned })
        std::ofstream(file, std::ios::binary) << old;
    assetgen::dance::FlvWriter::Settings settings;
    settings.width = 32;
    settings.height = 16;
    // One luma byte a pixel, and one byte in each chroma plane for every 2 x 2 block; chroma 128
    // is neutral, so the picture is plain grey.
    assetgen::dance::Yuv420 picture { 32, 16, std::vector<uint8_t>(32 * 16, 100),
        std::vector<uint8_t>(16 * 8, 128), std::vector<uint8_t>(16 * 8, 128) };
    // Hands the writer back unfinished, so each caller decides how it ends. If opening fails, the
    // writer is empty and the loop's condition skips the writes.
    auto writeThree = [&](const fs::path& file) {
        std::string error;
        auto writer = assetgen::dance::FlvWriter::open(file, settings, error);
        EXPECT_TRUE(writer) << error;
        for (int i = 0; writer && i < 3; ++i)
            EXPECT_TRUE(writer->write(picture, error)) << error;
        return writer;
    };
    {
        auto writer = writeThree(finished);
        ASSERT_TRUE(writer);
        EXPECT_EQ(readBytes(finished), std::vector<uint8_t>(old.begin(), old.end())) << "not yet complete";
        std::string error;
        ASSERT_TRUE(writer->finish(error)) << error;
        const auto bytes = readBytes(finished);
        ASSERT_GT(bytes.size(), 3u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "FLV");
    }
    // The returned writer is destroyed at the end of this statement, before the file is read back.
    writeThree(abandoned); // dropped without finishing
    EXPECT_EQ(readBytes(abandoned), std::vector<uint8_t>(old.begin(), old.end()));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    fs::remove_all(folder);
}

TEST(DanceVideo, ASeekShowsThePictureDueAtItsTarget)
{
    for (int scale : { 1, 2 }) {
        VideoFile video(scale);
        // Some targets fall on keyframes (20.0 is picture 240) and some between them (30.5 is 366,
        // 45.9 is 550). The last goes from 61.0 back to the start, so a backward seek is covered
        // too.
        for (double seconds : { 0.0, 0.5, 20.0, 30.5, 45.9, 61.0, 0.04 }) {
            SCOPED_TRACE(std::to_string(scale) + "x at " + std::to_string(seconds));
            platform::VideoPictureInfo info;
            ASSERT_TRUE(video.showAt(seconds, &info));
            const int wanted = int(std::floor(seconds * FRAMES_PER_SECOND));
            EXPECT_EQ(readBarCode(video.frame, scale).number, wanted);
            EXPECT_EQ(info.keyframe, wanted % KEYFRAME_INTERVAL == 0);
        }
    }
}

TEST(DanceVideo, TheMusicLastsAsLongAsThePicturesAndPlaysThroughTheClip)
{
    for (int scale : { 1, 2 }) {
        SCOPED_TRACE("render-hd-x" + std::to_string(scale));
        VideoFile video(scale);
        const std::shared_ptr<const platform::AudioTrack> music = video.stream->audioTrack();
        ASSERT_TRUE(music);
        EXPECT_EQ(music->channels, 1);
        EXPECT_EQ(music->sampleRate, 22050);
        const FlvFile file = parseFlv(readBytes(videoPath(scale)));
        size_t pictures = 0;
        for (const VideoTag& tag : file.videoTags)
            pictures += tag.avcPacketType == 1;
        // A picture lasts 22050 / 12 = 1837.5 samples, so an odd number of pictures cannot end on
        // a whole sample; a difference of one sample is allowed.
        EXPECT_NEAR(music->duration(), double(pictures) / FRAMES_PER_SECOND, 1.0 / music->sampleRate);

        // Every second of the 61-second clip sounds, none of it clipped.
        const size_t rate = size_t(music->sampleRate);
        int16_t peak = 0;
        // With one channel, each second starts at sample second * rate. The 746 pictures required
        // last about 62.2 seconds, past the 61 indexed here.
        for (size_t second = 0; second < 61; ++second) {
            double energy = 0;
            for (size_t i = second * rate; i < (second + 1) * rate; ++i) {
                energy += double(music->samples[i]) * music->samples[i];
                peak = std::max<int16_t>(peak, int16_t(std::abs(music->samples[i])));
            }
            EXPECT_GT(std::sqrt(energy / double(rate)), 1000) << "second " << second;
        }
        EXPECT_LT(peak, 32000);
        EXPECT_GT(peak, 16000);
    }
}

TEST(PlacementTable, CoversEveryPictureWithFiveNumberPlacements)
{
    const nlohmann::json table = readTable();
    ASSERT_FALSE(table.is_discarded());
    ASSERT_TRUE(table.contains("frames") && table["frames"].is_array());
    const nlohmann::json& frames = table["frames"];
    const FlvFile video = parseFlv(readBytes(videoPath(1)));
    size_t pictures = 0;
    for (const VideoTag& tag : video.videoTags)
        pictures += tag.avcPacketType == 1;
    EXPECT_GE(frames.size(), pictures) << "every number the video carries has an entry";
    EXPECT_GE(frames.size(), size_t(LEAST_FRAME_COUNT));

    // Counts the frames that list each elf. The check after the loop needs four fifths of them,
    // which in whole numbers is 596 for 746 frames.
    std::vector<int> shown(5, 0);
    for (size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        ASSERT_TRUE(frames[n].is_array());
        std::vector<bool> listed(5, false);
        for (const nlohmann::json& placement : frames[n]) {
            ASSERT_TRUE(placement.is_array());
            ASSERT_EQ(placement.size(), 5u);
            for (const nlohmann::json& value : placement)
                ASSERT_TRUE(value.is_number());
            const int part = placement[0].get<int>();
            ASSERT_TRUE(part >= 0 && part < 5);
            EXPECT_FALSE(listed[size_t(part)]) << "an elf is listed once";
            listed[size_t(part)] = true;
            ++shown[size_t(part)];
            const double x = placement[1].get<double>();
            const double y = placement[2].get<double>();
            EXPECT_TRUE(x > 0 && x < PICTURE_WIDTH && y > 0 && y < PICTURE_HEIGHT);
            EXPECT_TRUE(placement[3].get<double>() > 0.05 && placement[3].get<double>() < 0.5);
        }
    }
    // Every elf keeps its face in view most of the time.
    for (int part = 0; part < 5; ++part)
        EXPECT_GE(shown[size_t(part)], int(frames.size() * 8 / 10)) << "elf " << part + 1;
}

TEST(DanceVideo, HolesShowHeadsExactlyWhereThePlacementsPutThem)
{
    const nlohmann::json table = readTable();
    ASSERT_FALSE(table.is_discarded());
    // The bar code check below fails unless the video has a picture with this number, so the table
    // cannot run on past the video.
    const int last = int(table["frames"].size()) - 1;
    for (int scale : { 1, 2 }) {
        VideoFile video(scale);
        const Bitmap& frame = video.frame;
        // 0, 1, 11 and 12 lie around the first two keyframes; 240 and 600 are keyframes 20 and 50
        // seconds in.
        for (int number : { 0, 1, 11, 12, 240, 600, last }) {
            SCOPED_TRACE("render-hd-x" + std::to_string(scale) + " frame " + std::to_string(number));
            ASSERT_TRUE(video.showAt(double(number) / FRAMES_PER_SECOND));
            ASSERT_EQ(readBarCode(frame, scale).number, number);
            const nlohmann::json& placements = table["frames"][size_t(number)];
            ASSERT_FALSE(placements.empty());

            std::vector<cairo_matrix_t> heads;
            for (const nlohmann::json& placement : placements) {
                heads.push_back(playerMatrix(placement));
                // The middle of the face, below the hat, and the pivot itself are see-through.
                for (auto [headX, headY] : { std::pair { 200.0, 400.0 }, { 189.0, 450.0 } }) {
                    cairo_matrix_transform_point(&heads.back(), &headX, &headY);
                    const uint32_t alpha = sampleAt(frame, scale, int(headX), int(headY)) >> 24;
                    EXPECT_LE(alpha, 16u) << "elf " << placement[0].get<int>() + 1;
                }
            }
            // Anywhere else the picture is opaque: no hole without a head under it.
            const HeadMask mask = maskOf(frame.width(), PICTURE_HEIGHT * scale, scale, heads);
            int leaks = 0;
            for (int y = 0; y < PICTURE_HEIGHT * scale; ++y)
                for (int x = 0; x < frame.width(); ++x)
                    if ((frame.getPixel32(x, y) >> 24) < 128 && !mask.covers(x, y)) ++leaks;
            EXPECT_EQ(leaks, 0);
        }
    }
}

// The spots the app composes its thumbnail with.
TEST(ThumbnailOverlay, SeeThroughOnlyWhereTheEndCardPutsHeads)
{
    // Top-left corners of the 460 x 345 areas used for one to five heads, indexed by heads - 1;
    // one head lays two areas over each other. The furthest reach 460 + 460 = 920 and 690 + 345 =
    // 1035, the sizes required below.
    const std::vector<std::vector<std::pair<int, int>>> regions
        = { { { 460, 679 }, { 0, 690 } }, { { 460, 345 } }, { { 0, 345 } }, { { 460, 0 } }, { { 0, 0 } } };

    const fs::path file = installDir() / "images" / "thumbnail-overlay.png";
    const assetgen::CairoSurface sheet(cairo_image_surface_create_from_png(file.c_str()));
    ASSERT_EQ(cairo_surface_status(sheet.get()), CAIRO_STATUS_SUCCESS) << file;
    ASSERT_GE(cairo_image_surface_get_width(sheet.get()), 920);
    ASSERT_GE(cairo_image_surface_get_height(sheet.get()), 1035);
    const uint8_t* data = cairo_image_surface_get_data(sheet.get());
    const int stride = cairo_image_surface_get_stride(sheet.get());
    // Cairo keeps a pixel as a 32-bit word in the machine's byte order; on a little-endian machine
    // alpha is its fourth byte.
    auto alphaAt = [&](int x, int y) { return data[size_t(y) * size_t(stride) + size_t(x) * 4 + 3]; };

    for (int heads = 1; heads <= 5; ++heads) {
        SCOPED_TRACE(std::to_string(heads) + " heads");
        // The regions laid over one another, as the end card draws them.
        std::vector<double> alpha(460 * 345, 0);
        for (auto [left, top] : regions[size_t(heads - 1)])
            for (int y = 0; y < 345; ++y)
                for (int x = 0; x < 460; ++x) {
                    double& covered = alpha[size_t(y) * 460 + size_t(x)];
                    // Each layer covers its share of what is still open: two layers of 0.5 give
                    // 0.5 + 0.5 * 0.5 = 0.75.
                    covered += alphaAt(left + x, top + y) / 255.0 * (1 - covered);
                }
        std::vector<cairo_matrix_t> matrices;
        for (const formats::ThumbnailSpot& spot : formats::thumbnailSpots(heads)) {
            // Top-left corner at (x - 203 s, y - 468 s), turned about it, scaled by 1.04 s.
            cairo_matrix_t matrix;
            // With no turn, the head point (203 / 1.04, 468 / 1.04), about (195, 450), lands on
            // the spot itself.
            cairo_matrix_init_translate(&matrix, spot.x - 203 * spot.scale, spot.y - 468 * spot.scale);
            cairo_matrix_rotate(&matrix, spot.degrees * std::numbers::pi / 180);
            cairo_matrix_scale(&matrix, spot.scale * 1.04, spot.scale * 1.04);
            matrices.push_back(matrix);
            double faceX = 200;
            double faceY = 400;
            cairo_matrix_transform_point(&matrix, &faceX, &faceY);
            EXPECT_LT(alpha[size_t(faceY) * 460 + size_t(faceX)], 0.02) << "face of head " << matrices.size();
        }
        const HeadMask mask = maskOf(460, 345, 1, matrices);
        // The cut at 0.999 is strict: a single layer with alpha 254 of 255 is 0.996 and already
        // counts as a leak outside the heads.
        int leaks = 0;
        for (int y = 0; y < 345; ++y)
            for (int x = 0; x < 460; ++x)
                if (alpha[size_t(y) * 460 + size_t(x)] < 0.999 && !mask.covers(x, y)) ++leaks;
        EXPECT_EQ(leaks, 0) << "the stale canvas shows through nowhere but the faces";
    }
}

}
