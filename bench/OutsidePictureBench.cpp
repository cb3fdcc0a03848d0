// Peak memory of the bounded decode of pictures from outside, against the whole decode of the same
// file as the anchor: a 25,600-byte JPEG claiming 7071 x 7071 pixels and a flat 7071 x 7071 PNG,
// decoded toward the photo limit (2048) and toward a chooser thumbnail. Each figure is the median
// of five child processes (the rise of resident memory over the decode alone); the time counted is
// the decode's, in the child, and not the making of the files.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/desktop/DesktopPhotoChooser.h>
#include <support/OutsidePictures.h>
#include <vector>

namespace {

const std::vector<uint8_t>& input(int which)
{
    static const auto jpeg = support::bloatedJpeg();
    static const auto png = support::flatPng();
    return which == 0 ? jpeg : png;
}

double medianPeak(const std::function<void()>& work)
{
    std::vector<double> peaks;
    for (int run = 0; run < 5; ++run) {
        if (auto peak = support::peakRiseInChild(work)) peaks.push_back(*peak);
    }
    if (peaks.empty()) return -1;
    std::sort(peaks.begin(), peaks.end());
    return peaks[peaks.size() / 2];
}

// Arg 0: which input (0 the JPEG, 1 the PNG); arg 1: the fit (2048 the photo, 320 the thumbnail's decode).
void BM_BoundedDecodePeak(benchmark::State& state)
{
    const auto& bytes = input(int(state.range(0)));
    const int fit = int(state.range(1));
    double bounded = 0, whole = 0;
    for (auto _ : state) {
        bounded = medianPeak([&] { benchmark::DoNotOptimize(platform::decodeImage(bytes, fit)); });
        whole = medianPeak([&] { benchmark::DoNotOptimize(platform::decodeImage(bytes, 0)); });
    }
    state.counters["peak_MB"] = bounded;
    state.counters["anchor_whole_MB"] = whole;
    state.counters["ratio"] = whole > 0 ? bounded / whole : 0;
}
BENCHMARK(BM_BoundedDecodePeak)
    ->Args({ 0, 2048 })
    ->Args({ 1, 2048 })
    ->Args({ 0, 320 })
    ->Args({ 1, 320 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}
