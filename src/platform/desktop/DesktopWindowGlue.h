#pragma once

#include <memory>
#include <platform/LifeToken.h>
#include <platform/RenderDevice.h>
#include <platform/Signal.h>

namespace platform {

class DesktopRuntime;
class DesktopServices;
class DesktopTextInput;

/// Hands the window's raw events to the desktop services that need them, for as long as it lives:
/// files dropped on the window to the photo library, typed text, keys and presses to the text fields.
class DesktopPhotoChooser;

class DesktopEventBridge {
public:
    /// With a chooser, a browse of the --photos folder shows it over the app until the user picks.
    DesktopEventBridge(
        DesktopRuntime& runtime, DesktopServices& services, DesktopPhotoChooser* chooser = nullptr);
    ~DesktopEventBridge();
    DesktopEventBridge(const DesktopEventBridge&) = delete;
    DesktopEventBridge& operator=(const DesktopEventBridge&) = delete;

private:
    DesktopRuntime& desktopRuntime;
    DesktopServices& desktopServices;
    DesktopPhotoChooser* photoChooser;
    ListenerId listener = 0;
    ListenerId chooserListener = 0;
    LifeToken lifeToken;
};

/// The window's render device with the text fields drawn above the app's picture just before each
/// frame is shown, as a phone draws its native fields above the app.
/// With a chooser, an open one is drawn over everything, across the runtime's whole stage.
std::unique_ptr<RenderDevice> withTextFieldOverlays(std::unique_ptr<RenderDevice> device,
    DesktopTextInput& textInput, DesktopPhotoChooser* chooser = nullptr,
    const DesktopRuntime* runtime = nullptr);

}
