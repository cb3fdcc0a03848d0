#pragma once

#include <platform/DeviceProfile.h>
#include <platform/Runtime.h>
#include <string>
#include <vector>

namespace platform {

/// A runtime driven by tests and the headless demo: the device facts are whatever the test says,
/// notices are sent on request, and what the app asked of the device is recorded.
class ScriptedRuntime : public Runtime {
public:
    struct Config {
        int stageWidth = 480;
        int stageHeight = 320;
        /// 0 takes the stage size.
        int fullScreenWidth = 0;
        int fullScreenHeight = 0;
        std::string manufacturer = "Android Linux";
        std::string osDescription = "Linux 3.4.0";
        bool debuggerAttached = false;
        std::string appVersion = "1.0.0";
        std::string installDirectory;
        std::string storageDirectory;
        /// Like a device stage, announce the size once on the first pump.
        bool resizeOnFirstPump = true;
    };

    ScriptedRuntime();
    explicit ScriptedRuntime(Config config);
    /// The device facts of a profile, with the folders given.
    static Config configFor(
        const DeviceProfile& profile, std::string installDirectory = {}, std::string storageDirectory = {});

    int stageWidth() const override { return runtimeConfig.stageWidth; }
    int stageHeight() const override { return runtimeConfig.stageHeight; }
    int fullScreenWidth() const override;
    int fullScreenHeight() const override;
    std::string manufacturer() const override { return runtimeConfig.manufacturer; }
    std::string osDescription() const override { return runtimeConfig.osDescription; }
    bool isDebuggerAttached() const override { return runtimeConfig.debuggerAttached; }
    std::string appVersion() const override { return runtimeConfig.appVersion; }
    std::string installDirectory() const override { return runtimeConfig.installDirectory; }
    std::string storageDirectory() const override { return runtimeConfig.storageDirectory; }
    void openUrl(const std::string& address) override { recordedUrls.push_back(address); }
    void setKeepAwake(bool keepAwake) override { recordedKeepAwake.push_back(keepAwake); }
    void setStageQuality(const std::string& quality) override { recordedQualities.push_back(quality); }
    void setFullScreen(bool fullScreen) override { recordedFullScreen.push_back(fullScreen); }
    /// Hands over the queued pointer samples; false once the app was asked to quit.
    bool pumpEvents(PointerEvents& pointers) override;

    // What the test does to the device.
    /// Pointer samples in device pixels, handed over by the next pump.
    void queuePointer(const PointerEvent& pointer) { pendingPointers.push_back(pointer); }
    void queuePointers(const PointerEvents& pointers);
    const PointerEvents& queuedPointers() const { return pendingPointers; }
    /// Sends a key-down notice; true when a listener prevented its default action. An unprevented
    /// back key asks the app to quit, as on the device.
    bool sendKeyDown(int keyCode);
    void sendActivate() { activated.emit(); }
    void sendDeactivate() { deactivated.emit(); }
    /// Changes the stage (and, when it followed the stage, the full-screen) size and sends the notice.
    void sendResize(int stageWidth, int stageHeight);
    /// True when a listener cancelled the turn.
    bool sendOrientationChange();
    void setDebuggerAttached(bool attached) { runtimeConfig.debuggerAttached = attached; }
    void requestQuit() { quitAsked = true; }
    bool quitRequested() const { return quitAsked; }

    // What the app asked of the device.
    const std::vector<std::string>& openedUrls() const { return recordedUrls; }
    const std::vector<bool>& keepAwakeCalls() const { return recordedKeepAwake; }
    /// The last keep-awake request (false when there was none: the system idles normally).
    bool isKeptAwake() const { return !recordedKeepAwake.empty() && recordedKeepAwake.back(); }
    const std::vector<std::string>& stageQualities() const { return recordedQualities; }
    const std::vector<bool>& fullScreenCalls() const { return recordedFullScreen; }
    void clearRecords();

    const Config& config() const { return runtimeConfig; }

private:
    Config runtimeConfig;
    PointerEvents pendingPointers;
    bool quitAsked = false;
    bool pumped = false;
    std::vector<std::string> recordedUrls;
    std::vector<bool> recordedKeepAwake;
    std::vector<std::string> recordedQualities;
    std::vector<bool> recordedFullScreen;
};

}
