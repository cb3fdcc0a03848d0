/*
 * Opens the SDL window that stands in for a device screen and turns SDL events into pointer
 * samples, key notices and activity signals. `create` must succeed first; `createRenderDevice`
 * then maps drawing at the device's size onto the window. Each `pumpEvents` call drains the SDL
 * queue through `handleEvent`, which appends to the caller's pointer list and sets `quit` when the
 * app should end. The stage size stays that of the profile throughout, so window resizes only go
 * to `keepAspect` and pointer positions are scaled to stage pixels.
 */
#include "DesktopRuntime.h"

#include "SdlRenderDevice.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <platform/Log.h>

namespace platform {

namespace {

    bool hasBrowserScheme(const std::string& address)
    {
        std::string lower = address.substr(0, 8);
        std::transform(
            lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
    }

}

// Linux reports the tracing process in this file, with 0 for none. Where the file cannot be opened
// the loop does not run and the answer is false.
bool isTracerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("TracerPid:")) {
            // The label "TracerPid:" is 10 characters long; the extraction skips the white space
            // after it.
            std::istringstream value(line.substr(10));
            long pid = 0;
            value >> pid;
            return pid != 0;
        }
    }
    return false;
}

// Builds the runtime step by step and returns an error at the first step that fails. The
// half-built object is then destroyed, which closes the window if there is one and leaves the SDL
// subsystems.
Result<std::unique_ptr<DesktopRuntime>> DesktopRuntime::create(
    const DeviceProfile& profile, DesktopRuntimeOptions options)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return Error { std::string("cannot start SDL video: ") + SDL_GetError() };
    // From here on the destructor balances the successful `SDL_InitSubSystem`, so the error
    // returns below need no cleanup of their own.
    std::unique_ptr<DesktopRuntime> runtime(new DesktopRuntime);
    runtime->deviceProfile = profile;
    runtime->stagePixelWidth = profile.width;
    runtime->stagePixelHeight = profile.height;
    runtime->installFolder = options.installDirectory;
    if (runtime->installFolder.empty()) {
        // The built assets sit in "install" beside the executable.
        if (char* basePath = SDL_GetBasePath()) {
            runtime->installFolder = std::string(basePath) + "install";
            SDL_free(basePath);
        }
    }

    // A screen larger than the desktop is shown shrunk; the stage keeps the device's size so the
    // app lays out exactly as on the device.
    int maxWidth = options.maxWindowWidth, maxHeight = options.maxWindowHeight;
    // Both limits must be positive to count; if one is missing, both come from the desktop, or
    // from the profile when SDL cannot tell, which means no shrinking.
    if (maxWidth <= 0 || maxHeight <= 0) {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            maxWidth = int(usable.w * 0.95);
            maxHeight = int(usable.h * 0.95);
        } else {
            maxWidth = profile.width;
            maxHeight = profile.height;
        }
    }
    int windowWidth = profile.width, windowHeight = profile.height;
    if (profile.width > maxWidth || profile.height > maxHeight) {
        // The tighter side decides, so the aspect is kept. A 1080 x 2160 profile with limits of
        // 1000 x 1080 gives min(0.93, 0.5) = 0.5 and a window of 540 x 1080.
        double scale = std::min(double(maxWidth) / profile.width, double(maxHeight) / profile.height);
        windowWidth = std::max(1, int(std::lround(profile.width * scale)));
        windowHeight = std::max(1, int(std::lround(profile.height * scale)));
        runtime->scaled = true;
    }

    Uint32 flags = (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) | SDL_WINDOW_RESIZABLE;
    std::string title = "Snowtrot (" + profile.name + ")";
    runtime->sdlWindow = SDL_CreateWindow(
        title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight, flags);
    if (!runtime->sdlWindow) return Error { std::string("cannot create the window: ") + SDL_GetError() };
    SDL_SetWindowMinimumSize(
        runtime->sdlWindow, std::max(1, profile.width / 4), std::max(1, profile.height / 4));
    // The first resize is measured against this size in `keepAspect`.
    runtime->lastWidth = windowWidth;
    runtime->lastHeight = windowHeight;

    if (options.storageDirectory.empty()) {
        char* prefPath = SDL_GetPrefPath("Snowtrot", "Snowtrot");
        if (!prefPath) return Error { std::string("cannot find the storage folder: ") + SDL_GetError() };
        options.storageDirectory = prefPath;
        SDL_free(prefPath);
        // SDL's path ends with a separator. It is trimmed, but a lone "/" is kept because it would
        // otherwise become an empty path.
        while (options.storageDirectory.size() > 1 && options.storageDirectory.back() == '/')
            options.storageDirectory.pop_back();
    } else {
        std::error_code error;
        // A folder that exists already is no error here.
        std::filesystem::create_directories(options.storageDirectory, error);
        if (error)
            return Error { "cannot create the storage folder " + options.storageDirectory + ": "
                + error.message() };
    }
    runtime->storageFolder = options.storageDirectory;
    return runtime;
}

