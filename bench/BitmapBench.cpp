// Drawing a head-sized picture turned by a few degrees into a larger one, as the positioning screen
// and the compositor do with photos and heads; and enlarging a masked capture into a head.
#include <benchmark/benchmark.h>
#include <platform/Bitmap.h>

using namespace platform;

namespace {

Bitmap headSizedPicture()
{
    Bitmap bitmap(400, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 400; ++x)
            bitmap.setPixel32(
                x, y, 0xFF000000u | uint32_t(x * 255 / 400) << 16 | uint32_t(y * 255 / 600) << 8 | 0x80);
    return bitmap;
}

void drawRotated(benchmark::State& state)
{
    const bool smoothing = state.range(0) != 0;
    const Bitmap source = headSizedPicture();
    Bitmap target(800, 800, 0xFF202020);
    Matrix matrix = Matrix::translation(-200, -300);
    matrix.rotate(0.3).translate(400, 400);
    for (auto _ : state) {
        target.draw(source, matrix, smoothing);
        benchmark::DoNotOptimize(target.pixels().data());
    }
    state.SetItemsProcessed(state.iterations() * 400 * 600);
}

void enlargeCapturedHead(benchmark::State& state)
{
    // The hole's box on a 1136 x 640 screen: opaque inside an oval, transparent around it.
    Bitmap capture(226, 336);
    for (int y = 0; y < 336; ++y) {
        for (int x = 0; x < 226; ++x) {
            const double dx = (x - 113) / 113.0, dy = (y - 168) / 168.0;
            const uint32_t alpha = dx * dx + dy * dy <= 1 ? 0xFF : 0;
            capture.setPixel32(x, y, alpha << 24 | uint32_t(x) << 16 | uint32_t(y & 0xFF) << 8 | 0x40);
        }
    }
    Matrix matrix = Matrix::translation(-0.4, -0.6);
    matrix.scale(400 / 226.2, 400 / 226.2);
    for (auto _ : state) {
        auto head = Bitmap::drawnFrom(400, 600, capture, matrix, true);
        benchmark::DoNotOptimize(head.pixels().data());
    }
    state.SetItemsProcessed(state.iterations() * 400 * 600);
}

}

BENCHMARK(enlargeCapturedHead)->Unit(benchmark::kMillisecond);
BENCHMARK(drawRotated)->ArgName("smoothing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
