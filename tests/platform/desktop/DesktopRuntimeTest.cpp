/*
 * Drives the desktop runtime with synthetic SDL events: a test queues mouse, finger, key or window
 * events, calls pumpEvents, then checks the pointer events it returned and the signals it emitted.
 * The fixture keeps one hidden runtime on SDL's dummy video driver, and its mouse, key and window
 * helpers read the window id from that runtime, so it must exist before they are called. SDL's
 * event queue and modifier state belong to the whole process, which is why the fixture drains the
 * one and clears the other. Two tests stand outside the fixture: one checks the device profiles,
 * the other compares two drawings pixel by pixel on the offscreen driver.
 */
#include <SDL2/SDL.h>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <platform/RenderDevice.h>
#include <platform/desktop/DesktopRuntime.h>
#include <support/TempDirectory.h>

using platform::DesktopRuntime;
using platform::DesktopRuntimeOptions;
using platform::KEY_BACK;
using platform::PointerEvent;
using platform::PointerEvents;

namespace {

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(DeviceProfiles, GiveTheScreensAndStringsTheAppTellsDevicesBy)
{
    // The three flags are the answers the string tests below should give for a profile; the
    // profile itself stores only the strings.
    struct Case {
        const char* name;
        int width, height;
        bool iOS, iOS7, firstIPad;
    };
    const Case cases[] = {
        { "iphone5-ios7", 1136, 640, true, true, false },
        { "iphone5-ios8", 1136, 640, true, false, false },
        { "ipad1", 1024, 768, true, false, true },
        { "ipad-ios8", 2048, 1536, true, false, false },
        { "android-800x480", 800, 480, false, false, false },
        { "android-1280x720", 1280, 720, false, false, false },
        { "desktop-480x320", 480, 320, false, false, false },
    };
    const std::string help = platform::describeDeviceProfiles();
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        const platform::DeviceProfile* profile = platform::findDeviceProfile(test.name);
        // This has to be an ASSERT, since the lines after it dereference the pointer.
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->width, test.width);
        EXPECT_EQ(profile->height, test.height);
        // The app's own tests of the strings: "iOS" in the manufacturer, '7' at index 10 of the
        // OS description, "ipad1" in the lower-cased OS description.
        EXPECT_EQ(profile->manufacturer.find("iOS") != std::string::npos, test.iOS);
        // The size is tested first so that a short description is not read past its end. In
        // "iPhone OS 7.1 iPhone5,2" the prefix "iPhone OS " fills indices 0 to 9, so index 10 is
        // the first digit of the version. "Linux 3.4.0" is just long enough at 11 characters and
        // has '0' there, so it gives false.
        EXPECT_EQ(profile->osDescription.size() > 10 && profile->osDescription[10] == '7', test.iOS7);
        // Lower-casing turns "iPad1,1" into "ipad1,1", which contains "ipad1"; without it the
        // capital P would hide the match.
        EXPECT_EQ(lower(profile->osDescription).find("ipad1") != std::string::npos, test.firstIPad);
        EXPECT_NE(help.find(test.name), std::string::npos);
        // The size is sought anywhere in the help text, not next to the profile's name, so one
        // "1136 x 640" satisfies both iphone5 cases.
        EXPECT_NE(
            help.find(std::to_string(test.width) + " x " + std::to_string(test.height)), std::string::npos);
    }
    EXPECT_EQ(platform::findDeviceProfile("iphone5-ios7")->osDescription, "iPhone OS 7.1 iPhone5,2");
    EXPECT_EQ(platform::findDeviceProfile("iphone5-ios8")->osDescription, "iPhone OS 8.1 iPhone5,2");
    EXPECT_EQ(platform::findDeviceProfile("ipad1")->osDescription, "iPhone OS 5.1.1 iPad1,1");
    EXPECT_EQ(platform::findDeviceProfile("android-800x480")->manufacturer, "Android Linux");
    EXPECT_EQ(platform::findDeviceProfile("android-800x480")->osDescription, "Linux 3.4.0");
    // An unknown name yields null and not some default profile, so callers with names from outside
    // must check before dereferencing.
    EXPECT_EQ(platform::findDeviceProfile("no-such-phone"), nullptr);
}