// The window has to go before the video subsystem it belongs to.
DesktopRuntime::~DesktopRuntime()
{
    if (sdlWindow) SDL_DestroyWindow(sdlWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// A null device is passed on to the caller. The logical size set here also changes the mouse
// positions SDL reports, which `pointerScaleX` and `pointerScaleY` take into account.
std::unique_ptr<RenderDevice> DesktopRuntime::createRenderDevice(bool vsync)
{
    auto device = createWindowRenderDevice(sdlWindow, vsync);
    if (!device) return device;
    // SDL fits everything drawn at the device's size into the window, whatever its size, with
    // black bars where the aspects differ, and turns mouse positions back into device pixels.
    if (SDL_Renderer* renderer = SDL_GetRenderer(sdlWindow))
        SDL_RenderSetLogicalSize(renderer, deviceProfile.width, deviceProfile.height);
    return device;
}

int DesktopRuntime::windowWidth() const
{
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow, &width, &height);
    return width;
}

int DesktopRuntime::windowHeight() const
{
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow, &width, &height);
    return height;
}

bool DesktopRuntime::isDebuggerAttached() const { return isTracerAttached(); }

bool DesktopRuntime::isFullScreen() const
{
    // The desktop flag contains the bit of plain full screen too, so either kind counts as full
    // screen.
    return (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// Changes the state first and touches the resize bookkeeping only if SDL agreed, so a refusal
// leaves `keepAspect` working as before.
void DesktopRuntime::toggleFullScreen()
{
    const bool full = !isFullScreen();
    // The size must be taken before the change, as afterwards the window reports the full-screen
    // size; leaving full screen restores it.
    if (full) SDL_GetWindowSize(sdlWindow, &windowedWidth, &windowedHeight);
    if (SDL_SetWindowFullscreen(sdlWindow, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logWarning(std::string("cannot change to full screen: ") + SDL_GetError());
        return;
    }
    // The sizes the change brings arrive late, some after the change is over: they are the
    // desktop's doing, not the user's, and are taken as they come.
    settlingResizes = 4;
    // The restored size also becomes the last known one, so the next pull by the user is compared
    // with it and not with the full-screen size.
    if (!full && windowedWidth > 0 && windowedHeight > 0) {
        SDL_SetWindowSize(sdlWindow, windowedWidth, windowedHeight);
        lastWidth = windowedWidth;
        lastHeight = windowedHeight;
    }
}

// Brings the window back to the profile's aspect after a resize. For a 400 x 800 profile whose
// window goes from 400 x 800 to 500 x 820, the width changed by 25% and the height by 2.5%, so the
// width leads and the window is asked to become 500 x 1000.
void DesktopRuntime::keepAspect(int width, int height)
{
    const int oldWidth = lastWidth, oldHeight = lastHeight;
    // Recorded before any early return, so that sizes left alone here still serve as the base for
    // the next comparison.
    lastWidth = width;
    lastHeight = height;
    // Each size that follows a full-screen change uses up one count and is accepted unchanged.
    if (settlingResizes > 0) {
        --settlingResizes;
        // The window is back at the size it had before full screen: nothing more to wait for.
        if (!isFullScreen() && width == windowedWidth && height == windowedHeight) settlingResizes = 0;
        return;
    }
    if (width <= 0 || height <= 0 || isFullScreen()
        || (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_MAXIMIZED) != 0)
        return;
    // The side the user pulled further sets the size; the other follows the profile's aspect.
    const double aspect = double(deviceProfile.width) / deviceProfile.height;
    // With no earlier size known, the width counts as fully changed and the height as unchanged,
    // so the width leads.
    const double widthChange = oldWidth > 0 ? std::abs(width - oldWidth) / double(oldWidth) : 1;
    const double heightChange = oldHeight > 0 ? std::abs(height - oldHeight) / double(oldHeight) : 0;
    int fitWidth = width, fitHeight = height;
    if (widthChange >= heightChange)
        fitHeight = std::max(1, int(std::lround(width / aspect)));
    else
        fitWidth = std::max(1, int(std::lround(height * aspect)));
    // Never larger than the desktop offers.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(sdlWindow)), &usable) == 0
        && usable.w > 0 && usable.h > 0 && (fitWidth > usable.w || fitHeight > usable.h)) {
        // Shrinks both sides by the tighter ratio: 500 x 1000 on a desktop offering 1000 x 900
        // gives 0.9, hence 450 x 900. The height is worked out again from the rounded width to
        // stay on the aspect.
        const double shrink = std::min(double(usable.w) / fitWidth, double(usable.h) / fitHeight);
        fitWidth = std::max(1, int(fitWidth * shrink));
        fitHeight = std::max(1, int(std::lround(fitWidth / aspect)));
    }
    // Rounding can leave a side one pixel off. Without this tolerance the size event caused by the
    // call below could ask for yet another resize.
    if (std::abs(fitWidth - width) <= 1 && std::abs(fitHeight - height) <= 1) return;
    // A desktop that gives the same size back again has its way; the stage shows with bars.
    if (width == refusedWidth && height == refusedHeight) return;
    // Notes the size being corrected, not the one asked for. If 500 x 820 comes back after 500 x
    // 1000 was requested, the check above gives in instead of asking again without end.
    refusedWidth = width;
    refusedHeight = height;
    SDL_SetWindowSize(sdlWindow, fitWidth, fitHeight);
}

void DesktopRuntime::openUrl(const std::string& address)
{
    // Only web and mail links reach the system's opener; anything else could start a local program.
    if (!hasBrowserScheme(address)) {
        logWarning("refused to open an address that is not a web or mail link");
        return;
    }
    if (SDL_OpenURL(address.c_str()) != 0)
        logWarning(std::string("cannot open the address in the browser: ") + SDL_GetError());
}

void DesktopRuntime::setKeepAwake(bool keepAwake)
{
    if (keepAwake)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

// Factor from SDL's mouse position to stage pixels. With the logical size set to the profile's
// width it is 1; with no logical size, a 540 wide window and a 1080 wide stage give 2. A width of
// zero falls back to 1 to avoid dividing by it.
double DesktopRuntime::pointerScaleX() const
{
    // When the window's renderer maps a logical size, SDL has already turned mouse positions into
    // logical pixels; otherwise they are window pixels.
    int logicalWidth = 0, logicalHeight = 0;
    if (SDL_Renderer* renderer = SDL_GetRenderer(sdlWindow))
        SDL_RenderGetLogicalSize(renderer, &logicalWidth, &logicalHeight);
    int base = logicalWidth > 0 ? logicalWidth : windowWidth();
    return base > 0 ? double(stagePixelWidth) / base : 1.0;
}

double DesktopRuntime::pointerScaleY() const
{
    int logicalWidth = 0, logicalHeight = 0;
    if (SDL_Renderer* renderer = SDL_GetRenderer(sdlWindow))
        SDL_RenderGetLogicalSize(renderer, &logicalWidth, &logicalHeight);
    int base = logicalHeight > 0 ? logicalHeight : windowHeight();
    return base > 0 ? double(stagePixelHeight) / base : 1.0;
}

// Counting starts at 1 because the mouse uses id 0. If two fingers hold 1 and 2 and the first
// lifts, the next new finger gets 1 again.
int DesktopRuntime::touchIdFor(long long fingerId)
{
    auto found = touchIds.find(fingerId);
    if (found != touchIds.end()) return found->second;
    // The lowest id no finger holds, so ids stay small as fingers come and go.
    int id = 1;
    while (std::any_of(touchIds.begin(), touchIds.end(), [&](auto& entry) { return entry.second == id; }))
        ++id;
    touchIds[fingerId] = id;
    return id;
}

// Signals only real changes: losing focus and then being minimized sends `deactivated` once.
void DesktopRuntime::setActive(bool active)
{
    if (active == isActive) return;
    isActive = active;
    if (active)
        activated.emit();
    else
        deactivated.emit();
}

// Appends to `pointers` without clearing it, and returns false once quitting was requested. The
// queue is still emptied in that call, so events behind the quit are handled too.
bool DesktopRuntime::pumpEvents(PointerEvents& pointers)
{
    // A device stage announces its size once at start; the app measures the screen on it.
    if (!sentFirstResize) {
        sentFirstResize = true;
        resized.emit();
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Listeners get the raw event before the runtime acts on it.
        sdlEvent.emit(event);
        handleEvent(event, pointers);
    }
    return !quit;
}

void DesktopRuntime::handleEvent(const SDL_Event& event, PointerEvents& pointers)
{
    // Drops the sample while input is blocked, but the callers still update `mouseDown` and
    // `touchIds`, so a release during the block is not forgotten. The modifier keys are read from
    // the current keyboard state.
    auto sample = [&](PointerEvent::Kind kind, int id, double x, double y) {
        if (inputBlocked) return;
        SDL_Keymod mod = SDL_GetModState();
        PointerEvent pointer;
        pointer.kind = kind;
        pointer.id = id;
        pointer.x = x;
        pointer.y = y;
        pointer.shift = (mod & KMOD_SHIFT) != 0;
        pointer.ctrl = (mod & KMOD_CTRL) != 0;
        pointer.alt = (mod & KMOD_ALT) != 0;
        pointers.push_back(pointer);
    };

    switch (event.type) {
    case SDL_QUIT:
        quit = true;
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        setActive(false);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        setActive(true);
        break;
    case SDL_WINDOWEVENT:
        // Window events of other SDL windows must not close, deactivate or resize this one.
        if (event.window.windowID != SDL_GetWindowID(sdlWindow)) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            quit = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            setActive(false);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            setActive(true);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The stage keeps the device's size whatever the window does.
            keepAspect(event.window.data1, event.window.data2);
            break;
        default:
            break;
        }
        break;
    case SDL_DISPLAYEVENT:
        if (event.display.event == SDL_DISPLAYEVENT_ORIENTATION) {
            OrientationNotice notice;
            orientationChanging.emit(notice);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Touches also arrive as fingers; their mouse copies are dropped.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
        // Remembered because it decides whether later motion is a Move or a Hover.
        mouseDown = event.type == SDL_MOUSEBUTTONDOWN;
        sample(mouseDown ? PointerEvent::Kind::Down : PointerEvent::Kind::Up, 0,
            event.button.x * pointerScaleX(), event.button.y * pointerScaleY());
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        sample(mouseDown ? PointerEvent::Kind::Move : PointerEvent::Kind::Hover, 0,
            event.motion.x * pointerScaleX(), event.motion.y * pointerScaleY());
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // The reverse of the mouse case: touches that SDL made from the mouse were already
        // reported as mouse events.
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        int id = touchIdFor(event.tfinger.fingerId);
        PointerEvent::Kind kind = event.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
            : event.type == SDL_FINGERUP                       ? PointerEvent::Kind::Up
                                                               : PointerEvent::Kind::Move;
        // Finger positions come as fractions from 0 to 1, so they are multiplied by the stage
        // size: 0.5 on a 1080 wide stage is 540. The mouse scale does not apply.
        sample(kind, id, event.tfinger.x * stagePixelWidth, event.tfinger.y * stagePixelHeight);
        // Freed only after the sample was taken, so the Up carries the same id as the finger's
        // Down.
        if (kind == PointerEvent::Kind::Up) touchIds.erase(event.tfinger.fingerId);
        break;
    }
    case SDL_KEYDOWN: {
        // A key held down counts once; SDL's repeats are ignored, which also keeps F11 from
        // flipping back and forth.
        if (event.key.repeat) break;
        SDL_Keycode key = event.key.keysym.sym;
        // The window's own keys work whatever has the keyboard.
        if (key == SDLK_q && (event.key.keysym.mod & KMOD_CTRL) != 0) {
            quit = true;
            break;
        }
        if (key == SDLK_F11) {
            toggleFullScreen();
            break;
        }
        // Placed after the window's own keys, so quitting and full screen still work while input
        // is blocked.
        if (inputBlocked) break;
        // Keys not listed below keep their SDL key code; Escape and the system's back key share
        // one code.
        int code = int(key);
        switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            code = KEY_BACK;
            break;
        case SDLK_LEFT:
            code = KEY_LEFT;
            break;
        case SDLK_RIGHT:
            code = KEY_RIGHT;
            break;
        case SDLK_UP:
            code = KEY_UP;
            break;
        case SDLK_DOWN:
            code = KEY_DOWN;
            break;
        default:
            break;
        }
        // The notice is read right after the emit, so a listener has to prevent the default before
        // it returns.
        KeyDownNotice notice(code);
        keyDown.emit(notice);
        // The back key's default action leaves the app, as on a phone.
        if (code == KEY_BACK && !notice.isDefaultPrevented()) quit = true;
        break;
    }
    default:
        break;
    }
}

}
