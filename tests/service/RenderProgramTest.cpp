// The render program's fast way (each picture drawn once, the display frames never drawn, the
// encoder on its own thread) records the same video as the slow way that draws and shows every
// display frame as a screen would and draws each picture again.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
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

/// How many pixels are near one colour.
int pixelsNear(const std::vector<uint32_t>& picture, uint32_t rgb)
{
    int count = 0;
    for (uint32_t pixel : picture)
        count += channelDifference(pixel, rgb) <= 24 ? 1 : 0;
    return count;
}

}

TEST(RenderProgramTest, PicturesDrawnOnceMakeTheVideoOfEveryFrameShown)
{
    support::TempDirectory folder { "snowtrot-render-test" };
    // Two opaque heads in colours the dance does not have, on elves 1 and 3; the rest stay grey.
    const uint32_t heads[] = { 0xFF20C020, 0xFFC020C0 };
    std::vector<std::string> headArguments;
    for (int i = 0; i < 2; ++i) {
        auto png = platform::encodePng(platform::Bitmap(400, 600, heads[i]));
        ASSERT_TRUE(png) << png.error();
        const std::string file = folder.file("head" + std::to_string(i) + ".png");
        ASSERT_TRUE(platform::files::writeAtomically(file, *png));
        headArguments.push_back("--head");
        headArguments.push_back(std::to_string(i * 2) + "=" + file);
    }
    auto render = [&](const std::string& name, bool slow) {
        std::vector<std::string> arguments { "--install", SNOWTROT_TEST_ASSET_DIR, "--output",
            folder.file(name + ".mp4"), "--poster", folder.file(name + ".jpg"), "--seconds", "2",
            // Lossless, so that what is compared is the pictures and not the encoder's rounding.
            "--quality", "0" };
        arguments.insert(arguments.end(), headArguments.begin(), headArguments.end());
        if (slow) arguments.push_back("--present-every-frame");
        return runRender(arguments);
    };
    ASSERT_EQ(render("fast", false), 0);
    ASSERT_EQ(render("slow", true), 0);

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
