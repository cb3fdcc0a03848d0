#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <platform/Bitmap.h>
#include <platform/Geometry.h>
#include <platform/OffscreenRenderDevice.h>
#include <platform/Services.h>
#include <platform/desktop/TtfFonts.h>
#include <platform/scripted/ScriptedAudio.h>
#include <platform/scripted/ScriptedRuntime.h>
#include <platform/scripted/ScriptedServices.h>
#include <scene/DisplayObject.h>
#include <string>
#include <vector>

namespace scene {
class Renderer;
}

namespace platform {
class DesktopRuntime;
}

namespace driver {

using platform::Point;

/// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string string() const { return folderPath; }

private:
    std::string folderPath;
};

/// The device a driver pretends to be.
struct DriverConfig {
    int screenWidth = 1136;
    int screenHeight = 640;
    /// 0 follows the screen.
    int fullScreenWidth = 0;
    int fullScreenHeight = 0;
    std::string manufacturer = "iOS Apple";
    std::string osDescription = "iPhone OS 8.1 iPhone5,2";
    bool debuggerAttached = false;
    /// Empty: the built assets when they exist, else an empty temporary folder.
    std::string installDirectory;
    /// The app's private storage. Empty: a fresh temporary folder, removed with the driver; a
    /// folder given here outlives it, so that a second driver starts the app again on it.
    std::string storageDirectory;
    /// Draw the scene in every frame in which it changed, as the device does. Off (the default),
    /// frames still run touches, tweens and per-frame work and only screenshots draw: a GL frame
    /// on a CPU rasteriser takes milliseconds at phone sizes, which long runs cannot afford.
    bool renderEveryFrame = false;
    /// What draws the offscreen picture: SDL's GL renderer as the app has it, or only the software
    /// renderer it falls back to.
    platform::OffscreenRenderer renderer = platform::OffscreenRenderer::Gpu;
    /// Draw in a window on the display instead (SNOWTROT_HARNESS_WINDOW=1 in the environment turns
    /// it on), to hold headless pictures against a window's, e.g. under a virtual X server.
    bool window = false;

    /// The screen and strings of a desktop device profile ("iphone5-ios7", "ipad1", ...).
    static DriverConfig forDevice(const std::string& profileName);
};

/// Boots a root object (or the whole app) on the scripted device and drives it on a virtual clock.
///
/// A frame (`step`, through `platform::runFrame`) is: the runtime's events and the queued pointer samples,
/// then the renderer's frame (touches, the global scheduler, "enterFrame", and drawing when
/// `renderEveryFrame`), then the HTTP answers and the UI queue, then the per-frame hooks. Gestures are given
/// in design units, the root object's own coordinates, and turned into device pixels through the root's
/// transform and the viewport.
class AppDriver {
public:
    using RootFactory = std::function<std::shared_ptr<scene::DisplayObject>()>;
    using Hook = std::function<void(AppDriver&)>;
    using FrameHook = std::function<void(double seconds)>;
    static constexpr double FRAME = 1.0 / 60;

    explicit AppDriver(DriverConfig config = {});
    ~AppDriver();
    AppDriver(const AppDriver&) = delete;
    AppDriver& operator=(const AppDriver&) = delete;

    // Booting.
    /// Run by `boot` and `start` before the root exists (app-wide set-up, settings, fixtures).
    void addStartupHook(Hook hook) { startupHooks.push_back(std::move(hook)); }
    /// Makes a renderer on the scripted device (stage and viewport the screen size), runs the
    /// start-up hooks, puts the factory's object on the stage and starts the renderer. No frame runs.
    scene::DisplayObject& boot(const RootFactory& factory);
    /// Boots an app-level start-up that makes its own renderer on `services().renderDevice` (or
    /// calls `createRenderer`); whatever it returns is kept alive until the driver goes.
    void start(const std::function<std::shared_ptr<void>(AppDriver&)>& startUp);
    /// A renderer owned by the driver; asserts that it has none yet.
    scene::Renderer& createRenderer();
    /// The current renderer, whoever made it; asserts that there is one.
    scene::Renderer& renderer() const;
    bool hasRenderer() const;
    /// The renderer's root object, or none.
    scene::DisplayObject* root() const;

