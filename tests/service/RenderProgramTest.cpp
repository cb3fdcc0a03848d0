// The render program's fast ways record the video of the slow way, which draws and shows every
// display frame as a screen would and draws each picture again: each picture drawn once by the
// renderer (the display frames never drawn, the encoder on its own thread) records the same
// pictures, and the pictures composed in the video's planes (the default) the same within the
// rounding of their colour conversions. The sound, the same for every make, is copied from the
// assets.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/desktop/FfmpegVideoRecorder.h>
#include <string>
#include <support/TempDirectory.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
#include <support/Exec.h>
}

namespace {

const std::string RENDER_BINARY
    = (std::filesystem::path(SNOWTROT_SERVICE_BINARY).parent_path() / "snowtrot-render").string();

/// Runs the render program; its exit status.
int runRender(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), RENDER_BINARY);
    const pid_t child = ::fork();
    if (child == 0) {
        support::execProgram(std::move(arguments));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Every picture of a file's video as 0xAARRGGBB words.
std::vector<std::vector<uint32_t>> decodePictures(const std::string& path, int& width, int& height)
{
    std::vector<std::vector<uint32_t>> pictures;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return pictures;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        raw, [](AVFormatContext* f) { avformat_close_input(&f); });
    avformat_find_stream_info(format.get(), nullptr);
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return pictures;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(
        avcodec_alloc_context3(decoder), [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(codec.get(), format->streams[index]->codecpar);
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return pictures;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(codec.get(), frame) == 0) {
            width = frame->width;
            height = frame->height;
            std::vector<uint32_t> rgb(size_t(width) * size_t(height));
            SwsContext* back = sws_getContext(width, height, AVPixelFormat(frame->format), width, height,
                AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* out[] = { reinterpret_cast<uint8_t*>(rgb.data()) };
            int strides[] = { width * 4 };
            sws_scale(back, frame->data, frame->linesize, 0, height, out, strides);
            sws_freeContext(back);
            pictures.push_back(std::move(rgb));
        }
    };
    while (av_read_frame(format.get(), packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet) == 0) take();
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec.get(), nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    return pictures;
}

int channelDifference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift : { 0, 8, 16 })
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

/// The sound track of a file: each packet's bytes, and where the last one ends in seconds.
struct SoundTrack {
    std::vector<std::string> packets;
    double seconds = 0;
};

SoundTrack readSound(const std::string& path)
{
    SoundTrack track;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return track;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        raw, [](AVFormatContext* f) { avformat_close_input(&f); });
    avformat_find_stream_info(format.get(), nullptr);
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0 || format->streams[index]->codecpar->codec_id != AV_CODEC_ID_AAC) return track;
    const AVRational base = format->streams[index]->time_base;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format.get(), packet) >= 0) {
        if (packet->stream_index == index) {
            track.packets.emplace_back(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
            track.seconds = std::max(track.seconds, double(packet->pts + packet->duration) * av_q2d(base));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return track;
}

/// The peak signal to noise ratio of two pictures over their colour channels, in dB.
double psnrOf(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : { 0, 8, 16 }) {
            const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
            squares += d * d;
        }
    const double mean = squares / (3.0 * double(a.size()));
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

/// How many pixels differ by more than `by` in some channel.
size_t pixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int by)
{
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += channelDifference(a[i], b[i]) > by ? 1 : 0;
    return count;
}

/// How many pixels are near one colour.
int pixelsNear(const std::vector<uint32_t>& picture, uint32_t rgb)
{
    int count = 0;
    for (uint32_t pixel : picture)
        count += channelDifference(pixel, rgb) <= 24 ? 1 : 0;
    return count;
}

}