// Builds a fresh runtime for each test; a test that needs another profile or window limit replaces
// it through make. The push helpers only queue events, and the runtime sees nothing until pump is
// called.
class DesktopRuntimeTest : public ::testing::Test {
protected:
    // The 4000 x 4000 limit is larger than the 1136 x 640 stage, so the window opens at stage
    // size. Window and stage positions are then the same numbers, which the unscaled tests rely
    // on.
    void SetUp() override { runtime = make("iphone5-ios7", 4000, 4000); }
    void TearDown() override
    {
        // The modifier state is global to SDL and a test may have left Ctrl and Shift set. It is
        // cleared while the runtime still exists, so that the keys do not carry over into the next
        // test.
        SDL_SetModState(KMOD_NONE);
        runtime.reset();
    }

    // Records a test failure and returns null if the runtime cannot be created, so each test
    // asserts that runtime is set before using it.
    std::unique_ptr<DesktopRuntime> make(const char* profile, int maxWidth, int maxHeight)
    {
        // SDL reads this hint when its video subsystem starts, so it must be set before create.
        // The dummy driver needs no display.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        DesktopRuntimeOptions options;
        options.installDirectory = "/opt/snowtrot/install";
        options.storageDirectory = temp.file("storage");
        options.hidden = true;
        options.maxWindowWidth = maxWidth;
        options.maxWindowHeight = maxHeight;
        auto created = DesktopRuntime::create(*platform::findDeviceProfile(profile), options);
        // An ASSERT cannot be used here because it returns void from a function that returns a
        // value; hence the EXPECT followed by an explicit return.
        EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
        if (!created.ok()) return nullptr;
        auto made = std::move(created.value());
        // Draining here means a test's first pump holds only what the test pushed. It also uses up
        // the resize notice of the first pump, so a test of that notice cannot get its runtime
        // from make.
        PointerEvents ignored;
        made->pumpEvents(ignored); // whatever SDL queued while the window appeared
        return made;
    }

