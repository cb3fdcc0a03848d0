#pragma once

#include <platform/desktop/DesktopRuntime.h>
#include <string>

namespace demo {

/// What the headless demo needs from the command line.
struct DemoOptions {
    /// Where the screenshots, the video, the end card and the page go.
    std::string folder = "build/demo";
    std::string install;
    /// Empty: a fresh temporary folder, removed at the end.
    std::string storage;
    const platform::DeviceProfile* profile = nullptr;
};

/// The road of one dance on the scripted device, as a user would take it: a head from the camera
/// roll placed by hand, four more heads, the whole dance recorded frame by frame, the end card and
/// the carousel, then the share through the web service named in the settings. Returns the exit
/// status: 0 also when sharing was skipped for want of a service (and says why).
int runDemoRoad(const DemoOptions& options);

}
