// Drawing a head-sized picture turned by a few degrees into a larger one, as the positioning screen
// and the compositor do with photos and heads.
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

}

BENCHMARK(drawRotated)->ArgName("smoothing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