/// Two heads in colours the dance does not have, on elves 1 and 3, the rest grey: one opaque, one
/// with a soft transparent edge, so that the heads' alpha and smoothing show.
class RenderProgramTest : public ::testing::Test {
protected:
    static constexpr uint32_t heads[] = { 0xFF20C020, 0xFFC020C0 };

    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            platform::Bitmap head(400, 600, heads[i]);
            if (i == 1) {
                for (int y = 0; y < 600; ++y)
                    for (int x = 0; x < 40; ++x)
                        head.setPixel32(x, y, uint32_t(x * 255 / 40) << 24 | (heads[i] & 0xFFFFFF));
            }
            auto png = platform::encodePng(head);
            ASSERT_TRUE(png) << png.error();
            const std::string file = folder.file("head" + std::to_string(i) + ".png");
            ASSERT_TRUE(platform::files::writeAtomically(file, *png));
            headArguments.push_back("--head");
            headArguments.push_back(std::to_string(i * 2) + "=" + file);
        }
    }

    /// Renders the first two seconds into NAME.mp4 and NAME.jpg, the way `flag` names (none: the
    /// default); the program's exit status.
    int render(const std::string& name, const std::string& flag,
        const std::string& install = SNOWTROT_TEST_ASSET_DIR)
    {
        std::vector<std::string> arguments { "--install", install, "--output", folder.file(name + ".mp4"),
            "--poster", folder.file(name + ".jpg"), "--seconds", "2",
            // Lossless, so that what is compared is the pictures and not the encoder's rounding.
            "--quality", "0" };
        arguments.insert(arguments.end(), headArguments.begin(), headArguments.end());
        if (!flag.empty()) arguments.push_back(flag);
        return runRender(arguments);
    }

    support::TempDirectory folder { "snowtrot-render-test" };
    std::vector<std::string> headArguments;
};

TEST_F(RenderProgramTest, PicturesDrawnOnceMakeTheVideoOfEveryFrameShown)
{
    ASSERT_EQ(render("fast", "--draw-with-renderer"), 0);
    ASSERT_EQ(render("slow", "--present-every-frame"), 0);

    int width = 0, height = 0;
    const auto fast = decodePictures(folder.file("fast.mp4"), width, height);
    const auto slow = decodePictures(folder.file("slow.mp4"), width, height);
    ASSERT_EQ(fast.size(), 24u);
    ASSERT_EQ(slow.size(), fast.size());
    EXPECT_EQ(width, 1136);
    EXPECT_EQ(height, 640);
    for (size_t n = 0; n < fast.size(); ++n) {
        SCOPED_TRACE("picture " + std::to_string(n));
        int most = 0;
        for (size_t i = 0; i < fast[n].size(); ++i)
            most = std::max(most, channelDifference(fast[n][i], slow[n][i]));
        // Drawn once or shown first, the pictures differ by a texel's rounding at most.
        EXPECT_LE(most, 2);
    }
    // The pictures show the dance with the heads in it, not an empty screen.
    for (uint32_t head : heads) {
        EXPECT_GT(pixelsNear(fast[12], head), 5000);
        EXPECT_GT(pixelsNear(slow[12], head), 5000);
    }
    EXPECT_EQ(platform::files::readAll(folder.file("fast.jpg")).value(),
        platform::files::readAll(folder.file("slow.jpg")).value());
}

TEST_F(RenderProgramTest, PicturesComposedInThePlanesMatchThePlayersOwn)
{
    ASSERT_EQ(render("planar", ""), 0);
    ASSERT_EQ(render("slow", "--present-every-frame"), 0);

    int width = 0, height = 0;
    const auto planar = decodePictures(folder.file("planar.mp4"), width, height);
    const auto slow = decodePictures(folder.file("slow.mp4"), width, height);
    ASSERT_EQ(planar.size(), 24u);
    ASSERT_EQ(slow.size(), planar.size());
    for (size_t n : { size_t(0), size_t(1), size_t(7), size_t(12), size_t(23) }) {
        SCOPED_TRACE("picture " + std::to_string(n));
        // The heads' places and edges are the player's: only the rounding of the colour
        // conversions, and the chroma of a few edge pixels shared with their neighbours, differ.
        EXPECT_GT(psnrOf(planar[n], slow[n]), 40.0);
        EXPECT_LT(pixelsApart(planar[n], slow[n], 24), planar[n].size() / 500);
    }
    for (uint32_t head : heads) {
        const int near = pixelsNear(planar[12], head), drawn = pixelsNear(slow[12], head);
        EXPECT_GT(near, 5000);
        EXPECT_NEAR(near, drawn, drawn / 50.0);
    }
    // The poster is the same picture.
    auto posterPlanar = platform::decodeJpeg(platform::files::readAll(folder.file("planar.jpg")).value());
    auto posterSlow = platform::decodeJpeg(platform::files::readAll(folder.file("slow.jpg")).value());
    ASSERT_TRUE(posterPlanar && posterSlow);
    ASSERT_EQ(posterPlanar->width(), 1136);
    ASSERT_EQ(posterPlanar->height(), 640);
    EXPECT_GT(psnrOf(posterPlanar->pixels(), posterSlow->pixels()), 36.0);
}

