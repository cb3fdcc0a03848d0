// The photo decode against the JPEG library's own half-scale decode of the same 4000 x 3000 sample,
// and the two encodes of a save: a head PNG and a make thumbnail JPEG.
#include <benchmark/benchmark.h>
#include <fstream>
#include <iterator>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <turbojpeg.h>
#include <vector>

namespace {

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

const std::vector<uint8_t>& samplePhoto()
{
    static const auto bytes = readFile(std::string(SNOWTROT_BENCH_ASSET_DIR) + "/samples/face-4000x3000.jpg");
    return bytes;
}

void BM_TurboJpegHalfScaleDecode(benchmark::State& state)
{
    const int eighths = int(state.range(0));
    const int width = 4000 * eighths / 8, height = 3000 * eighths / 8;
    const auto& bytes = samplePhoto();
    if (bytes.empty()) {
        state.SkipWithError("the 4000 x 3000 sample photo is missing; build the assets first");
        return;
    }
    tjhandle handle = tjInitDecompress();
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
}
// 4/8 is the anchor; 5/8 is the decoder's step that keeps the long side at 2048 or more.
BENCHMARK(BM_TurboJpegHalfScaleDecode)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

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
