#include "Snowtrot.h"

#include "AppConstants.h"
#include "AppSettings.h"
#include "AppTracker.h"
#include "BuiltinArt.h"
#include "CommonObjects.h"
#include "FacebookHelper.h"
#include "MastersHandler.h"
#include "RatePromptHelper.h"
#include "Root.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <platform/Audio.h>
#include <platform/Files.h>
#include <platform/Frame.h>
#include <platform/Log.h>
#include <platform/RenderDevice.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <platform/UiQueue.h>
#include <platform/Video.h>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <snowtrot/vo/VOHelper.h>
#include <string>
#include <vector>

namespace snowtrot {

namespace {

    platform::Runtime& bundledRuntime()
    {
        auto* runtime = platform::services().runtime;
        assert(runtime && "platform::setServices needs a runtime before Snowtrot is created");
        return *runtime;
    }

}

Snowtrot::Snowtrot()
    : runtime(bundledRuntime())
{
    CacheManager::setStorageDirectory(runtime.storageDirectory());
    // A second instance on the same storage is told so here and saves nothing (logged).
    (void)CacheManager::open();
    AppSettings::load(runtime.installDirectory());

    runtime.setStageQuality(STAGE_QUALITY);
    resizeListener = runtime.resized.connectScoped([this] { onResize(); });
    // The app lays itself out once, in landscape, and never again because of a rotation.
    orientationListener = runtime.orientationChanging.connectScoped([](platform::OrientationNotice& notice) {
        notice.preventDefault();
        notice.stopImmediatePropagation();
    });
    if (auto* audio = platform::services().audio) audio->setAmbientMode();
    AppTracker::initialize();
    AppTracker::trackView(AppTracker::PAGE_LAUNCH_IMAGE);
    runtime.setFullScreen(false);
}

Snowtrot::~Snowtrot()
{
    // The resize and activation lambdas capture `this`, so they are cut off before the steps below
    // start to empty the members they use.
    resizeListener.disconnect();
    orientationListener.disconnect();
    activateListener.disconnect();
    deactivateListener.disconnect();
    // The launch texture is destroyed through the renderer's device, so this has to come before
    // `sceneRenderer` is reset.
    removeNativeLaunchPicture();
    // A post from `initialize` still queued finds the app gone.
    alive.expire();
    releaseClassWideState();
    assetManager.reset();
    // The renderer lets go of the root first; textures outliving it free nothing on the device.
    sceneRenderer.reset();
    rootObject.reset();
}

void Snowtrot::releaseClassWideState()
{
    // The shared screens, buttons and heads hold textures of this renderer, and the asset manager
    // has its loader on the renderer's scheduler: all go before the renderer does.
    CommonObjects::release();
    MastersHandler::releaseAll();
    VOHelper::make.reset();
    FacebookHelper::clearCallBacks();
    Root::setAssets(nullptr);
}

void Snowtrot::onResize()
{
    // Disconnecting first makes the set-up a one-time affair: a second run would replace the
    // renderer and the asset manager under a running scene.
    resizeListener.disconnect();
    const bool iOS = AppConstants::isIOS(runtime.manufacturer());
    const double width = iOS ? runtime.fullScreenWidth() : runtime.stageWidth();
    const double height = iOS ? runtime.fullScreenHeight() : runtime.stageHeight();
    // The longer side is taken as the width, so a device held upright still gets a landscape
    // layout: 640 x 1136 becomes 1136 x 640.
    initialize(std::max(width, height), std::min(width, height));
}

void Snowtrot::initialize(double width, double height)
{
    const auto& services = platform::services();
    assert(services.renderDevice && "platform::setServices needs a render device before the first resize");

    AppConstants::utmSourceTag = AppConstants::sourceTagFor(runtime.manufacturer());

    sceneRenderer = std::make_unique<scene::Renderer>(
        *services.renderDevice, services.audio, services.fonts, width, height);
    sceneRenderer->setViewport({ 0, 0, width, height });

    AppConstants::computeMetrics(width, height);
    AppConstants::casting.fill(-1);
    AppConstants::scaleAssetsRatio = AppConstants::chooseAssetScale(width, runtime.osDescription());

    const int scale = AppConstants::scaleAssetsRatio;
    assetManager = std::make_shared<scene::AssetManager>(scale);
    // The launch picture is the first picture the workers decode, before the packaged ones; the
    // root waits for it without holding up a frame.
    launchDecode = assetManager->decodeFirst(
        [scale] { return platform::Result<platform::Bitmap>(BuiltinArt::launchPicture(scale)); });
    const std::string install = runtime.installDirectory();
    const std::vector<std::string> folders { "audio", "json", "fonts/{0}x", "textures/{0}x" };
    std::vector<std::string> paths;
    bool installed = true;
    for (std::string path : folders) {
        if (auto at = path.find("{0}"); at != std::string::npos) path.replace(at, 3, std::to_string(scale));
        path.insert(0, install + "/");
        installed = installed && platform::files::isDirectory(path);
        paths.push_back(path);
    }
    if (installed) {
        for (const auto& path : paths)
            assetManager->enqueue(path);
    } else {
        // One line says it all; the screens then draw placeholders without a line each.
        platform::logError("the app's packaged assets are missing from \"" + install
            + "\"; it runs with placeholders until it is installed again");
        assetManager->setReportsUnknownAssets(false);
    }

    launchRect = AppConstants::launchPictureRect(width, height, AppConstants::scaleToScreen);

    rootListener
        = sceneRenderer->rootCreated.connectScoped([this](scene::DisplayObject&) { onRootCreated(); });
    activateListener = runtime.activated.connectScoped([this] { onActivate(); });
    deactivateListener = runtime.deactivated.connectScoped([this] { onDeactivate(); });

    // The GPU scene's root comes once the graphics context is ready: on the UI thread, after this returns.
    createRootWhenReady();
}

bool Snowtrot::takeLaunchPicture()
{
    if (launchDecode.valid()) {
        const bool waits = platform::frameClock() == platform::FrameClock::Virtual;
        if (!waits && launchDecode.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        auto decoded = launchDecode.get();
        if (decoded.picture) launchPicture = std::move(decoded.picture).value();
    }
    return true;
}

void Snowtrot::createRootWhenReady()
{
    const auto stillHere = alive.watch();
    platform::postToUiThread([this, stillHere] {
        if (stillHere.expired() || !sceneRenderer) return;
        // Asked again on the next frame until the launch picture is decoded.
        if (!takeLaunchPicture()) {
            createRootWhenReady();
            return;
        }
        sceneRenderer->setRoot(std::make_shared<Root>());
    });
}

void Snowtrot::onRootCreated()
{
    rootListener.disconnect();
    rootObject = std::dynamic_pointer_cast<Root>(sceneRenderer->root()->sharedFromThis());
    assert(rootObject && "the renderer's root must be the navigation controller");

    // The texture for `Root` is made while the bitmap still has its pixels;
    // `removeNativeLaunchPicture` disposes of them at the end. `launchRect` was filled by
    // `initialize`, which also connected this listener.
    auto texture = scene::Texture::fromBitmap(launchPicture, AppConstants::scaleAssetsRatio);
    rootObject->start(std::move(texture), *launchRect, assetManager);
    sceneRenderer->start();
    handedOver = true;
    FacebookHelper::initialize();
    removeNativeLaunchPicture();
}

void Snowtrot::onActivate()
{
    // Before the hand-over, starting the renderer is left to `onRootCreated`; afterwards this
    // undoes the stop made in `onDeactivate`.
    if (handedOver) sceneRenderer->start();
    runtime.setStageQuality(STAGE_QUALITY);
    RatePromptHelper::wakeUp();
}

void Snowtrot::onDeactivate()
{
    runtime.setFullScreen(false);
    if (VideoSteamer::isInitialized()) {
        VideoSteamer::seek(0);
        VideoSteamer::pause();
    }
    if (sceneRenderer) sceneRenderer->stop();
}

void Snowtrot::advanceFrame(double seconds, const platform::PointerEvents& pointers, bool present)
{
    // The video's clock runs on the frame's time, before the frame's work reads its picture.
    if (auto* video = platform::services().video) video->advance(seconds);
    if (!sceneRenderer) return;
    if (!present) {
        sceneRenderer->processPointers(pointers, seconds);
        sceneRenderer->advanceTime(seconds);
        return;
    }
    if (!handedOver) drawNativeLaunchPicture();
    sceneRenderer->nextFrame(seconds, pointers);
}

void Snowtrot::drawNativeLaunchPicture()
{
    if (!takeLaunchPicture() || launchPicture.isEmpty() || !launchRect) return;
    auto& device = sceneRenderer->device();
    if (nativeLaunchTexture == platform::NO_TEXTURE)
        nativeLaunchTexture = device.createTexture(launchPicture, true);
    const auto& r = *launchRect;
    const float left = float(r.x), top = float(r.y), right = float(r.right()), bottom = float(r.bottom());
    const platform::Vertex corners[4] {
        { left, top, 1, 1, 1, 1, 0, 0 },
        { right, top, 1, 1, 1, 1, 1, 0 },
        { left, bottom, 1, 1, 1, 1, 0, 1 },
        { right, bottom, 1, 1, 1, 1, 1, 1 },
    };
    const int indices[6] { 0, 1, 2, 1, 3, 2 };
    device.beginFrame(0x000000);
    device.setClipRect(std::nullopt);
    device.drawTriangles(nativeLaunchTexture, corners, 4, indices, 6);
    device.present();
}

void Snowtrot::removeNativeLaunchPicture()
{
    // Runs at the hand-over and again from the destructor; putting the id back to `NO_TEXTURE`
    // keeps the texture from being destroyed twice.
    if (nativeLaunchTexture != platform::NO_TEXTURE && sceneRenderer)
        sceneRenderer->device().destroyTexture(nativeLaunchTexture);
    nativeLaunchTexture = platform::NO_TEXTURE;
    launchPicture.dispose();
}

}