TEST_F(RenderProgramTest, TheSoundTrackOfTheInstallIsCopiedAndWithoutOneTheVideosOwnIsEncoded)
{
    namespace fs = std::filesystem;
    const fs::path assets = SNOWTROT_TEST_ASSET_DIR;
    const SoundTrack made = readSound((assets / "videos" / "render-sound.m4a").string());
    ASSERT_GT(made.packets.size(), 100u) << "the assets have no sound track for the share video";

    // Two installs beside the real one: one whose sound track is a tone of its own, and one made
    // before the assets had a sound track.
    auto installWith = [&](const std::string& name) {
        const fs::path install = folder.file(name);
        fs::create_directories(install / "videos");
        for (const auto& entry : fs::directory_iterator(assets))
            if (entry.path().filename() != "videos")
                fs::create_directory_symlink(entry.path(), install / entry.path().filename());
        for (const char* video : { "render-hd-x1.flv", "render-hd-x2.flv" })
            fs::create_symlink(assets / "videos" / video, install / "videos" / video);
        return install;
    };
    const fs::path toned = installWith("toned");
    platform::VideoRecordingSettings tone;
    tone.path = (toned / "videos" / "render-sound.m4a").string();
    tone.width = 64;
    tone.height = 48;
    tone.audio = platform::RecordingAudio::Samples;
    tone.sampleRate = 22050;
    tone.channels = 1;
    {
        auto recorder = platform::FfmpegVideoRecorder::open(tone);
        ASSERT_TRUE(recorder) << recorder.error();
        std::vector<int16_t> samples(22050 * 3);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(8000 * std::sin(double(i) * 2 * M_PI * 440 / 22050));
        for (int n = 0; n < 36; ++n)
            ASSERT_TRUE((*recorder)->addPicture(platform::Bitmap(64, 48, 0xFF000000)));
        ASSERT_TRUE((*recorder)->addAudio(samples.data(), samples.size()));
        ASSERT_TRUE((*recorder)->finish());
    }
    const SoundTrack toneTrack = readSound(tone.path);
    const fs::path older = installWith("older");

    struct Case {
        const char* name;
        fs::path install;
        const SoundTrack& expected;
        /// Packets at the end that may differ: an encoder ending there makes its last few (it
        /// looks ahead) of the sound so far alone.
        size_t tail;
    };
    // The dance's own sound, encoded, is the same as the assets' track.
    for (const Case& c : { Case { "copied", toned, toneTrack, 0 }, Case { "encoded", older, made, 3 } }) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(render(c.name, "", c.install.string()), 0);
        const SoundTrack track = readSound(folder.file(std::string(c.name) + ".mp4"));
        ASSERT_GT(track.packets.size(), 10u);
        ASSERT_LE(track.packets.size(), c.expected.packets.size());
        for (size_t n = 0; n + c.tail < track.packets.size(); ++n)
            ASSERT_EQ(track.packets[n], c.expected.packets[n]) << "packet " << n;
        // As long as the pictures' two seconds.
        EXPECT_NEAR(track.seconds, 2.0, 0.1);
    }
}
