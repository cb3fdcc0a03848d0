#pragma once

#include <memory>
#include <platform/RenderDevice.h>
#include <platform/Signal.h>

namespace platform {

class DesktopRuntime;
class DesktopServices;
class DesktopTextInput;

/// Hands the window's raw events to the desktop services that need them, for as long as it lives:
/// files dropped on the window to the photo library, typed text, keys and presses to the text fields.
class DesktopEventBridge {
public:
    DesktopEventBridge(DesktopRuntime& runtime, DesktopServices& services);
    ~DesktopEventBridge();
    DesktopEventBridge(const DesktopEventBridge&) = delete;
    DesktopEventBridge& operator=(const DesktopEventBridge&) = delete;

private:
    DesktopRuntime& m_runtime;
    ListenerId m_listener = 0;
};

/// The window's render device with the text fields drawn above the app's picture just before each
/// frame is shown, as a phone draws its native fields above the app.
std::unique_ptr<RenderDevice> withTextFieldOverlays(
    std::unique_ptr<RenderDevice> device, DesktopTextInput& textInput);

}