    // The position is in window coordinates, which differ from stage pixels once the stage is
    // shown scaled.
    void pushMouseButton(bool down, int x, int y)
    {
        // Zeroing the event leaves its "which" field at 0, an ordinary mouse, and not
        // SDL_TOUCH_MOUSEID, which marks mouse events that SDL makes from touches.
        SDL_Event event {};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(runtime->window());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    // The button mask stays zero even in the middle of a drag, so a Move in place of a Hover can
    // only come from the button event that went before.
    void pushMouseMotion(int x, int y)
    {
        SDL_Event event {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(runtime->window());
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, not as pixels.
    void pushFinger(Uint32 type, SDL_FingerID finger, float x, float y)
    {
        SDL_Event event {};
        event.type = type;
        // One touch device serves all the fingers, so only the finger id tells them apart.
        event.tfinger.touchId = 5;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        SDL_PushEvent(&event);
    }
    // A key event carries its own modifiers, so they are passed here; the mouse test has to set
    // SDL's global state instead.
    void pushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE)
    {
        SDL_Event event {};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(runtime->window());
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    void pushWindowEvent(SDL_WindowEventID id, int data1 = 0, int data2 = 0)
    {
        SDL_Event event {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(runtime->window());
        event.window.event = id;
        event.window.data1 = data1;
        event.window.data2 = data2;
        SDL_PushEvent(&event);
    }
    // Handles all that is queued and returns the pointer events of this pump alone, as the list
    // starts empty. The argument is the result expected of pumpEvents, which turns false when the
    // app is to quit.
    PointerEvents pump(bool expectRunning = true)
    {
        PointerEvents pointers;
        EXPECT_EQ(runtime->pumpEvents(pointers), expectRunning);
        return pointers;
    }

    // Declared before runtime and therefore destroyed after it, so the storage folder outlives the
    // runtime that uses it.
    support::TempDirectory temp;
    std::unique_ptr<DesktopRuntime> runtime;
};

TEST_F(DesktopRuntimeTest, ReportsTheProfileAndItsFolders)
{
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->stageWidth(), 1136);
    EXPECT_EQ(runtime->stageHeight(), 640);
    EXPECT_EQ(runtime->windowWidth(), 1136);
    EXPECT_FALSE(runtime->isScaled());
    EXPECT_EQ(runtime->manufacturer(), "iOS Apple");
    EXPECT_EQ(runtime->appVersion(), "1.0.0");
    EXPECT_EQ(runtime->installDirectory(), "/opt/snowtrot/install");
    EXPECT_EQ(runtime->storageDirectory(), temp.file("storage"));
    // The options carry only a path; the folder has to be there on disk once the runtime exists.
    EXPECT_TRUE(std::filesystem::is_directory(temp.file("storage")));
}

TEST_F(DesktopRuntimeTest, MouseIsPointerZeroAndCarriesTheModifiers)
{
    ASSERT_TRUE(runtime);
    // Motion before the press must come out as a Hover, and the same kind of event between press
    // and release as a Move.
    pushMouseMotion(5, 6);
    pushMouseButton(true, 100, 50);
    pushMouseMotion(110, 60);
    pushMouseButton(false, 112, 62);
    auto pointers = pump();
    ASSERT_EQ(pointers.size(), 4u);
    const PointerEvent::Kind kinds[] = { PointerEvent::Kind::Hover, PointerEvent::Kind::Down,
        PointerEvent::Kind::Move, PointerEvent::Kind::Up };
    for (size_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pointers[index].kind, kinds[index]);
        EXPECT_EQ(pointers[index].id, 0);
        EXPECT_FALSE(pointers[index].shift || pointers[index].ctrl || pointers[index].alt);
    }
    EXPECT_EQ(pointers[2].x, 110);
    EXPECT_EQ(pointers[2].y, 60);

    // SDL's mouse events have no modifier field, so the state is set globally. The cast is needed
    // because or-ing two enum values gives an int in C++.
    SDL_SetModState(SDL_Keymod(KMOD_LCTRL | KMOD_LSHIFT));
    pushMouseButton(true, 200, 100);
    pointers = pump();
    ASSERT_EQ(pointers.size(), 1u);
    EXPECT_TRUE(pointers[0].ctrl);
    EXPECT_TRUE(pointers[0].shift);
    EXPECT_FALSE(pointers[0].alt);
}

// Finger ids start at 1 because 0 is the mouse.
TEST_F(DesktopRuntimeTest, FingersGetSmallIdsOfTheirOwnInStagePixels)
{
    ASSERT_TRUE(runtime);
    // Finger 77 gets id 1 and finger 99 gets id 2. Lifting 77 frees id 1 while 99 is still down,
    // so finger 55 takes 1 and not 3.
    pushFinger(SDL_FINGERDOWN, 77, 0.5f, 0.25f);
    pushFinger(SDL_FINGERDOWN, 99, 0.25f, 0.5f);
    pushFinger(SDL_FINGERMOTION, 77, 0.75f, 0.25f);
    pushFinger(SDL_FINGERUP, 77, 0.75f, 0.25f);
    pushFinger(SDL_FINGERDOWN, 55, 0.0f, 0.0f);
    auto pointers = pump();
    ASSERT_EQ(pointers.size(), 5u);
    EXPECT_EQ(pointers[0].id, 1);
    // Half of the 1136 pixel width is 568, and a quarter of the 640 pixel height is 160.
    EXPECT_DOUBLE_EQ(pointers[0].x, 568);
    EXPECT_DOUBLE_EQ(pointers[0].y, 160);
    EXPECT_EQ(pointers[1].id, 2);
    EXPECT_EQ(pointers[2].kind, PointerEvent::Kind::Move);
    EXPECT_EQ(pointers[2].id, 1);
    EXPECT_EQ(pointers[3].kind, PointerEvent::Kind::Up);
    // The lifted finger's id is free again.
    EXPECT_EQ(pointers[4].id, 1);
    EXPECT_EQ(pointers[4].kind, PointerEvent::Kind::Down);
}

TEST_F(DesktopRuntimeTest, EscapeIsTheBackKeyWhoseDefaultQuits)
{
    ASSERT_TRUE(runtime);
    std::vector<int> heard;
    bool prevent = true;
    // The listener captures prevent by reference, so changing the variable later changes what it
    // does without connecting it again.
    runtime->keyDown.connect([&](platform::KeyDownNotice& notice) {
        heard.push_back(notice.keyCode());
        if (prevent) notice.preventDefault();
    });
    pushKey(SDLK_ESCAPE);
    pushKey(SDLK_a);
    pushKey(SDLK_SPACE);
    pushKey(SDLK_LEFT);
    pushKey(SDLK_RIGHT);
    pump(true);
    EXPECT_EQ(heard,
        (std::vector<int> {
            KEY_BACK, SDLK_a, platform::KEY_SPACE, platform::KEY_LEFT, platform::KEY_RIGHT }));

    // Each key gets a pump of its own because the result speaks for the whole batch: with the
    // default allowed, the letter must keep the app running and only Escape may end it.
    prevent = false;
    pushKey(SDLK_a);
    pump(true);
    pushKey(SDLK_ESCAPE);
    pump(false);
    EXPECT_EQ(heard.back(), KEY_BACK);
}

TEST_F(DesktopRuntimeTest, WindowEventsBecomeLifecycleNotices)
{
    ASSERT_TRUE(runtime);
    std::vector<std::string> notices;
    runtime->activated.connect([&] { notices.push_back("activated"); });
    runtime->deactivated.connect([&] { notices.push_back("deactivated"); });
    runtime->resized.connect([&] { notices.push_back("resized"); });
    runtime->orientationChanging.connect([&](platform::OrientationNotice&) { notices.push_back("turned"); });

    // Losing focus and being minimized must give one "deactivated" between them, and restoring and
    // regaining focus one "activated", so listeners are not told twice of the same change.
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    // A turn is a display event and names no window, so pushWindowEvent cannot make it.
    SDL_Event turn {};
    turn.type = SDL_DISPLAYEVENT;
    turn.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    SDL_PushEvent(&turn);
    pump(true);
    // No "resized" appears, as make has already pumped the runtime once and the stage size has not
    // changed since.
    EXPECT_EQ(notices, (std::vector<std::string> { "deactivated", "activated", "turned" }));

    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    pump(false);
}

TEST_F(DesktopRuntimeTest, FirstPumpAnnouncesTheStageSize)
{
    runtime.reset();
    DesktopRuntimeOptions options;
    options.hidden = true;
    options.storageDirectory = temp.file("other");
    auto created = DesktopRuntime::create(*platform::findDeviceProfile("android-800x480"), options);
    ASSERT_TRUE(created.ok());
    int resizes = 0;
    // Connected before the first pump, or the announcement would be missed. The second pump shows
    // that it comes only once.
    created.value()->resized.connect([&] { ++resizes; });
    PointerEvents pointers;
    EXPECT_TRUE(created.value()->pumpEvents(pointers));
    EXPECT_TRUE(created.value()->pumpEvents(pointers));
    EXPECT_EQ(resizes, 1);
}

TEST_F(DesktopRuntimeTest, LargeScreenIsShownShrunkWithTheStageAtFullSize)
{
    // The new runtime is built while the one from SetUp still exists; the old one is destroyed by
    // the assignment.
    runtime = make("ipad-ios8", 1024, 768);
    ASSERT_TRUE(runtime);
    EXPECT_TRUE(runtime->isScaled());
    EXPECT_EQ(runtime->windowWidth(), 1024);
    EXPECT_EQ(runtime->windowHeight(), 768);
    EXPECT_EQ(runtime->stageWidth(), 2048);
    EXPECT_EQ(runtime->stageHeight(), 1536);
    EXPECT_EQ(runtime->fullScreenWidth(), 2048);

    // The 1024 x 768 window shows a 2048 x 1536 stage at half size, so window position 512, 384 is
    // stage position 1024, 768.
    pushMouseButton(true, 512, 384);
    auto pointers = pump();
    ASSERT_EQ(pointers.size(), 1u);
    EXPECT_DOUBLE_EQ(pointers[0].x, 1024);
    EXPECT_DOUBLE_EQ(pointers[0].y, 768);

    // With the render device on the window, SDL maps positions itself; they must not be scaled twice.
    auto device = runtime->createRenderDevice(false);
    ASSERT_TRUE(device);
    // Doubling 256, 192 once gives 512, 384; scaled twice it would come out as 1024, 768.
    pushMouseButton(false, 256, 192);
    pointers = pump();
    ASSERT_EQ(pointers.size(), 1u);
    EXPECT_DOUBLE_EQ(pointers[0].x, 512);
    EXPECT_DOUBLE_EQ(pointers[0].y, 384);
}

TEST_F(DesktopRuntimeTest, ControlQQuitsWhateverListensToKeys)
{
    ASSERT_TRUE(runtime);
    int heard = 0;
    runtime->keyDown.connect([&](platform::KeyDownNotice& notice) {
        ++heard;
        notice.preventDefault();
    });
    pushKey(SDLK_q);
    pump(true);
    // With input blocked and a listener that prevents every default, Ctrl+Q must still end the
    // pump. The count stays at 1, from the plain q, so the listener never hears the shortcut.
    runtime->setInputBlocked(true);
    pushKey(SDLK_q, KMOD_LCTRL);
    pump(false);
    EXPECT_EQ(heard, 1);
}

TEST_F(DesktopRuntimeTest, AResizedWindowKeepsTheProfilesAspectAndTheStageItsSize)
{
    ASSERT_TRUE(runtime);
    int resizes = 0;
    runtime->resized.connect([&] { ++resizes; });
    struct Case {
        int width, height; // what the user pulls the window to
        int keptWidth, keptHeight;
    };
    // The aspect is 1136 / 640 = 1.775 and each case starts from the size the one before it left,
    // so their order matters. From 1136 x 640 the width moves by 136 and the height by 20, so the
    // width leads: 1000 / 1.775 = 563. From 1000 x 563 the width moves by 10 and the height by
    // 163, so the height leads: 400 x 1.775 = 710.
    const Case cases[] = {
        { 1000, 620, 1000, 563 }, // the width moved further: the height follows
        { 1010, 400, 710, 400 }, // the height moved further: the width follows
        { 710, 400, 710, 400 }, // already of the aspect
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.width);
        SDL_SetWindowSize(runtime->window(), test.width, test.height);
        // Correcting the window's size can itself queue another size event, so a second pump lets
        // the window settle before it is measured.
        pump();
        pump();
        EXPECT_EQ(runtime->windowWidth(), test.keptWidth);
        EXPECT_EQ(runtime->windowHeight(), test.keptHeight);
        EXPECT_EQ(runtime->stageWidth(), 1136);
        EXPECT_EQ(runtime->stageHeight(), 640);
    }
    // The signal speaks of the stage, not of the window, so pulling the window must not raise it.
    EXPECT_EQ(resizes, 0);
}

TEST_F(DesktopRuntimeTest, F11TogglesFullScreenAndTheStageIsLetterboxedInIt)
{
    runtime = make("ipad1", 4000, 4000);
    ASSERT_TRUE(runtime);
    auto device = runtime->createRenderDevice(false);
    ASSERT_TRUE(device);
    pushKey(SDLK_F11);
    pump();
    ASSERT_TRUE(runtime->isFullScreen()) << "this video driver offers no full screen";
    // The screen's size is up to the video driver, so it is read back here and the click is worked
    // out from it.
    const int width = runtime->windowWidth(), height = runtime->windowHeight();
    EXPECT_EQ(runtime->stageWidth(), 1024);
    EXPECT_EQ(runtime->stageHeight(), 768);
    // A click in the middle of the screen is the middle of the stage, whatever the bars.
    pushMouseButton(true, width / 2, height / 2);
    auto pointers = pump();
    ASSERT_EQ(pointers.size(), 1u);
    // The tolerance of 2 allows for the integer halving of the screen size and for rounding in the
    // scale.
    EXPECT_NEAR(pointers[0].x, 512, 2);
    EXPECT_NEAR(pointers[0].y, 384, 2);
    pushKey(SDLK_F11);
    // The window's return to its old size may arrive as further events, hence the second pump.
    pump();
    pump();
    EXPECT_FALSE(runtime->isFullScreen());
    EXPECT_EQ(runtime->windowWidth(), 1024);
    EXPECT_EQ(runtime->windowHeight(), 768);
}

// Draws one picture twice at a fractional scale, first as a rectangle that the renderer may
// shorten and then as loose triangles that it must draw whole, and demands identical pixels.
TEST(DesktopWindowDrawing, AStageShownScaledDrawsAsEveryCallDrawnWhole)
{
    // The GL renderer on the offscreen driver: the whole-pixel shortcuts are its own.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Video and the GL library stay up for the process, as the app's offscreen drawing keeps
    // them: a driver unloaded at teardown leaves its allocations unreachable for the leak check.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Needs the video subsystem already running; a null path picks the platform's default GL
    // library.
    ASSERT_EQ(SDL_GL_LoadLibrary(nullptr), 0) << SDL_GetError();
    support::TempDirectory temp;
    DesktopRuntimeOptions options;
    options.storageDirectory = temp.file("storage");
    options.hidden = true;
    options.maxWindowWidth = options.maxWindowHeight = 4000;
    auto created = DesktopRuntime::create(*platform::findDeviceProfile("desktop-480x320"), options);
    ASSERT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
    auto runtime = std::move(created.value());
    auto device = runtime->createRenderDevice(false);
    ASSERT_TRUE(device);
    // The window pulled larger: the stage is shown about 1.46 times its size.
    SDL_SetWindowSize(runtime->window(), 701, 467);
    PointerEvents ignored;
    // Lets the runtime take in the new size before anything is drawn. 701 / 1.5 is 467.3, so the
    // window already has the 3:2 aspect, while 701 / 480 = 1.46 keeps most stage pixels off whole
    // window pixels.
    runtime->pumpEvents(ignored);
    // Viewport and logical size are the stage's, so the vertices below are in stage pixels and the
    // device does the scaling.
    device->setViewport({ 0, 0, 480, 320 });
    device->setLogicalSize(480, 320);

    // A large picture clear inside but for a dot, over a plain ground, drawn texel for pixel.
    platform::Bitmap frame(400, 300, 0xFF30A050);
    // The cleared area leaves an opaque border 20 pixels wide on each side: 20 + 360 + 20 = 400
    // and 20 + 260 + 20 = 300.
    frame.fillRect({ 20, 20, 360, 260 }, 0x00000000);
    frame.fillRect({ 190, 140, 20, 20 }, 0xFFFFFF00);
    // Each pass makes and destroys its own texture, so nothing kept for the first can affect the
    // second. The pixels are read back before the texture goes.
    auto draw = [&](bool whole) {
        const platform::TextureId texture = device->createTexture(frame, true);
        device->beginFrame(0x204060);
        platform::Vertex corners[4];
        // The corners span 440 - 40 = 400 by 310 - 10 = 300 stage pixels, exactly the picture's
        // size.
        const float xs[4] = { 40, 440, 40, 440 }, ys[4] = { 10, 10, 310, 310 };
        // The texture position follows from the index: corners 0 to 3 are top left, top right,
        // bottom left and bottom right.
        for (int i = 0; i < 4; ++i)
            corners[i] = { xs[i], ys[i], 1, 1, 1, 1, float(i % 2), float(i / 2) };
        if (whole) {
            // Two loose triangles: no rectangle for the shortcuts to take.
            const platform::Vertex six[6]
                = { corners[0], corners[1], corners[2], corners[1], corners[3], corners[2] };
            const int loose[6] = { 0, 1, 2, 3, 4, 5 };
            device->drawTriangles(texture, six, 6, loose, 6);
        } else {
            // The same two triangles in the same order, but sharing corners 1 and 2 by index,
            // which makes the pair a plain rectangle.
            const int quad[6] = { 0, 1, 2, 1, 3, 2 };
            device->drawTriangles(texture, corners, 4, quad, 6);
        }
        platform::Bitmap picture = device->readPixels();
        device->destroyTexture(texture);
        return picture;
    };
    const platform::Bitmap fast = draw(false), whole = draw(true);
    // Two empty pictures would have no differing pixels and would pass for equal.
    ASSERT_FALSE(fast.isEmpty());
    ASSERT_EQ(fast.width(), whole.width());
    int differing = 0;
    for (int y = 0; y < fast.height(); ++y)
        for (int x = 0; x < fast.width(); ++x)
            differing += fast.getPixel32(x, y) != whole.getPixel32(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "of " << fast.width() << " x " << fast.height();
}

}
