// Rendering a full 1136 x 640 screen of 30 images headless: on SDL's GL renderer (llvmpipe where
// there is no GPU; set LP_NUM_THREADS to choose its threads) and on the software renderer it falls
// back to; frames in which nothing changed; the player's per-frame upload; and the renderer's own CPU
// time against a device that draws nothing.
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <platform/OffscreenRenderDevice.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <support/RecordingRenderDevice.h>
#include <vector>

namespace {

using platform::OffscreenRenderer;

constexpr int SCREEN_WIDTH = 1136;
constexpr int SCREEN_HEIGHT = 640;
constexpr int IMAGE_COUNT = 30;
constexpr double FRAME = 1.0 / 60;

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
    explicit Scene(std::unique_ptr<platform::RenderDevice> made)
        : device(std::move(made))
    {
        renderer = std::make_unique<scene::Renderer>(
            *device, nullptr, nullptr, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
        renderer->start();
        root = std::make_shared<scene::Sprite>();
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
        renderer->nextFrame(FRAME);
    }

    static Scene offscreen(OffscreenRenderer choice)
    {
        return Scene(platform::createOffscreenRenderDevice(SCREEN_WIDTH, SCREEN_HEIGHT, choice));
    }

    /// One image moves a little, so that the frame must be drawn.
    void change() { root->getChildAt(1)->setX(root->getChildAt(1)->x() == 0 ? 1 : 0); }

    std::unique_ptr<platform::RenderDevice> device;
    std::unique_ptr<scene::Renderer> renderer;
    std::shared_ptr<scene::Sprite> root;
    std::vector<std::shared_ptr<scene::Texture>> textures;
};

void BM_RenderThirtyImages(benchmark::State& state, OffscreenRenderer choice)
{
    Scene scene = Scene::offscreen(choice);
    for (auto _ : state) {
        // Presenting an offscreen picture waits until it is drawn.
        scene.change();
        scene.renderer->nextFrame(FRAME);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_RenderThirtyImages, gl, OffscreenRenderer::Gpu)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderThirtyImages, software, OffscreenRenderer::Software)
    ->Unit(benchmark::kMillisecond);

/// Thirty turned, half-transparent 480 x 360 pictures over each other at one pixel a unit: the
/// positioning screen's kind of quad, which SDL's software renderer draws as triangles.
void BM_RenderThirtyTurnedPictures(benchmark::State& state, OffscreenRenderer choice)
{
    auto device = platform::createOffscreenRenderDevice(SCREEN_WIDTH, SCREEN_HEIGHT, choice);
    scene::Renderer renderer(*device, nullptr, nullptr, SCREEN_WIDTH, SCREEN_HEIGHT);
    renderer.start();
    auto root = std::make_shared<scene::Sprite>();
    renderer.setRoot(root);
    auto texture = scene::Texture::fromBitmap(sampleBitmap(480, 360, 0x40A0E0));
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        auto image = std::make_shared<scene::Image>(texture);
        image->setPivot(240, 180);
        image->setPosition(200 + (i * 97) % 740, 150 + (i * 61) % 340);
        image->setRotation(0.1 + i * 0.37);
        root->addChild(image);
    }
    for (auto _ : state) {
        root->getChildAt(0)->setX(root->getChildAt(0)->x() == 200 ? 201 : 200);
        renderer.nextFrame(FRAME);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_RenderThirtyTurnedPictures, gl, OffscreenRenderer::Gpu)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderThirtyTurnedPictures, software, OffscreenRenderer::Software)
    ->Unit(benchmark::kMillisecond);

void BM_DrawToBitmap(benchmark::State& state, OffscreenRenderer choice)
{
    Scene scene = Scene::offscreen(choice);
    for (auto _ : state) {
        platform::Bitmap picture = scene.renderer->drawToBitmap();
        benchmark::DoNotOptimize(picture.pixels().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_DrawToBitmap, gl, OffscreenRenderer::Gpu)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawToBitmap, software, OffscreenRenderer::Software)->Unit(benchmark::kMillisecond);

/// A frame of the 30-image screen in which nothing changed.
void BM_IdleFrame(benchmark::State& state, OffscreenRenderer choice)
{
    Scene scene = Scene::offscreen(choice);
    for (auto _ : state)
        scene.renderer->nextFrame(FRAME);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_IdleFrame, gl, OffscreenRenderer::Gpu)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_IdleFrame, software, OffscreenRenderer::Software)->Unit(benchmark::kMicrosecond);

/// The player's per-frame work on the device: one 1136 x 660 picture copied into the texture it
/// already has.
void BM_UploadVideoPicture(benchmark::State& state, OffscreenRenderer choice)
{
    Scene scene = Scene::offscreen(choice);
    platform::Bitmap pictures[2] = { sampleBitmap(1136, 660, 0x4080C0), sampleBitmap(1136, 660, 0xC08040) };
    auto texture = scene::Texture::fromBitmap(pictures[0], 2);
    int frame = 0;
    for (auto _ : state) {
        bool uploaded = texture->uploadBitmap(pictures[++frame % 2]);
        benchmark::DoNotOptimize(uploaded);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * 1136 * 660 * 4);
}
BENCHMARK_CAPTURE(BM_UploadVideoPicture, gl, OffscreenRenderer::Gpu)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UploadVideoPicture, software, OffscreenRenderer::Software)
    ->Unit(benchmark::kMicrosecond);

/// The renderer's own CPU time for a frame (walking the tree, batching, sending calls), on a device
/// that only records what it is sent. Targets: at most 0.5 ms for the 30-image screen.
void BM_RendererCpuThirtyImages(benchmark::State& state)
{
    Scene scene(std::make_unique<support::RecordingRenderDevice>(SCREEN_WIDTH, SCREEN_HEIGHT));
    for (auto _ : state) {
        scene.change();
        scene.renderer->nextFrame(FRAME);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RendererCpuThirtyImages)->Unit(benchmark::kMicrosecond);

/// The same for a frame in which nothing changed. Target: at most 0.05 ms.
void BM_RendererCpuUnchangedFrame(benchmark::State& state)
{
    Scene scene(std::make_unique<support::RecordingRenderDevice>(SCREEN_WIDTH, SCREEN_HEIGHT));
    for (auto _ : state)
        scene.renderer->nextFrame(FRAME);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RendererCpuUnchangedFrame)->Unit(benchmark::kMicrosecond);

}
