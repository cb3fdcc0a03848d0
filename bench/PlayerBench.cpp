// The player's cost per display frame on a 1136 x 640 screen at asset scale 2, on the packaged
// 2x dance video: the UI thread's own step (capture, bar code, upload, placement, flattening) for
// frames whose number changes and for frames whose number stays, the whole display frame with
// drawing on the headless device, and the capture alone against a plain copy of its bytes.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <platform/OffscreenRenderDevice.h>
#include <platform/Services.h>
#include <platform/Video.h>
#include <platform/scripted/ScriptedAudio.h>
#include <platform/scripted/ScriptedRuntime.h>
#include <platform/scripted/ScriptedServices.h>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/screens/ScreenVideoPlayer.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <vector>

using namespace snowtrot;

namespace {

constexpr int SCREEN_WIDTH = 1136;
constexpr int SCREEN_HEIGHT = 640;
constexpr double PICTURE_TIME = 1.0 / 12;

/// The player shown on a scripted phone, playing the dance with five cast heads.
class Player {
public:
    Player()
    {
        platform::ScriptedRuntime::Config config;
        config.stageWidth = SCREEN_WIDTH;
        config.stageHeight = SCREEN_HEIGHT;
        config.installDirectory = SNOWTROT_BENCH_ASSET_DIR;
        runtime = std::make_unique<platform::ScriptedRuntime>(config);
        device = platform::createOffscreenRenderDevice(SCREEN_WIDTH, SCREEN_HEIGHT);
        platform::setServices(services.bundle(runtime.get(), device.get(), &audio));

        AppConstants::computeMetrics(SCREEN_WIDTH, SCREEN_HEIGHT);
        AppConstants::scaleAssetsRatio = 2;
        renderer = std::make_unique<scene::Renderer>(
            *device, &audio, nullptr, AppConstants::screenWidth(), AppConstants::screenHeight());
        renderer->start();
        root = std::make_shared<scene::Sprite>();
        renderer->setRoot(root);

        assets = std::make_shared<scene::AssetManager>(2);
        for (const char* folder : { "/json", "/textures/2x" })
            assets->enqueue(std::string(SNOWTROT_BENCH_ASSET_DIR) + folder);
        while (assets->numQueuedAssets() > 0)
            assets->loadSlice(10);
        Root::setAssets(assets);

        const uint32_t colors[] = { 0xFFE02020, 0xFF20C020, 0xFF2040E0, 0xFFE0C020, 0xFFC020C0 };
        for (int slot = 0; slot < 5; ++slot) {
            (void)MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, colors[slot]));
            AppConstants::casting[size_t(slot)] = slot;
        }
        VideoSteamer::initialize("videos/render-hd-x2.flv");
        player = std::make_shared<ScreenVideoPlayer>();
        root->addChild(player);
        player->animateIn();
    }

    /// Moves the stream on by one picture, outside the timed part; a dance that ended starts again.
    void nextPicture()
    {
        // The capture alone never ends the clip; the stream is brought round before its file ends.
        if (!VideoSteamer::isPlaying || VideoSteamer::position() > VideoSteamer::VIDEO_CLIP_DURATION) {
            player->closeEndCard();
            player->playAt(0);
        }
        services.video.advance(PICTURE_TIME);
        // The stream decodes ahead on its worker; on the virtual clock the picture is waited for
        // here, into a canvas of its own, so that the timed step finds it decoded as it would on a
        // phone and still has to capture it.
        (void)VideoSteamer::getVideo()->copyPicture(scratch);
    }

    std::unique_ptr<platform::ScriptedRuntime> runtime;
    platform::ScriptedAudio audio;
    platform::ScriptedServices services;
    std::unique_ptr<platform::RenderDevice> device;
    std::unique_ptr<scene::Renderer> renderer;
    std::shared_ptr<scene::Sprite> root;
    std::shared_ptr<scene::AssetManager> assets;
    std::shared_ptr<ScreenVideoPlayer> player;
    platform::Bitmap scratch { 1136, 660 };
};

Player& thePlayer()
{
    static Player player;
    return player;
}

template <typename Work> double secondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RenderFrameNewPicture(benchmark::State& state)
{
    auto& player = thePlayer();
    for (auto _ : state) {
        player.nextPicture();
        state.SetIterationTime(secondsOf([&] { player.player->renderFrame(); }));
    }
}
BENCHMARK(BM_RenderFrameNewPicture)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RenderFrameSamePicture(benchmark::State& state)
{
    auto& player = thePlayer();
    player.player->renderFrame();
    for (auto _ : state)
        player.player->renderFrame();
}
BENCHMARK(BM_RenderFrameSamePicture)->Unit(benchmark::kMicrosecond);

void BM_DisplayFrameNewPicture(benchmark::State& state)
{
    auto& player = thePlayer();
    for (auto _ : state) {
        player.nextPicture();
        // The whole display frame: the player's step, walking the scene and drawing it.
        state.SetIterationTime(secondsOf([&] { player.renderer->nextFrame(0); }));
    }
}
BENCHMARK(BM_DisplayFrameNewPicture)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DisplayFrameSamePicture(benchmark::State& state)
{
    auto& player = thePlayer();
    player.renderer->nextFrame(0);
    for (auto _ : state)
        player.renderer->nextFrame(0);
}
BENCHMARK(BM_DisplayFrameSamePicture)->Unit(benchmark::kMillisecond);

void BM_SteamFrameNewPicture(benchmark::State& state)
{
    auto& player = thePlayer();
    for (auto _ : state) {
        player.nextPicture();
        state.SetIterationTime(secondsOf([] { VideoSteamer::steamFrame(); }));
    }
}
// A new picture a step: a fixed count, since the capture is far quicker than decoding its picture.
BENCHMARK(BM_SteamFrameNewPicture)->UseManualTime()->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_SteamFrameSamePicture(benchmark::State& state)
{
    auto& player = thePlayer();
    (void)player;
    for (auto _ : state)
        VideoSteamer::steamFrame();
}
BENCHMARK(BM_SteamFrameSamePicture)->Unit(benchmark::kMicrosecond);

void BM_PlainCopyOfACapture(benchmark::State& state)
{
    auto& player = thePlayer();
    (void)player;
    const auto& source = VideoSteamer::fullFrame->pixels();
    std::vector<uint32_t> target(source.size());
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), target.begin());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopyOfACapture)->Unit(benchmark::kMicrosecond);

}