    // The virtual clock.
    void step(double seconds = FRAME);
    void stepFrames(int frames, double seconds = FRAME);
    /// Whole frames of `FRAME` (and one shorter frame for what is left) until `seconds` have passed.
    void advance(double seconds);
    /// Steps frames until the condition holds; false when `maxSeconds` of virtual time ran out first.
    bool stepUntil(const std::function<bool()>& condition, double maxSeconds = 10, double seconds = FRAME);
    /// For answers from real sockets: runs frames of `frameSeconds` (by default zero-length: time
    /// stands still) until the condition holds or `wallSeconds` of real time have passed.
    bool waitFor(const std::function<bool()>& condition, double wallSeconds = 10, double frameSeconds = 0);
    /// Virtual seconds stepped so far.
    double time() const { return elapsed; }
    int frameCount() const { return framesRun; }
    /// Runs after every frame until removed.
    int addFrameHook(FrameHook hook);
    void removeFrameHook(int id);
    void setRenderEveryFrame(bool render) { driverConfig.renderEveryFrame = render; }
    /// The real time each frame's work took on the UI thread (`step`'s frame, not its hooks), for
    /// benchmarks: every frame's, the longest and which it was, and how many went over a 60 Hz
    /// frame or half of one.
    struct FrameTimes {
        int frames = 0;
        double longestMs = 0;
        int overFrame = 0;
        int overHalfFrame = 0;
        /// Counted from the last reset; -1 before any frame.
        int longestFrame = -1;
        std::vector<double> frameMs;
    };
    const FrameTimes& frameTimes() const { return frameTimings; }
    void resetFrameTimes() { frameTimings = {}; }
    /// True once the app was asked to quit (the back key's default action).
    bool quitRequested() const { return quit; }

    // Gestures, in design units (the root object's coordinates).
    /// Device pixels of a point in the root's coordinates.
    Point toDevice(Point design) const;
    /// Device pixels of a point in the stage's coordinates.
    Point stageToDevice(Point stagePoint) const;
    /// Press, one frame, release, one frame.
    void tap(Point design);
    void tap(double x, double y) { tap(Point { x, y }); }
    /// Taps the centre of the object's bounds; false when it has no size.
    bool tap(const scene::DisplayObject& object);
    /// Taps the first object of that name; false when there is none.
    bool tap(const std::string& name);
    void press(Point design, int id = 0);
    void move(Point design, int id = 0);
    void release(Point design, int id = 0);
    /// The mouse moving with no button held.
    void hover(Point design);
    /// Press at `from`, `steps` frames of moves to `to`, release there.
    void drag(Point from, Point to, int steps = 10);
    /// Two fingers about `centre`, `distance` apart at `angle` radians (clockwise), moving in
    /// `steps` frames to `endDistance` and `endAngle`, then lifted.
    void twoFingerGesture(
        Point centre, double distance, double endDistance, double angle, double endAngle, int steps = 10);
    void pinch(Point centre, double startDistance, double endDistance, int steps = 10)
    {
        twoFingerGesture(centre, startDistance, endDistance, 0, 0, steps);
    }
    void twist(Point centre, double distance, double startAngle, double endAngle, int steps = 10)
    {
        twoFingerGesture(centre, distance, distance, startAngle, endAngle, steps);
    }
    /// The back key; true when the app prevented its default (quitting).
    bool pressBack();

    // Finding display objects on the stage (depth first, bottom to top).
    scene::DisplayObject* find(const std::string& name) const;
    scene::DisplayObject* find(const std::function<bool(const scene::DisplayObject&)>& predicate) const;
    std::vector<scene::DisplayObject*> findAll(
        const std::function<bool(const scene::DisplayObject&)>& predicate) const;
    template <typename T> T* findAs(const std::string& name) const { return dynamic_cast<T*>(find(name)); }
    /// On the stage, and it and every parent visible with some alpha.
    static bool isShown(const scene::DisplayObject& object);
    /// The object's bounds in the root's coordinates.
    platform::Rectangle designBounds(const scene::DisplayObject& object) const;

