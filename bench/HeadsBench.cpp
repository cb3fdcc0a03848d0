// Making a head: cutting it from a phone-sized screen, and bringing a camera-roll photo down to size.
#include "BenchPhotos.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <platform/Codecs.h>
#include <platform/OffscreenRenderDevice.h>
#include <platform/Services.h>
#include <platform/desktop/TtfFonts.h>
#include <platform/scripted/ScriptedAudio.h>
#include <platform/scripted/ScriptedRuntime.h>
#include <platform/scripted/ScriptedServices.h>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/modals/ModalCameraRoll.h>
#include <snowtrot/screens/ScreenTouchBoard.h>
#include <snowtrot/utils/CacheManager.h>

namespace {

const std::string assetDirectory = SNOWTROT_BENCH_ASSET_DIR;

/// The scripted device of a 1136 x 640 phone with the app's 2x assets, as the app sees it.
struct Phone {
    // Members are built in this order and destroyed in reverse: `fonts` has to exist before
    // `scripted`, which takes its address, and `renderer` comes after `device`, so it is gone
    // before the device it refers to.
    platform::ScriptedRuntime runtime { [] {
        platform::ScriptedRuntime::Config config;
        config.stageWidth = 1136;
        config.stageHeight = 640;
        config.installDirectory = assetDirectory;
        config.storageDirectory = std::filesystem::temp_directory_path().string();
        return config;
    }() };
    std::unique_ptr<platform::RenderDevice> device = platform::createOffscreenRenderDevice(1136, 640);
    platform::ScriptedAudio audio;
    platform::TtfFonts fonts;
    platform::ScriptedServices scripted { &fonts };
    std::unique_ptr<scene::Renderer> renderer;
    std::shared_ptr<scene::Sprite> root = std::make_shared<scene::Sprite>();

    Phone()
    {
        // The bundle is given pointers to this object's members, so the Phone has to stay alive
        // while a screen built on it is in use. The services go in first, ahead of the renderer,
        // the assets and the screens.
        platform::setServices(scripted.bundle(&runtime, device.get(), &audio, &fonts));
        renderer = std::make_unique<scene::Renderer>(*device, &audio, &fonts, 1136, 640);
        renderer->setRoot(root);
        renderer->start();
        snowtrot::AppConstants::computeMetrics(1136, 640);
        snowtrot::AppConstants::scaleAssetsRatio = 2;
        // The scale is read only after `computeMetrics` has run for this screen size; keep the two
        // in this order.
        root->setScale(snowtrot::AppConstants::scaleToScreen);
        snowtrot::CacheManager::setStorageDirectory(runtime.storageDirectory());
        auto assets = std::make_shared<scene::AssetManager>(2);
        assets->enqueue(assetDirectory + "/textures/2x");
        // Loads until the queue is empty, with the largest possible slice, so that `Root` gets a
        // manager with nothing left to load before a screen is made.
        while (assets->numQueuedAssets() > 0)
            assets->loadSlice(SIZE_MAX);
        snowtrot::Root::setAssets(assets);
    }
};

void BM_GetMaskedData(benchmark::State& state)
{
    // Building the phone and loading its assets happen before the loop, so they are not in the
    // measured time.
    Phone phone;
    auto board = std::make_shared<snowtrot::ScreenTouchBoard>();
    phone.root->addChild(board);
    // The picture is larger than the 1136 x 640 stage and fully opaque. It is set once, so each
    // pass cuts the same head from the same screen.
    board->updateScreen(std::make_shared<platform::Bitmap>(1600, 1200, 0xFF8040C0));
    for (auto _ : state) {
        // Each pass cuts a new head and frees it again, so both costs are counted.
        auto head = board->getMaskedData();
        benchmark::DoNotOptimize(head.pixels().data());
    }
}
BENCHMARK(BM_GetMaskedData)->Unit(benchmark::kMillisecond);

/// Arguments: the photo (`bench::Photo`), and the side the decoder reduces toward: 0 decodes the
/// whole photo first, as before; the camera-roll modal asks for its 2048-pixel limit.
void BM_DecodeAndReduceCameraRollPhoto(benchmark::State& state)
{
    const auto& bytes = bench::photo(bench::Photo(state.range(0)));
    if (bytes.empty()) {
        state.SkipWithError("the 4000 x 3000 sample photo is missing; build the assets first");
        return;
    }
    const int fitSide = int(state.range(1));
    // Kept outside the loop so that the last pass's figure is still there for the counter.
    double decodedMegabytes = 0;
    for (auto _ : state) {
        auto decoded = platform::decodeJpeg(bytes, fitSide);
        if (!decoded) {
            state.SkipWithError(decoded.error().c_str());
            return;
        }
        // Four bytes a pixel: a 4000 x 3000 picture decoded whole gives 12,000,000 x 4 / 1e6 = 48.
        // It must be read here, because the next line moves the decoded picture away.
        decodedMegabytes = double(decoded->pixels().size()) * 4 / 1e6;
        auto reduced = snowtrot::ModalCameraRoll::limitSize(std::move(decoded).value());
        benchmark::DoNotOptimize(reduced.pixels().data());
    }
    state.counters["decodedMB"] = decodedMegabytes;
    state.SetLabel(bench::photoName(bench::Photo(state.range(0))));
}
// The first two rows use the same photo, so they compare a whole decode with a reduced one; the
// other two run photos 1 and 2 at the modal's limit only.
BENCHMARK(BM_DecodeAndReduceCameraRollPhoto)
    ->Args({ 0, 0 })
    ->Args({ 0, snowtrot::ModalCameraRoll::MAX_SIDE })
    ->Args({ 1, snowtrot::ModalCameraRoll::MAX_SIDE })
    ->Args({ 2, snowtrot::ModalCameraRoll::MAX_SIDE })
    ->Unit(benchmark::kMillisecond);

}
