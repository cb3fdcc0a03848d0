/*
 * Plays the device from one changeable config: size and fact getters read it, and resizes write to
 * it. Pointer samples wait in a queue until the next pump, while key, resize and orientation
 * notices go out within the send call itself. A quit request stays set and reaches the app as the
 * return value of the pump.
 */
#include "ScriptedRuntime.h"

namespace platform {

ScriptedRuntime::ScriptedRuntime()
    : ScriptedRuntime(Config {})
{
}

ScriptedRuntime::Config ScriptedRuntime::configFor(
    const DeviceProfile& profile, std::string installDirectory, std::string storageDirectory)
{
    Config config;
    config.stageWidth = profile.width;
    config.stageHeight = profile.height;
    config.manufacturer = profile.manufacturer;
    config.osDescription = profile.osDescription;
    config.installDirectory = std::move(installDirectory);
    config.storageDirectory = std::move(storageDirectory);
    return config;
}

ScriptedRuntime::ScriptedRuntime(Config config)
    : runtimeConfig(std::move(config))
{
}

int ScriptedRuntime::fullScreenWidth() const
{
    // Each axis falls back on its own: a 480 x 320 stage with only the full-screen width set to
    // 500 gives 500 x 320.
    return runtimeConfig.fullScreenWidth > 0 ? runtimeConfig.fullScreenWidth : runtimeConfig.stageWidth;
}

int ScriptedRuntime::fullScreenHeight() const
{
    return runtimeConfig.fullScreenHeight > 0 ? runtimeConfig.fullScreenHeight : runtimeConfig.stageHeight;
}

bool ScriptedRuntime::pumpEvents(PointerEvents& pointers)
{
    if (!pumped) {
        // Set before the notice, so a listener that pumps again does not trigger a second one.
        pumped = true;
        if (runtimeConfig.resizeOnFirstPump) resized.emit();
    }
    // Appended after whatever the caller's list already holds; the pump that reports the quit
    // still delivers its samples.
    pointers.insert(pointers.end(), pendingPointers.begin(), pendingPointers.end());
    pendingPointers.clear();
    return !quitAsked;
}

void ScriptedRuntime::queuePointers(const PointerEvents& pointers)
{
    pendingPointers.insert(pendingPointers.end(), pointers.begin(), pointers.end());
}

bool ScriptedRuntime::sendKeyDown(int keyCode)
{
    KeyDownNotice notice(keyCode);
    keyDown.emit(notice);
    if (keyCode == KEY_BACK && !notice.isDefaultPrevented()) quitAsked = true;
    return notice.isDefaultPrevented();
}

void ScriptedRuntime::sendResize(int stageWidth, int stageHeight)
{
    // The new size is stored before the notice, so listeners that ask for it get the new values.
    runtimeConfig.stageWidth = stageWidth;
    runtimeConfig.stageHeight = stageHeight;
    resized.emit();
}

bool ScriptedRuntime::sendOrientationChange()
{
    OrientationNotice notice;
    orientationChanging.emit(notice);
    return notice.isDefaultPrevented();
}

void ScriptedRuntime::clearRecords()
{
    recordedUrls.clear();
    recordedKeepAwake.clear();
    recordedQualities.clear();
    recordedFullScreen.clear();
}

}
