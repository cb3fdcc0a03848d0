// Rendering a full 1136 x 640 screen of 30 images on the software renderer, headless.
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <platform/OffscreenRenderDevice.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <vector>

namespace {

constexpr int SCREEN_WIDTH = 1136;
constexpr int SCREEN_HEIGHT = 640;
constexpr int IMAGE_COUNT = 30;

/// A picture with a soft alpha edge, so blending is part of the cost.
platform::Bitmap sampleBitmap(int width, int height, uint32_t rgb)
{
    platform::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double dx = (x - width / 2.0) / (width / 2.0), dy = (y - height / 2.0) / (height / 2.0);
            double alpha = std::fmax(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) * 0.7);
            bitmap.setPixel32(x, y, (uint32_t(alpha * 255) << 24) | rgb);
        }
    }
    return bitmap;
}

/// Thirty images of a few textures at scale 2 over a full-screen background, some turned,
/// some tinted and half transparent, like a busy screen of the app.
class Scene {
public:
    Scene()
    {
        device = platform::createOffscreenRenderDevice(SCREEN_WIDTH, SCREEN_HEIGHT);
        renderer = std::make_unique<scene::Renderer>(
            *device, nullptr, nullptr, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
        renderer->start();
        auto root = std::make_shared<scene::Sprite>();
        renderer->setRoot(root);

        auto background
            = scene::Texture::fromBitmap(platform::Bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0xFF204060), 2);
        root->addChild(std::make_shared<scene::Image>(background));
        const uint32_t colors[] = { 0xC03030, 0x30C030, 0x3030C0, 0xC0C030 };
        for (uint32_t rgb : colors)
            textures.push_back(scene::Texture::fromBitmap(sampleBitmap(200, 200, rgb), 2));
        for (int i = 1; i < IMAGE_COUNT; ++i) {
            auto image = std::make_shared<scene::Image>(textures[size_t(i) % textures.size()]);
            image->setPosition((i * 53) % 520, (i * 37) % 280);
            if (i % 3 == 0) image->setRotation(i * 0.2);
            if (i % 4 == 0) {
                image->setColor(0xFFE0C0);
                image->setAlpha(0.5);
            }
            root->addChild(image);
        }
    }

    std::unique_ptr<platform::RenderDevice> device;
    std::unique_ptr<scene::Renderer> renderer;
    std::vector<std::shared_ptr<scene::Texture>> textures;
};

void BM_RenderThirtyImages(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        // The offscreen device carries out the whole frame when it is presented.
        scene.renderer->nextFrame(1.0 / 60);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderThirtyImages)->Unit(benchmark::kMillisecond);

void BM_DrawToBitmap(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        platform::Bitmap picture = scene.renderer->drawToBitmap();
        benchmark::DoNotOptimize(picture.pixels().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawToBitmap)->Unit(benchmark::kMillisecond);

}