    // Pictures.
    /// The stage drawn now, at device pixels, with the native text fields on top.
    platform::Bitmap screenshot();
    /// Writes `screenshot()` as a PNG; false (with the reason in the log) when it cannot.
    bool saveScreenshot(const std::string& path);
    /// The colour of one device pixel of a fresh screenshot.
    uint32_t pixelAt(Point design);

    // The device and what it recorded.
    platform::ScriptedRuntime& runtime() { return *scriptedRuntime; }
    platform::ScriptedAudio& audio() { return scriptedAudio; }
    platform::TtfFonts& fonts() { return fontSet; }
    platform::ScriptedServices& scripted() { return *scriptedServices; }
    platform::RenderDevice& renderDevice() { return *ownedDevice; }
    /// The bundle set with platform::setServices.
    const platform::Services& services() const { return serviceBundle; }
    /// Puts another HTTP client (a real one, for a local service) in the bundle; the driver pumps
    /// it each frame. Not owned; null goes back to the scripted client.
    void useHttpClient(platform::HttpClient* client);
    /// A real face finder in place of the scripted one (null: the scripted one again).
    void useFaceFinder(platform::FaceFinder* finder);
    /// Another image loader (a decoding one on workers, as on a device) in place of the scripted
    /// one. Not owned; null goes back to the scripted loader.
    void useImageLoader(platform::ImageLoader* loader);
    /// Another video service (one that never waits for its worker, as on a device) in place of the
    /// lockstep one, before the app opens its video. Not owned; null goes back to the lockstep one.
    void useVideo(platform::Video* video);

    const std::vector<std::string>& soundsPlayed() const { return scriptedAudio.played(); }
    const std::vector<std::string>& urlsOpened() const { return scriptedRuntime->openedUrls(); }
    const std::vector<platform::AnalyticsHit>& analyticsHits() const
    {
        return scriptedServices->analytics.hits();
    }
    std::vector<std::string> analyticsViews() const { return scriptedServices->analytics.views(); }
    const std::vector<platform::ScriptedHttpClient::Recorded>& httpRequests() const
    {
        return scriptedServices->http.requests();
    }
    const std::vector<std::string>& webViewLoads() const { return scriptedServices->webView.loads(); }

    const std::string& installDirectory() const { return installFolder; }
    const std::string& storageDirectory() const { return storageFolder; }
    const DriverConfig& config() const { return driverConfig; }

private:
    void queue(platform::PointerEvent::Kind kind, Point design, int id);
    void runStartupHooks();

    DriverConfig driverConfig;
    ScratchFolder storage { "snowtrot-storage" };
    std::string storageFolder;
    std::optional<ScratchFolder> emptyInstall;
    std::string installFolder;
    std::unique_ptr<platform::ScriptedRuntime> scriptedRuntime;
    std::unique_ptr<platform::DesktopRuntime> desktopWindow; // only its window, when drawing in one
    std::unique_ptr<platform::RenderDevice> ownedDevice;
    platform::ScriptedAudio scriptedAudio;
    platform::TtfFonts fontSet;
    std::unique_ptr<platform::ScriptedServices> scriptedServices;
    platform::HttpClient* http = nullptr; // the client pumped each frame
    platform::Services serviceBundle;
    std::vector<Hook> startupHooks;
    std::vector<std::pair<int, FrameHook>> frameHooks;
    int nextFrameHook = 1;
    // Declared last so they go first: the scene frees its textures on the device.
    std::shared_ptr<void> app;
    std::unique_ptr<scene::Renderer> sceneRenderer;
    double elapsed = 0;
    int framesRun = 0;
    FrameTimes frameTimings;
    bool quit = false;
};

}
