// The UI thread's frames along a returning user's road, on a 60 Hz clock as on a device, read
// from the harness's frame-time record: start-up with ten saved heads to the casting screen, two
// seconds there, the dance for three seconds, and the share until the heads' uploads are sent
// (answered by nobody), with every frame drawn and with none. Each part reports its longest frame (the
// frame's work on the UI thread, drawing included) and its frames over 16.7 ms; the figure is the longest of
// all, against half a frame. Not timed: the harness's own set-up and the pauses between frames.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <platform/Frame.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/screens/Screen.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <string>
#include <support/Harness.h>
#include <support/TempDirectory.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

/// Steps frames on display ticks until the condition holds or `seconds` pass; false when they ran out.
bool pacedUntil(support::Harness& harness, const std::function<bool()>& condition, double seconds)
{
    const auto period = std::chrono::microseconds(16667);
    auto tick = Clock::now();
    const auto end
        = tick + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        harness.step();
        if (condition && condition()) return true;
        tick += period;
        while (tick < Clock::now())
            tick += period;
        std::this_thread::sleep_until(tick);
    }
    return !condition;
}

/// The packaged assets beside settings that name a service, so that the share sends its uploads.
std::unique_ptr<support::TempDirectory> installWithAService()
{
    auto install = std::make_unique<support::TempDirectory>("snowtrot-frames-bench");
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(SNOWTROT_BENCH_ASSET_DIR)) {
        if (entry.path().filename() != "settings.json")
            fs::create_symlink(entry.path(), install->path() / entry.path().filename());
    }
    std::ofstream(install->file("settings.json"))
        << R"({"serviceHost": "svc.test", "serviceSecret": ")" << std::string(32, 'q') << "\"}";
    return install;
}

void BM_FramesAlongTheRoad(benchmark::State& state)
{
    double longest = 0;
    const auto install = installWithAService();
    for (auto _ : state) {
        support::HarnessConfig config;
        config.installDirectory = install->string();
        config.renderEveryFrame = state.range(0) == 1;
        auto harness = std::make_unique<support::Harness>(config);
        platform::setFrameClock(platform::FrameClock::Device);
        snowtrot::CacheManager::setStorageDirectory(harness->storageDirectory());
        for (int slot = 0; slot < snowtrot::MastersHandler::NUM_SLOTS; ++slot)
            (void)snowtrot::CacheManager::putInCacheEncodedImage(snowtrot::MastersHandler::fileName(slot),
                platform::Bitmap(400, 600, 0xff000000u | uint32_t(slot * 0x151515)));
        (void)snowtrot::SettingsManager::saveSetting("latestCasting", "0%1%2%3%4");
        snowtrot::Snowtrot* app = nullptr;
        harness->start([&](support::Harness&) {
            auto started = std::make_shared<snowtrot::Snowtrot>();
            app = started.get();
            return started;
        });
        auto part = [&](const char* name, const std::function<bool()>& condition, double seconds) {
            harness->resetFrameTimes();
            const bool reached = pacedUntil(*harness, condition, seconds);
            const auto& times = harness->frameTimes();
            state.counters[std::string(name) + "LongestMs"] = times.longestMs;
            state.counters[std::string(name) + "Over16ms"] = times.overFrame;
            longest = std::max(longest, times.longestMs);
            return reached;
        };
        auto screen = [&] { return app->root() ? app->root()->activeScreenName() : std::string(); };
        if (!part(
                "startUp", [&] { return screen() == snowtrot::Root::SCREEN_CASTING; }, 20)) {
            state.SkipWithError("the app did not open the casting screen");
            return;
        }
        part("casting", {}, 2);
        app->root()->activeScreen()->dispatchEventWith(snowtrot::Root::EVENT_OPEN_VIDEO_PLAYER, true);
        part("dance", {}, 3);
        auto& http = harness->scripted().http;
        const size_t sentBefore = http.requests().size();
        app->root()->showScreen(snowtrot::Root::SCREEN_UPLOADING);
        if (!part(
                "share", [&] { return http.requests().size() > sentBefore; }, 10)) {
            state.SkipWithError("the share sent no upload");
            return;
        }
        part("shareAfter", {}, 0.5);
        harness.reset();
        snowtrot::CacheManager::close();
        platform::setFrameClock(platform::FrameClock::Virtual);
    }
    state.counters["longestMs"] = longest;
    state.SetIterationTime(longest / 1000);
}
// 1: every frame drawn, as on a device (on this machine's CPU rasteriser); 0: the app's own work
// alone, nothing drawn.
BENCHMARK(BM_FramesAlongTheRoad)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}
