#pragma once

#include <map>
#include <memory>
#include <platform/DeviceProfile.h>
#include <platform/RenderDevice.h>
#include <platform/Result.h>
#include <platform/Runtime.h>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace platform {

struct DesktopRuntimeOptions {
    /// Read-only packaged assets. Empty: "install" beside the executable.
    std::string installDirectory;
    /// Empty: SDL's per-user preference folder.
    std::string storageDirectory;
    /// Creates the window hidden (tests, headless runs).
    bool hidden = false;
    /// The usable desktop area a large profile is shrunk to fit; 0 asks the display.
    int maxWindowWidth = 0;
    int maxWindowHeight = 0;
};

/// The app runtime on SDL2: one window sized like the device profile's screen (shrunk to fit the
/// desktop when the screen is larger), mouse and touch input, window focus as activation, Escape
/// as the back key. The stage always has the profile's size: a resized window keeps the profile's
/// aspect, and in full screen (F11) the stage is shown as large as fits, with black bars around.
/// Ctrl+Q quits.
class DesktopRuntime : public Runtime {
public:
    static Result<std::unique_ptr<DesktopRuntime>> create(
        const DeviceProfile& profile, DesktopRuntimeOptions options);
    ~DesktopRuntime() override;
    DesktopRuntime(const DesktopRuntime&) = delete;
    DesktopRuntime& operator=(const DesktopRuntime&) = delete;

    const DeviceProfile& profile() const { return deviceProfile; }
    /// The window the render device draws on; owned by the runtime.
    SDL_Window* window() const { return sdlWindow; }
    /// While blocked, pointers and keys reach only `sdlEvent` listeners (a chooser drawn over the
    /// app), not the app.
    void setInputBlocked(bool blocked) { inputBlocked = blocked; }
    bool isInputBlocked() const { return inputBlocked; }
    /// The render device on the window. For a scaled profile the device still works at the
    /// device's full size and the window shows it shrunk. None (and a log line) when SDL refuses.
    std::unique_ptr<RenderDevice> createRenderDevice(bool vsync = true);
    /// The window's size on the desktop, which is smaller than the stage for scaled profiles.
    int windowWidth() const;
    int windowHeight() const;
    bool isScaled() const { return scaled; }
    bool isFullScreen() const;
    /// F11: full screen on the window's display, or back to the window.
    void toggleFullScreen();
    /// A mouse position of a window event in stage pixels.
    double toStageX(double x) const { return x * pointerScaleX(); }
    double toStageY(double y) const { return y * pointerScaleY(); }

    int stageWidth() const override { return stagePixelWidth; }
    int stageHeight() const override { return stagePixelHeight; }
    int fullScreenWidth() const override { return deviceProfile.width; }
    int fullScreenHeight() const override { return deviceProfile.height; }
    std::string manufacturer() const override { return deviceProfile.manufacturer; }
    std::string osDescription() const override { return deviceProfile.osDescription; }
    bool isDebuggerAttached() const override;
    std::string appVersion() const override { return "1.0.0"; }
    std::string installDirectory() const override { return installFolder; }
    std::string storageDirectory() const override { return storageFolder; }
    void openUrl(const std::string& address) override;
    void setKeepAwake(bool keepAwake) override;
    bool pumpEvents(PointerEvents& pointers) override;

    /// Every SDL event the runtime polls, before it handles it, for the desktop services that need
    /// raw events (text entry, dropped files).
    Signal<const SDL_Event&> sdlEvent;

private:
    DesktopRuntime() = default;
    void handleEvent(const SDL_Event& event, PointerEvents& pointers);
    void setActive(bool active);
    /// After the user resized the window: the nearest size of the profile's aspect.
    void keepAspect(int width, int height);
    /// Window coordinates to stage pixels.
    double pointerScaleX() const;
    double pointerScaleY() const;
    int touchIdFor(long long fingerId);

    DeviceProfile deviceProfile;
    SDL_Window* sdlWindow = nullptr;
    bool scaled = false;
    int stagePixelWidth = 0;
    int stagePixelHeight = 0;
    std::string installFolder;
    std::string storageFolder;
    bool isActive = true;
    bool quit = false;
    bool inputBlocked = false;
    bool sentFirstResize = false;
    bool mouseDown = false;
    int lastWidth = 0; // the window's size at the last resize it was given
    int lastHeight = 0;
    int refusedWidth = 0; // a size that was corrected once; the desktop insisted on it
    int refusedHeight = 0;
    int windowedWidth = 0; // the window's size before full screen
    int windowedHeight = 0;
    int settlingResizes = 0; // resizes still to come from the last full-screen change
    std::map<long long, int> touchIds; // SDL finger id -> pointer id (1 and up)
};

/// Whether a tracer (debugger) is attached to this process, from /proc/self/status.
bool isTracerAttached();

}
