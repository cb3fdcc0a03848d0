// The frame source: a capture against a plain copy of the same bytes, and how fast one worker
// decodes the 2x dance.
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <platform/Bitmap.h>
#include <platform/Services.h>
#include <platform/Video.h>
#include <platform/desktop/FfmpegVideo.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <utility>
#include <vector>

namespace {

const std::string video2x = std::string(SNOWTROT_BENCH_ASSET_DIR) + "/videos/render-hd-x2.flv";

// The capture of one display frame at asset scale 2: the finished picture copied into the canvas
// and its 12 cells read. Two canvases take turns, so that every capture copies the picture as for a
// frame that changes.
void startSteamer2x()
{
    static platform::FfmpegVideo video(platform::FfmpegVideo::Options { .lockstep = true });
    if (snowtrot::VideoSteamer::isInitialized()) return;
    platform::Services services;
    services.video = &video;
    platform::setServices(services);
    snowtrot::AppConstants::scaleAssetsRatio = 2;
    snowtrot::VideoSteamer::initialize(video2x);
    snowtrot::VideoSteamer::seek(20);
    snowtrot::VideoSteamer::steamFrame();
}

void steamFrame2xNewPicture(benchmark::State& state)
{
    startSteamer2x();
    if (snowtrot::VideoSteamer::getFrame() != 240) state.SkipWithError("the 2x video did not show frame 240");
    auto other = std::make_shared<platform::Bitmap>(1136, 660);
    for (auto _ : state) {
        std::swap(snowtrot::VideoSteamer::fullFrame, other);
        snowtrot::VideoSteamer::steamFrame();
        benchmark::DoNotOptimize(snowtrot::VideoSteamer::currentFrame);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1136 * 660 * 4);
}
BENCHMARK(steamFrame2xNewPicture);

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

}
