// Start-up of the whole app on the headless scripted device, to its first interactive screen, at
// each asset scale; beside it the floor: decoding every packaged PNG of that scale with the PNG
// library alone, on one core.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <platform/Codecs.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/utils/CacheManager.h>
#include <spng.h>
#include <support/Harness.h>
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
    return config;
}

void BM_StartUpToFirstScreen(benchmark::State& state)
{
    const int scale = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto harness = std::make_unique<support::Harness>(phoneOfScale(scale));
        snowtrot::CacheManager::setStorageDirectory(harness->storageDirectory());
        snowtrot::Snowtrot* app = nullptr;
        state.ResumeTiming();
        harness->start([&](support::Harness&) {
            auto started = std::make_shared<snowtrot::Snowtrot>();
            app = started.get();
            return started;
        });
        const bool shown = harness->stepUntil([&] { return app->root() && app->root()->activeScreen(); }, 60);
        state.PauseTiming();
        if (!shown || snowtrot::AppConstants::scaleAssetsRatio != scale) {
            state.SkipWithError("the app did not show its first screen at this scale");
            return;
        }
        harness.reset();
        snowtrot::CacheManager::close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToFirstScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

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
