#pragma once

#include "Input.h"
#include "Signal.h"

#include <string>

namespace platform {

/// Cancellable notice that the device turned; the app keeps its landscape layout.
class OrientationNotice {
public:
    void preventDefault() { defaultPrevented = true; }
    bool isDefaultPrevented() const { return defaultPrevented; }
    void stopImmediatePropagation() { stopped = true; }
    bool isStopped() const { return stopped; }

private:
    bool defaultPrevented = false;
    bool stopped = false;
};

/// The app runtime: the stage (window) and device facts, lifecycle and key notices, folders,
/// the browser, idle mode and the per-frame event pump.
class Runtime {
public:
    virtual ~Runtime() = default;

    /// The stage size in pixels.
    virtual int stageWidth() const = 0;
    virtual int stageHeight() const = 0;
    /// The whole screen in pixels (what iOS reports as the full-screen size).
    virtual int fullScreenWidth() const = 0;
    virtual int fullScreenHeight() const = 0;

    /// "iOS ..." on Apple devices, "Android ..." otherwise, and so on.
    virtual std::string manufacturer() const = 0;
    /// The operating-system description, e.g. "iPhone OS 7.1 iPhone5,2" or "iPad OS 5.1 ipad1,1".
    virtual std::string osDescription() const = 0;
    virtual bool isDebuggerAttached() const = 0;
    virtual std::string appVersion() const = 0;

    /// Read-only packaged assets.
    virtual std::string installDirectory() const = 0;
    /// The app's private writable folder.
    virtual std::string storageDirectory() const = 0;

    virtual void openUrl(const std::string& address) = 0;
    /// Keep the screen awake (true) or let the system idle normally (false).
    virtual void setKeepAwake(bool keepAwake) = 0;
    /// Best rendering quality, full-screen display state and the like: accepted, device-dependent.
    virtual void setStageQuality(const std::string&) { }
    virtual void setFullScreen(bool) { }

    /// Handles pending platform events: sends the notices below and returns the pointer samples
    /// gathered since the last call. False once the user asked to quit.
    virtual bool pumpEvents(PointerEvents& pointers) = 0;

    Signal<> activated;
    Signal<> deactivated;
    Signal<> resized;
    Signal<OrientationNotice&> orientationChanging;
    /// Listeners may cancel the key's default action; if none does, the runtime performs it
    /// (the back key leaves the app).
    Signal<KeyDownNotice&> keyDown;
};

}
