// Resident memory of the whole app on the headless device at each asset scale: on the casting
// screen with ten saved heads, and after ten seconds of the dance with five of them cast.
#include <benchmark/benchmark.h>
#include <fstream>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/screens/Screen.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <string>
#include <support/Harness.h>

namespace {

/// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
    }
    return 0;
}

void BM_ResidentMemory(benchmark::State& state)
{
    const int scale = int(state.range(0));
    for (auto _ : state) {
        support::HarnessConfig config;
        config.screenWidth = scale == 1 ? 480 : 1136;
        config.screenHeight = scale == 1 ? 320 : 640;
        config.installDirectory = SNOWTROT_BENCH_ASSET_DIR;
        auto harness = std::make_unique<support::Harness>(config);
        snowtrot::CacheManager::setStorageDirectory(harness->storageDirectory());
        for (int slot = 0; slot < snowtrot::MastersHandler::NUM_SLOTS; ++slot)
            (void)snowtrot::CacheManager::putInCacheEncodedImage(snowtrot::MastersHandler::fileName(slot),
                platform::Bitmap(400, 600, 0xff000000u | uint32_t(slot * 0x151515)));
        (void)snowtrot::SettingsManager::saveSetting("latestCasting", "0%1%2%3%4");
        const double before = statusMegabytes("VmRSS");
        snowtrot::Snowtrot* app = nullptr;
        harness->start([&](support::Harness&) {
            auto started = std::make_shared<snowtrot::Snowtrot>();
            app = started.get();
            return started;
        });
        if (!harness->stepUntil([&] { return app->root() && app->root()->activeScreen(); }, 60)
            || app->root()->activeScreenName() != "CastingScreen") {
            state.SkipWithError("the app did not open the casting screen");
            return;
        }
        harness->stepFrames(30);
        state.counters["castingMB"] = statusMegabytes("VmRSS");
        app->root()->activeScreen()->dispatchEventWith(snowtrot::Root::EVENT_OPEN_VIDEO_PLAYER, true);
        harness->setRenderEveryFrame(true);
        harness->advance(10);
        state.counters["danceMB"] = statusMegabytes("VmRSS");
        state.counters["peakMB"] = statusMegabytes("VmHWM");
        state.counters["beforeAppMB"] = before;
        state.counters["player"] = app->root()->activeScreenName() == "VideoPlayerScreen";
        harness.reset();
        snowtrot::CacheManager::close();
    }
}
// One process a scale, so that the peak of one is not read as the other's.
BENCHMARK(BM_ResidentMemory)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}
