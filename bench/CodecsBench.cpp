// The photo decode's anchors: the JPEG library's own scaled decode of the same photos (see
// BenchPhotos.h); and the two encodes of a save: a head PNG and a make thumbnail JPEG.
#include "BenchPhotos.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <iterator>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <turbojpeg.h>
#include <vector>

namespace {

/// Arguments: the photo (`bench::Photo`) and the decoder's step in eighths.
void BM_TurboJpegHalfScaleDecode(benchmark::State& state)
{
    const auto& bytes = bench::photo(bench::Photo(state.range(0)));
    const int eighths = int(state.range(1));
    if (bytes.empty()) {
        state.SkipWithError("the 4000 x 3000 sample photo is missing; build the assets first");
        return;
    }
    tjhandle handle = tjInitDecompress();
    int fullWidth = 0, fullHeight = 0, subsampling = 0, colourspace = 0;
    tjDecompressHeader3(
        handle, bytes.data(), bytes.size(), &fullWidth, &fullHeight, &subsampling, &colourspace);
    const tjscalingfactor factor { eighths, 8 };
    const int width = TJSCALED(fullWidth, factor), height = TJSCALED(fullHeight, factor);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (auto _ : state) {
        if (tjDecompress2(handle, bytes.data(), bytes.size(), pixels.data(), width, 0, height, TJPF_BGRA, 0)
            != 0) {
            state.SkipWithError(tjGetErrorStr2(handle));
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(handle);
    state.counters["fileMB"] = double(bytes.size()) / 1e6;
    state.SetLabel(bench::photoName(bench::Photo(state.range(0))));
}
// 4/8 is the anchor; 5/8 is the step that keeps the long side at 2048 or more for 4000 x 3000, and
// the largest that fits 2048 for 3000 x 2250.
BENCHMARK(BM_TurboJpegHalfScaleDecode)
    ->Args({ 0, 4 })
    ->Args({ 0, 5 })
    ->Args({ 1, 4 })
    ->Args({ 2, 4 })
    ->Args({ 2, 5 })
    ->Unit(benchmark::kMillisecond);

/// A cut head: an opaque oval on a transparent 400 x 600 picture, with some texture.
platform::Bitmap headPicture()
{
    platform::Bitmap head(400, 600, 0);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 400; ++x) {
            const double dx = (x - 200) / 190.0, dy = (y - 300) / 290.0;
            if (dx * dx + dy * dy <= 1)
                head.setPixel32(x, y,
                    0xff000000u | uint32_t((x * 7 + y * 3) & 0xff) << 16 | uint32_t(y & 0xff) << 8 | 0x60);
        }
    }
    return head;
}

void BM_EncodeHeadPng(benchmark::State& state)
{
    const auto head = headPicture();
    for (auto _ : state) {
        auto png = platform::encodePng(head);
        benchmark::DoNotOptimize(png->data());
    }
}
BENCHMARK(BM_EncodeHeadPng)->Unit(benchmark::kMillisecond);

void BM_EncodeThumbnailJpeg(benchmark::State& state)
{
    platform::Bitmap thumbnail(460, 345, 0xff000000);
    for (int y = 0; y < 345; ++y)
        for (int x = 0; x < 460; ++x)
            thumbnail.setPixel32(
                x, y, 0xff000000u | uint32_t(x & 0xff) << 16 | uint32_t(y & 0xff) << 8 | 0x80);
    for (auto _ : state) {
        auto jpeg = platform::encodeJpeg(thumbnail, 90);
        benchmark::DoNotOptimize(jpeg->data());
    }
}
BENCHMARK(BM_EncodeThumbnailJpeg)->Unit(benchmark::kMillisecond);

}
