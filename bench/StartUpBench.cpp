// Start-up of the whole app on the headless scripted device, to its first interactive screen
// drawn, at each asset scale, for a first launch and for a returning user with ten saved heads.
// Frames are paced as on a 60 Hz display: a frame takes at least 16.7 ms, and the time runs from
// before the harness makes its GL context. Not timed: the process's own start (loading its
// libraries), writing a returning user's heads, and the harness going away. Beside it the floor:
// the same pictures (every packaged PNG of that scale and the launch picture, and for a returning
// user the ten head files unpacked) decoded with the PNG library alone, by as many workers as the
// app's decoder uses; scripts/bench adds two frames to it.
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <platform/Codecs.h>
#include <platform/Frame.h>
#include <platform/PictureDecoder.h>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <snowtrot/BuiltinPictures.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/utils/CacheManager.h>
#include <spng.h>
#include <support/Harness.h>
#include <support/TempDirectory.h>
#include <thread>
#include <vector>

namespace {

const std::string assetDirectory = SNOWTROT_BENCH_ASSET_DIR;

/// 1x art goes to screens narrower than 500 points, 2x to wider ones.
support::HarnessConfig phoneOfScale(int scale)
{
    support::HarnessConfig config;
    config.screenWidth = scale == 1 ? 480 : 1136;
    config.screenHeight = scale == 1 ? 320 : 640;
    config.installDirectory = assetDirectory;
    config.renderEveryFrame = true;
    return config;
}

/// Ten heads saved in the storage folder, as a returning user has them.
void saveTenHeads(const std::string& storage)
{
    snowtrot::CacheManager::setStorageDirectory(storage);
    for (int slot = 0; slot < snowtrot::MastersHandler::NUM_SLOTS; ++slot) {
        platform::Bitmap head(snowtrot::MastersHandler::HEAD_WIDTH, snowtrot::MastersHandler::HEAD_HEIGHT,
            0xFF000000u | uint32_t(slot * 0x151515));
        (void)snowtrot::CacheManager::putInCacheEncodedImage(snowtrot::MastersHandler::fileName(slot), head);
    }
    snowtrot::CacheManager::close();
}

/// Arguments: the scale and the saved heads (0 or 10). Counters: the longest frame and the frames over
/// 16.7 ms of the UI thread's work, from the harness's record, and the frames to the first screen.
void BM_StartUpToFirstScreen(benchmark::State& state)
{
    const int scale = int(state.range(0));
    const bool returning = state.range(1) > 0;
    using Clock = std::chrono::steady_clock;
    double longest = 0, over = 0, frames = 0;
    for (auto _ : state) {
        support::TempDirectory storage("snowtrot-startup-bench");
        if (returning) saveTenHeads(storage.string());
        auto config = phoneOfScale(scale);
        config.storageDirectory = storage.string();
        const auto began = Clock::now();
        auto harness = std::make_unique<support::Harness>(config);
        // Paced frames as on a device, which never wait for a worker.
        platform::setFrameClock(platform::FrameClock::Device);
        snowtrot::CacheManager::setStorageDirectory(harness->storageDirectory());
        snowtrot::Snowtrot* app = nullptr;
        harness->start([&](support::Harness&) {
            auto started = std::make_shared<snowtrot::Snowtrot>();
            app = started.get();
            return started;
        });
        // A display frame every 16.7 ms at the soonest; the screen counts once a frame drew it. It
        // is attached by a delayed call, inside the frame's work and before the frame draws.
        auto frameStart = began;
        bool drawn = false;
        for (int frame = 0; frame < 60 * 60 && !drawn; ++frame) {
            const auto t0 = Clock::now();
            harness->step();
            if (std::getenv("STARTUP_TRACE"))
                fprintf(stderr, "frame %d at %.1f ms took %.1f ms loading %d\n", frame,
                    std::chrono::duration<double, std::milli>(t0 - began).count(),
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                    app->assets() ? app->assets()->numQueuedAssets() : -1);
            drawn = app->root() && app->root()->activeScreen() && harness->renderer().lastFrameDrawn();
            if (drawn) break;
            // The next display tick: a frame that ran over waits for the one after.
            const auto period = std::chrono::microseconds(16667);
            frameStart += period;
            while (frameStart < Clock::now())
                frameStart += period;
            std::this_thread::sleep_until(frameStart);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(seconds);
        const std::string expected = returning ? snowtrot::Root::SCREEN_CASTING : snowtrot::Root::SCREEN_HOME;
        if (!drawn || snowtrot::AppConstants::scaleAssetsRatio != scale
            || app->root()->activeScreenName() != expected) {
            state.SkipWithError("the app did not show its first screen at this scale");
            return;
        }
        const auto& times = harness->frameTimes();
        longest = std::max(longest, times.longestMs);
        over += times.overFrame;
        frames += times.frames;
        harness.reset();
        snowtrot::CacheManager::close();
    }
    state.counters["longestFrameMs"] = longest;
    state.counters["framesOver16ms"] = benchmark::Counter(over, benchmark::Counter::kAvgIterations);
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["workers"] = platform::PictureDecoder::defaultThreadCount();
}
BENCHMARK(BM_StartUpToFirstScreen)
    ->Args({ 1, 0 })
    ->Args({ 2, 0 })
    ->Args({ 1, 10 })
    ->Args({ 2, 10 })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

std::vector<std::vector<uint8_t>> packagedPngs(int scale)
{
    const std::string folder = assetDirectory + "/textures/" + std::to_string(scale) + "x";
    std::vector<std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void BM_DecodeEveryPackagedPngAlone(benchmark::State& state)
{
    const auto files = packagedPngs(int(state.range(0)));
    if (files.empty()) {
        state.SkipWithError("no packaged pictures; build the assets first");
        return;
    }
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        for (const auto& file : files) {
            spng_ctx* context = spng_ctx_new(0);
            spng_set_png_buffer(context, file.data(), file.size());
            size_t size = 0;
            spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
            pixels.resize(size);
            spng_decode_image(context, pixels.data(), size, SPNG_FMT_RGBA8, 0);
            benchmark::DoNotOptimize(pixels.data());
            spng_ctx_free(context);
        }
    }
    state.counters["pictures"] = double(files.size());
}
BENCHMARK(BM_DecodeEveryPackagedPngAlone)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

/// The start-up's floor: the packaged PNGs and the launch picture, and with heads that many head
/// files (raw pixels, unpacked as the app does), decoded by as many workers as the app's decoder
/// has (one a core the process may use), each taking the next file. The files are in memory.
void BM_DecodeStartUpPngsInParallel(benchmark::State& state)
{
    const int scale = int(state.range(0));
    auto files = packagedPngs(scale);
    if (files.empty()) {
        state.SkipWithError("no packaged pictures; build the assets first");
        return;
    }
    const auto launch = snowtrot::builtinPicture(scale == 2 ? "Background2x" : "Background1x");
    files.emplace_back(launch.begin(), launch.end());
    const size_t pngs = files.size();
    for (int slot = 0; slot < int(state.range(1)); ++slot)
        files.push_back(snowtrot::CacheManager::encodeImage(platform::Bitmap(
            snowtrot::MastersHandler::HEAD_WIDTH, snowtrot::MastersHandler::HEAD_HEIGHT, 0xFF000000u)));
    const int workers = platform::PictureDecoder::defaultThreadCount();
    for (auto _ : state) {
        std::atomic<size_t> next = 0;
        std::vector<std::thread> threads;
        threads.reserve(size_t(workers));
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([&] {
                std::vector<uint8_t> pixels;
                for (size_t at = next++; at < files.size(); at = next++) {
                    if (at >= pngs) {
                        auto head = snowtrot::CacheManager::decodeImage(files[at]);
                        benchmark::DoNotOptimize(head);
                        continue;
                    }
                    spng_ctx* context = spng_ctx_new(0);
                    spng_set_png_buffer(context, files[at].data(), files[at].size());
                    size_t size = 0;
                    spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
                    pixels.resize(size);
                    spng_decode_image(context, pixels.data(), size, SPNG_FMT_RGBA8, 0);
                    benchmark::DoNotOptimize(pixels.data());
                    spng_ctx_free(context);
                }
            });
        for (auto& thread : threads)
            thread.join();
    }
    state.counters["workers"] = workers;
    state.counters["pictures"] = double(files.size());
}
BENCHMARK(BM_DecodeStartUpPngsInParallel)
    ->Args({ 1, 0 })
    ->Args({ 2, 0 })
    ->Args({ 1, 10 })
    ->Args({ 2, 10 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// Not a figure: the app's own decoder as it takes packaged files, on one core, to show what it adds to the
/// floor (checks, the turn to ARGB words, the bitmap).
void BM_DecodeEveryPackagedPngThroughTheApp(benchmark::State& state)
{
    const auto files = packagedPngs(int(state.range(0)));
    if (files.empty()) {
        state.SkipWithError("no packaged pictures; build the assets first");
        return;
    }
    for (auto _ : state) {
        for (const auto& file : files) {
            auto bitmap = platform::decodePng(file, platform::PngChecks::ChunkChecksums);
            if (!bitmap) {
                state.SkipWithError(bitmap.error().c_str());
                return;
            }
            benchmark::DoNotOptimize(bitmap->pixels().data());
        }
    }
}
BENCHMARK(BM_DecodeEveryPackagedPngThroughTheApp)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}
