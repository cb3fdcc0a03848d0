// The frame source: a capture against a plain copy of the same bytes, and how fast one worker
// decodes the 2x dance and turns it into ARGB, against FFmpeg's decode alone.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <platform/Bitmap.h>
#include <platform/Services.h>
#include <platform/Video.h>
#include <platform/desktop/FfmpegVideo.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <vector>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

const std::string video2x = std::string(SNOWTROT_BENCH_ASSET_DIR) + "/videos/render-hd-x2.flv";

platform::FfmpegVideo& lockstepVideo()
{
    static platform::FfmpegVideo video(platform::FfmpegVideo::Options { .lockstep = true });
    return video;
}

// The steamer on the 2x file, standing paused on frame 240.
void startSteamer2x()
{
    if (snowtrot::VideoSteamer::isInitialized()) return;
    platform::Services services;
    services.video = &lockstepVideo();
    platform::setServices(services);
    snowtrot::AppConstants::scaleAssetsRatio = 2;
    snowtrot::VideoSteamer::initialize(video2x);
    snowtrot::VideoSteamer::seek(20);
    snowtrot::VideoSteamer::steamFrame();
}

template <typename Work> double secondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The capture of one display frame at asset scale 2 that shows a new picture: the picture taken
// into the canvas and its 12 cells read. Between captures the stream moves on by one picture and
// is waited for into a canvas of its own, outside the timed part, as a phone's decoder would have
// it ready.
void steamFrame2xNewPicture(benchmark::State& state)
{
    startSteamer2x();
    if (snowtrot::VideoSteamer::getFrame() != 240) state.SkipWithError("the 2x video did not show frame 240");
    platform::Bitmap scratch(1136, 660);
    snowtrot::VideoSteamer::resume();
    for (auto _ : state) {
        if (snowtrot::VideoSteamer::position() > 60) snowtrot::VideoSteamer::seek(20);
        lockstepVideo().advance(1.0 / 12);
        (void)snowtrot::VideoSteamer::getVideo()->copyPicture(scratch);
        state.SetIterationTime(secondsOf([] { snowtrot::VideoSteamer::steamFrame(); }));
        benchmark::DoNotOptimize(snowtrot::VideoSteamer::currentFrame);
    }
    snowtrot::VideoSteamer::pause();
    snowtrot::VideoSteamer::seek(20);
    snowtrot::VideoSteamer::steamFrame();
}
// A new picture a step: a fixed count, since the capture is far quicker than decoding its picture.
BENCHMARK(steamFrame2xNewPicture)->UseManualTime()->Iterations(600);

// A display frame whose picture is the one the canvas holds already.
void steamFrame2xSamePicture(benchmark::State& state)
{
    startSteamer2x();
    if (snowtrot::VideoSteamer::getFrame() != 240) state.SkipWithError("the 2x video did not show frame 240");
    for (auto _ : state) {
        snowtrot::VideoSteamer::steamFrame();
        benchmark::DoNotOptimize(snowtrot::VideoSteamer::currentFrame);
    }
}
BENCHMARK(steamFrame2xSamePicture);

// The same bytes copied from one buffer to another.
void plainCopy2x(benchmark::State& state)
{
    std::vector<uint32_t> from(1136 * 660, 0xFF204060u);
    std::vector<uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size() * sizeof(uint32_t)));
}
BENCHMARK(plainCopy2x);

// Pictures a second that one worker (the decoder on a single thread) turns into straight ARGB from
// the 2x file, as the clock asks for them a twelfth of a second at a time.
void decode2xOnOneWorker(benchmark::State& state)
{
    platform::FfmpegVideo video(platform::FfmpegVideo::Options { .lockstep = true, .decoderThreads = 1 });
    auto stream = video.open(video2x);
    platform::Bitmap canvas(stream->width(), stream->height());
    stream->play();
    int64_t pictures = 0;
    for (auto _ : state) {
        if (stream->position() > 62) {
            state.PauseTiming();
            stream->seek(0);
            stream->copyPicture(canvas);
            state.ResumeTiming();
        }
        video.advance(1.0 / 12);
        stream->copyPicture(canvas);
        ++pictures;
    }
    state.SetItemsProcessed(pictures);
}
BENCHMARK(decode2xOnOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor of the worker's cost: the same file's pictures decoded by FFmpeg alone, on one thread,
// into its own YUV pictures, with nothing turned into ARGB, clocked or copied.
void decode2xAloneOnOneThread(benchmark::State& state)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, video2x.c_str(), nullptr, nullptr) < 0
        || avformat_find_stream_info(format, nullptr) < 0) {
        state.SkipWithError("the 2x video does not open; build the assets first");
        return;
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (!context || avcodec_parameters_to_context(context, format->streams[index]->codecpar) < 0) {
        state.SkipWithError("no video decoder");
        avformat_close_input(&format);
        return;
    }
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t pictures = 0;
    for (auto _ : state) {
        for (int answer = avcodec_receive_frame(context, frame); answer != 0;
             answer = avcodec_receive_frame(context, frame)) {
            if (answer != AVERROR(EAGAIN)) {
                state.SkipWithError("the decoder failed");
                break;
            }
            if (av_read_frame(format, packet) < 0) {
                // The end of the file: from the start again, as the player loops.
                av_seek_frame(format, index, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(context);
                continue;
            }
            if (packet->stream_index == index) avcodec_send_packet(context, packet);
            av_packet_unref(packet);
        }
        benchmark::DoNotOptimize(frame->data[0]);
        ++pictures;
    }
    state.SetItemsProcessed(pictures);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
}
BENCHMARK(decode2xAloneOnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}
