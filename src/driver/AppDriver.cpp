/*
 * Runs an app or a bare root object on scripted services, frame by frame, with input, time and
 * answers under the caller's control. The constructor builds the runtime, the render device and
 * the service bundle and installs the bundle globally; `boot` or `start` then brings up the scene.
 * Gesture methods only queue pointer samples, and `step` delivers them, so nothing reacts until a
 * frame runs. Scene lookups and pictures go through the current renderer, which the app may have
 * made itself. The `use...` methods replace one service and install the bundle again.
 */
#include "AppDriver.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <platform/Codecs.h>
#include <platform/DeviceProfile.h>
#include <platform/Frame.h>
#include <platform/Log.h>
#include <platform/OffscreenRenderDevice.h>
#include <platform/UiQueue.h>
#include <platform/Video.h>
#include <platform/desktop/DesktopRuntime.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Renderer.h>
#include <thread>
#include <unistd.h>

#ifndef SNOWTROT_DEFAULT_INSTALL_DIR
#define SNOWTROT_DEFAULT_INSTALL_DIR ""
#endif

namespace driver {

namespace {

    // Visits a parent before its children. The visitor's answer only decides whether to go below
    // that object; it cannot end the walk, so siblings are still visited after a false.
    void walk(scene::DisplayObject& object, const std::function<bool(scene::DisplayObject&)>& visit)
    {
        if (!visit(object)) return;
        if (auto* container = dynamic_cast<scene::DisplayObjectContainer*>(&object)) {
            // A snapshot: a visitor may change the tree.
            auto children = container->children();
            for (auto& child : children)
                walk(*child, visit);
        }
    }

}

ScratchFolder::ScratchFolder(const std::string& prefix)
{
    // `mkdtemp` overwrites the six X characters in place, so it needs this writable string. When
    // it fails, `folderPath` stays empty.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (char* made = ::mkdtemp(pattern.data())) folderPath = made;
}

ScratchFolder::~ScratchFolder()
{
    // The error-code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!folderPath.empty()) std::filesystem::remove_all(folderPath, ignored);
}

DriverConfig DriverConfig::forDevice(const std::string& profileName)
{
    const platform::DeviceProfile* profile = platform::findDeviceProfile(profileName);
    // Only the screen size and the two device strings come from the profile; the other settings
    // keep their defaults. With asserts compiled out, an unknown name gives the default device.
    assert(profile && "DriverConfig::forDevice needs a name from platform::deviceProfiles()");
    DriverConfig config;
    if (!profile) return config;
    config.screenWidth = profile->width;
    config.screenHeight = profile->height;
    config.manufacturer = profile->manufacturer;
    config.osDescription = profile->osDescription;
    return config;
}

AppDriver::AppDriver(DriverConfig config)
    : driverConfig(std::move(config))
    , scriptedServices(std::make_unique<platform::ScriptedServices>(&fontSet))
{
    // The install folder is picked in order: the configured one, the built assets if that folder
    // exists, then an empty scratch folder. The error code makes the existence test answer false
    // instead of throwing.
    std::error_code error;
    if (!driverConfig.installDirectory.empty()) {
        installFolder = driverConfig.installDirectory;
    } else if (std::string built = SNOWTROT_DEFAULT_INSTALL_DIR;
               !built.empty() && std::filesystem::is_directory(built, error)) {
        installFolder = built;
    } else {
        // Made only in this case, and held by the driver so that the folder lasts as long as the
        // app may read from it.
        emptyInstall.emplace("snowtrot-install");
        installFolder = emptyInstall->string();
    }

    platform::setFrameClock(platform::FrameClock::Virtual);
    platform::ScriptedRuntime::Config device;
    device.stageWidth = driverConfig.screenWidth;
    device.stageHeight = driverConfig.screenHeight;
    device.fullScreenWidth = driverConfig.fullScreenWidth;
    device.fullScreenHeight = driverConfig.fullScreenHeight;
    device.manufacturer = driverConfig.manufacturer;
    device.osDescription = driverConfig.osDescription;
    device.debuggerAttached = driverConfig.debuggerAttached;
    device.installDirectory = installFolder;
    storageFolder = driverConfig.storageDirectory.empty() ? storage.string() : driverConfig.storageDirectory;
    device.storageDirectory = storageFolder;
    scriptedRuntime = std::make_unique<platform::ScriptedRuntime>(device);

    // Only the exact value "1" turns the window on from the environment.
    const char* windowAsked = std::getenv("SNOWTROT_HARNESS_WINDOW");
    if (driverConfig.window || (windowAsked && std::string(windowAsked) == "1")) {
        platform::DeviceProfile profile { "harness", driverConfig.screenWidth, driverConfig.screenHeight,
            driverConfig.manufacturer, driverConfig.osDescription, "" };
        platform::DesktopRuntimeOptions options;
        options.maxWindowWidth = driverConfig.screenWidth;
        options.maxWindowHeight = driverConfig.screenHeight;
        if (auto window = platform::DesktopRuntime::create(profile, options)) {
            desktopWindow = std::move(window).value();
            ownedDevice = desktopWindow->createRenderDevice(false);
        } else {
            platform::logError("harness: no window (" + window.error() + "), drawing offscreen");
        }
    }
    // Reached both when no window was wanted and when opening one failed, so a machine without a
    // display still gets a device.
    if (!ownedDevice)
        ownedDevice = platform::createOffscreenRenderDevice(
            driverConfig.screenWidth, driverConfig.screenHeight, driverConfig.renderer);
    assert(ownedDevice && "the harness needs a render device from SDL");

    // The bundle is given pointers to the runtime, the render device, the audio and the fonts, so
    // all of them must exist by now, and the driver must keep them while the services are in use.
    http = &scriptedServices->http;
    serviceBundle
        = scriptedServices->bundle(scriptedRuntime.get(), ownedDevice.get(), &scriptedAudio, &fontSet);
    platform::setServices(serviceBundle);
}

AppDriver::~AppDriver()
{
    // Work posted for this harness runs while what it was meant for still exists, not against the
    // next harness.
    platform::drainUiQueue();
    sceneRenderer.reset();
    app.reset();
}

scene::Renderer& AppDriver::createRenderer()
{
    assert(!sceneRenderer && "the harness already made a renderer");
    sceneRenderer = std::make_unique<scene::Renderer>(
        *ownedDevice, &scriptedAudio, &fontSet, driverConfig.screenWidth, driverConfig.screenHeight);
    // The viewport covers the whole screen at the same size as the renderer, so stage units and
    // device pixels agree until one of them is changed.
    sceneRenderer->setViewport({ 0, 0, double(driverConfig.screenWidth), double(driverConfig.screenHeight) });
    return *sceneRenderer;
}

scene::Renderer& AppDriver::renderer() const
{
    // Asks for the current renderer, not `sceneRenderer`, because a start-up passed to `start` may
    // have made its own.
    scene::Renderer* current = scene::Renderer::current();
    assert(current && "boot or start the harness before using the renderer");
    return *current;
}

bool AppDriver::hasRenderer() const { return scene::Renderer::current() != nullptr; }

scene::DisplayObject* AppDriver::root() const
{
    scene::Renderer* current = scene::Renderer::current();
    return current ? current->root() : nullptr;
}

void AppDriver::runStartupHooks()
{
    // Iterates over a copy because a hook receives the driver and may add another, which could
    // reallocate the vector. A hook added here waits for the next `boot` or `start`.
    auto hooks = startupHooks;
    for (auto& hook : hooks)
        hook(*this);
}

scene::DisplayObject& AppDriver::boot(const RootFactory& factory)
{
    // A renderer made earlier through `createRenderer` is reused. It exists before the hooks run,
    // so they can already call `renderer()`.
    scene::Renderer& renderer = sceneRenderer ? *sceneRenderer : createRenderer();
    runStartupHooks();
    auto root = factory();
    assert(root && "the root factory must make an object");
    renderer.setRoot(root);
    renderer.start();
    return *root;
}

void AppDriver::start(const std::function<std::shared_ptr<void>(AppDriver&)>& startUp)
{
    // Unlike in `boot`, no renderer is made before these hooks, so they cannot count on one.
    runStartupHooks();
    app = startUp(*this);
}

void AppDriver::step(double seconds)
{
    const auto began = std::chrono::steady_clock::now();
    const bool goOn = platform::runFrame(*scriptedRuntime, http, seconds,
        [this](double frameSeconds, const platform::PointerEvents& pointers) {
            // The video's clock runs on the frame's time, before the frame's work reads its picture.
            if (serviceBundle.video) serviceBundle.video->advance(frameSeconds);
            // Frames may run before there is a renderer; the video clock still moves, but the
            // pointers of such a frame reach nobody.
            scene::Renderer* current = scene::Renderer::current();
            if (!current) return;
            if (driverConfig.renderEveryFrame) {
                current->nextFrame(frameSeconds, pointers);
            } else {
                current->processPointers(pointers, frameSeconds);
                current->advanceTime(frameSeconds);
            }
        });
    const double took
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    // The test for -1 records the first frame even if it measured zero. The index is taken before
    // the count goes up, so the first frame is 0.
    if (took > frameTimings.longestMs || frameTimings.longestFrame < 0) {
        frameTimings.longestMs = took;
        frameTimings.longestFrame = frameTimings.frames;
    }
    ++frameTimings.frames;
    frameTimings.frameMs.push_back(took);
    // The limits are about 16.67 ms and 8.33 ms: a 10 ms frame counts only as over half, a 20 ms
    // frame in both.
    if (took > 1000 * FRAME) ++frameTimings.overFrame;
    if (took > 500 * FRAME) ++frameTimings.overHalfFrame;
    // Once set, `quit` stays set, though later steps still run.
    if (!goOn) quit = true;
    // Hooks may add or remove hooks, so a copy is iterated and each id is looked up again first.
    // If hook 1 removes hook 2, hook 2 is skipped in this very frame; a hook added now first runs
    // in the next one.
    auto hooks = frameHooks;
    for (auto& [id, hook] : hooks) {
        bool stillThere = std::any_of(
            frameHooks.begin(), frameHooks.end(), [id = id](const auto& entry) { return entry.first == id; });
        if (stillThere) hook(seconds);
    }
    // Moved on after the hooks, so a hook reads `time()` and `frameCount()` as they were before
    // this frame.
    elapsed += seconds;
    ++framesRun;
}

void AppDriver::stepFrames(int frames, double seconds)
{
    for (int frame = 0; frame < frames; ++frame)
        step(seconds);
}

void AppDriver::advance(double seconds)
{
    // Whole frames are counted, not summed, so long runs do not drift.
    const double frames = seconds / FRAME;
    // The small tolerance keeps a quotient such as 5.9999999999 from losing a frame. For 0.04 s
    // the quotient is 2.4: two whole frames run, then one of about 0.0067 s.
    const int whole = int(std::floor(frames + 1e-9));
    stepFrames(whole);
    const double rest = seconds - whole * FRAME;
    if (rest > 1e-9) step(rest);
}

bool AppDriver::stepUntil(const std::function<bool()>& condition, double maxSeconds, double seconds)
{
    // The condition is tested before the first frame and again after the last, so a limit of 0
    // tests it once and runs nothing. `seconds` must be positive, or the waited time never grows.
    for (double waited = 0; !condition(); waited += seconds) {
        if (waited >= maxSeconds - 1e-9) return false;
        step(seconds);
    }
    return true;
}

bool AppDriver::waitFor(const std::function<bool()>& condition, double wallSeconds, double frameSeconds)
{
    // The limit is looked at only between frames, so one long frame can overrun it. Even
    // zero-length frames run the frame hooks and raise `frameCount()`.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        step(frameSeconds);
        // Real sockets answer in real time; the virtual clock does not move meanwhile.
        if (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int AppDriver::addFrameHook(FrameHook hook)
{
    // Ids start at 1 and are not reused, so a stale id cannot remove a later hook, and removing an
    // unknown one does nothing.
    int id = nextFrameHook++;
    frameHooks.emplace_back(id, std::move(hook));
    return id;
}

void AppDriver::removeFrameHook(int id)
{
    std::erase_if(frameHooks, [id](const auto& entry) { return entry.first == id; });
}

Point AppDriver::stageToDevice(Point stagePoint) const
{
    scene::Renderer& current = renderer();
    const platform::Rectangle viewport = current.viewport();
    const double stageWidth = current.stage().stageWidth(), stageHeight = current.stage().stageHeight();
    // With a 1136 by 640 viewport at the origin and a 568 by 320 stage, both scales are 2 and
    // (100, 50) becomes (200, 100). A stage without size gets scale 1 instead of a division by
    // zero.
    const double scaleX = stageWidth > 0 ? viewport.width / stageWidth : 1;
    const double scaleY = stageHeight > 0 ? viewport.height / stageHeight : 1;
    return { viewport.x + stagePoint.x * scaleX, viewport.y + stagePoint.y * scaleY };
}

Point AppDriver::toDevice(Point design) const
{
    // Without a root the point is taken as stage coordinates.
    scene::DisplayObject* base = root();
    return stageToDevice(base ? base->localToGlobal(design) : design);
}

void AppDriver::queue(platform::PointerEvent::Kind kind, Point design, int id)
{
    // Converted when queued, not when delivered: if the root moves before the next `step`, the
    // sample keeps its old pixel. A renderer must exist by then.
    Point device = toDevice(design);
    platform::PointerEvent pointer;
    pointer.kind = kind;
    pointer.id = id;
    pointer.x = device.x;
    pointer.y = device.y;
    scriptedRuntime->queuePointer(pointer);
}

void AppDriver::press(Point design, int id) { queue(platform::PointerEvent::Kind::Down, design, id); }

void AppDriver::move(Point design, int id) { queue(platform::PointerEvent::Kind::Move, design, id); }

void AppDriver::hover(Point design) { queue(platform::PointerEvent::Kind::Hover, design, 0); }

void AppDriver::release(Point design, int id) { queue(platform::PointerEvent::Kind::Up, design, id); }

void AppDriver::tap(Point design)
{
    // The frame between the two lets the app see the finger down before it goes up.
    press(design);
    step();
    release(design);
    step();
}

bool AppDriver::tap(const scene::DisplayObject& object)
{
    platform::Rectangle bounds = designBounds(object);
    if (bounds.isEmpty()) return false;
    tap(Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 });
    return true;
}

bool AppDriver::tap(const std::string& name)
{
    scene::DisplayObject* object = find(name);
    return object && tap(*object);
}

void AppDriver::drag(Point from, Point to, int steps)
{
    // At least one move is made, so the finger arrives at `to` before it lifts. From x = 0 to 100
    // in 4 steps the moves are 25, 50, 75 and 100, and six frames run in all.
    steps = std::max(1, steps);
    press(from);
    step();
    for (int index = 1; index <= steps; ++index) {
        double t = double(index) / steps;
        move({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
        step();
    }
    release(to);
    step();
}

void AppDriver::twoFingerGesture(
    Point centre, double distance, double endDistance, double angle, double endAngle, int steps)
{
    steps = std::max(1, steps);
    // Halved because the fingers sit on opposite sides of the centre. Going from distance 40 to 80
    // at angle 0 about x = 100, they start at 80 and 120, stand at 70 and 130 halfway, and end at
    // 60 and 140.
    auto fingers = [&](double t) {
        double d = (distance + (endDistance - distance) * t) / 2;
        double a = angle + (endAngle - angle) * t;
        Point offset { d * std::cos(a), d * std::sin(a) };
        return std::pair { Point { centre.x - offset.x, centre.y - offset.y },
            Point { centre.x + offset.x, centre.y + offset.y } };
    };
    // Fingers 1 and 2, so that a mouse (touch 0) and its simulated second finger stay out of it.
    auto [first, second] = fingers(0);
    press(first, 1);
    press(second, 2);
    step();
    for (int index = 1; index <= steps; ++index) {
        auto [a, b] = fingers(double(index) / steps);
        move(a, 1);
        move(b, 2);
        step();
    }
    auto [lastA, lastB] = fingers(1);
    release(lastA, 1);
    release(lastB, 2);
    step();
}

bool AppDriver::pressBack()
{
    // Sent to the runtime at once, without waiting for a frame.
    bool prevented = scriptedRuntime->sendKeyDown(platform::KEY_BACK);
    if (scriptedRuntime->quitRequested()) quit = true;
    return prevented;
}

scene::DisplayObject* AppDriver::find(const std::string& name) const
{
    return find([&](const scene::DisplayObject& object) { return object.name() == name; });
}

scene::DisplayObject* AppDriver::find(const std::function<bool(const scene::DisplayObject&)>& predicate) const
{
    scene::DisplayObject* found = nullptr;
    if (!hasRenderer()) return nullptr;
    walk(renderer().stage(), [&](scene::DisplayObject& object) {
        // `walk` cannot be stopped, so after a hit every further object is turned away without
        // calling the predicate or going below it.
        if (found) return false;
        if (predicate(object)) found = &object;
        return !found;
    });
    return found;
}

std::vector<scene::DisplayObject*> AppDriver::findAll(
    const std::function<bool(const scene::DisplayObject&)>& predicate) const
{
    std::vector<scene::DisplayObject*> found;
    if (!hasRenderer()) return found;
    walk(renderer().stage(), [&](scene::DisplayObject& object) {
        if (predicate(object)) found.push_back(&object);
        return true;
    });
    return found;
}

bool AppDriver::isShown(const scene::DisplayObject& object)
{
    if (!object.isOnStage()) return false;
    // Starts at the object itself. Alphas are tested one by one, not multiplied, and neither size
    // nor position on the screen counts.
    for (const scene::DisplayObject* at = &object; at; at = at->parent()) {
        if (!at->visible() || at->alpha() <= 0) return false;
    }
    return true;
}

platform::Rectangle AppDriver::designBounds(const scene::DisplayObject& object) const
{
    return object.getBounds(root());
}

platform::Bitmap AppDriver::screenshot()
{
    platform::Bitmap picture = renderer().drawToBitmap();
    // The native text fields are not part of the scene's drawing, so they are laid over it
    // afterwards.
    scriptedServices->textInput.drawFieldsOver(picture);
    return picture;
}

bool AppDriver::saveScreenshot(const std::string& path)
{
    auto png = platform::encodePng(screenshot());
    if (!png.ok()) {
        platform::logError("screenshot not saved: " + png.error());
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
    // Also catches a file that could not be opened, since writing to such a stream leaves it
    // failed.
    if (!file) {
        platform::logError("screenshot not saved: cannot write " + path);
        return false;
    }
    return true;
}

uint32_t AppDriver::pixelAt(Point design)
{
    Point device = toDevice(design);
    // `floor` keeps a point at -0.5 in column -1, where a plain cast would move it to 0. Each call
    // draws the whole stage, so take one `screenshot()` when reading many pixels.
    return screenshot().getPixel32(int(std::floor(device.x)), int(std::floor(device.y)));
}

void AppDriver::useHttpClient(platform::HttpClient* client)
{
    // Both must change together: `step` pumps `http`, while the app sends through the bundle.
    http = client ? client : &scriptedServices->http;
    serviceBundle.http = http;
    platform::setServices(serviceBundle);
}

void AppDriver::useFaceFinder(platform::FaceFinder* finder)
{
    serviceBundle.faceFinder = finder ? finder : &scriptedServices->faceFinder;
    platform::setServices(serviceBundle);
}

void AppDriver::useVideo(platform::Video* video)
{
    // `step` advances whichever video the bundle holds, so the replacement follows the virtual
    // clock too.
    serviceBundle.video = video ? video : &scriptedServices->video;
    platform::setServices(serviceBundle);
}

void AppDriver::useImageLoader(platform::ImageLoader* loader)
{
    serviceBundle.imageLoader = loader ? loader : &scriptedServices->imageLoader;
    platform::setServices(serviceBundle);
}

}
