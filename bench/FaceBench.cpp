// Finding the faces of a 2048 x 1536 photo, every tilt tried, against the same search upright only
// and against decoding the photo (what opening it costs already). Timed: the whole search of the
// desktop's finder (grey copy, reduction, the tilted canvases, the face and eye cascades). Not
// timed: loading the cascades and making the photo. Run it on all cores and held to two:
//   build/bench/FaceBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   taskset -c 0,1 build/bench/FaceBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The target is under 150 ms on two cores.
#include <benchmark/benchmark.h>
#include <fstream>
#include <iterator>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <platform/desktop/OpenCvFaceFinder.h>
#include <vector>

namespace {

/// The real portrait, enlarged so that its face is as a phone photo's, on a 2048 x 1536 photo.
const platform::Bitmap& photo()
{
    static const platform::Bitmap picture = [] {
        std::ifstream in(std::string(SNOWTROT_BENCH_ASSET_DIR) + "/samples/astronaut.png", std::ios::binary);
        std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        auto portrait = platform::decodePng(bytes);
        platform::Bitmap made(2048, 1536, 0xFF808080);
        if (portrait)
            made.draw(portrait.value(), platform::Matrix { 3, 0, 0, 3, 1024 - 768, 0 }, /*smoothing=*/true);
        return portrait ? made : platform::Bitmap {};
    }();
    return picture;
}

void findFaces(benchmark::State& state, platform::OpenCvFaceFinder::Options options)
{
    if (photo().isEmpty()) {
        state.SkipWithError("no astronaut.png among the samples (run scripts/setup, then build)");
        return;
    }
    platform::OpenCvFaceFinder finder(std::move(options));
    if (!finder.isAvailable()) {
        state.SkipWithError("no face finder (built without OpenCV, or no cascades)");
        return;
    }
    size_t found = 0;
    for (auto _ : state)
        found = finder.findNow(photo(), 0).size();
    state.counters["faces"] = double(found);
}

void BM_FindFacesAllTilts(benchmark::State& state) { findFaces(state, {}); }
BENCHMARK(BM_FindFacesAllTilts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindFacesUprightOnly(benchmark::State& state) { findFaces(state, { .tilts = {} }); }
BENCHMARK(BM_FindFacesUprightOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: decoding the same photo as a JPEG.
void BM_DecodePhotoAnchor(benchmark::State& state)
{
    auto jpeg = platform::encodeJpeg(photo(), 90);
    if (photo().isEmpty() || !jpeg) {
        state.SkipWithError("no photo to decode");
        return;
    }
    for (auto _ : state) {
        auto decoded = platform::decodeJpeg(jpeg.value());
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodePhotoAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}
