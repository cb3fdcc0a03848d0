#pragma once

#include <future>
#include <memory>
#include <optional>
#include <platform/Bitmap.h>
#include <platform/Geometry.h>
#include <platform/Input.h>
#include <platform/PictureDecoder.h>
#include <platform/RenderDevice.h>
#include <platform/Signal.h>
#include <string>

namespace platform {
class OrientationNotice;
class Runtime;
}

namespace scene {
class AssetManager;
class Renderer;
}

namespace snowtrot {

class Root;

/// The first object of the app: it prepares the stage, measures the screen on the first resize,
/// computes the design metrics, picks the asset scale, queues the packaged assets, shows the launch
/// picture while the GPU scene starts, creates the renderer with `Root` and hands over to it, and
/// answers the app's activate and deactivate notices for the life of the process.
class Snowtrot {
public:
    static constexpr const char* STAGE_QUALITY = "best";

    /// Stage set-up: reads the runtime and the services from the bundle set at start-up.
    Snowtrot();
    ~Snowtrot();
    Snowtrot(const Snowtrot&) = delete;
    Snowtrot& operator=(const Snowtrot&) = delete;

    /// One frame of the app: touches, tweens and drawing once the renderer runs; before the
    /// hand-over the platform's own layer shows the launch picture. Without `present` the frame
    /// runs its touches, time and per-frame work but draws nothing: a headless run draws only the
    /// pictures it keeps.
    void advanceFrame(double seconds, const platform::PointerEvents& pointers = {}, bool present = true);

    scene::Renderer* renderer() const { return sceneRenderer.get(); }
    Root* root() const { return rootObject.get(); }
    const std::shared_ptr<scene::AssetManager>& assets() const { return assetManager; }
    /// The launch picture's rectangle in pixels, once measured.
    const std::optional<platform::Rectangle>& launchPictureRect() const { return launchRect; }
    bool isShowingNativeLaunchPicture() const
    {
        return nativeLaunchTexture != platform::NO_TEXTURE || !launchPicture.isEmpty()
            || launchDecode.valid();
    }

private:
    void onResize();
    void initialize(double width, double height);
    void onRootCreated();
    void onActivate();
    void onDeactivate();
    void drawNativeLaunchPicture();
    /// Moves the decoded launch picture in; false while it is still decoding.
    bool takeLaunchPicture();
    void createRootWhenReady();
    void removeNativeLaunchPicture();
    /// The app's class-wide state, released in one place while the renderer it was built on exists.
    static void releaseClassWideState();

    platform::Runtime& runtime;
    std::unique_ptr<scene::Renderer> sceneRenderer;
    std::shared_ptr<Root> rootObject;
    std::shared_ptr<scene::AssetManager> assetManager;
    platform::Bitmap launchPicture;
    std::future<platform::DecodedFile> launchDecode;
    std::optional<platform::Rectangle> launchRect;
    platform::TextureId nativeLaunchTexture = platform::NO_TEXTURE;
    platform::ScopedConnection resizeListener;
    platform::ScopedConnection orientationListener;
    platform::ScopedConnection activateListener;
    platform::ScopedConnection deactivateListener;
    platform::ScopedConnection rootListener;
    bool handedOver = false;
    platform::LifeToken alive;
};

}
