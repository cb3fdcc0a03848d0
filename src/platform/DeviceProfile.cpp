/*
 * Holds a fixed table of simulated devices, looks entries up by exact name and prints the table as
 * text. The lookups hand out pointers and references into the table itself, which is never
 * changed, so they stay valid until the program ends. The table is built during static
 * initialisation, so initialisers in other source files must not rely on it.
 */
#include "DeviceProfile.h"

#include <algorithm>
#include <sstream>

namespace platform {

namespace {

    // The app tells iOS from Android by "iOS" in the manufacturer, iOS 7 by the character at index 10
    // of the OS description, and the first iPad by "ipad1" in it: these strings keep that layout.
    const std::vector<DeviceProfile> profiles = {
        { "iphone5-ios7", 1136, 640, "iOS Apple", "iPhone OS 7.1 iPhone5,2", "iPhone 5 on iOS 7.1" },
        { "iphone5-ios8", 1136, 640, "iOS Apple", "iPhone OS 8.1 iPhone5,2", "iPhone 5 on iOS 8.1" },
        { "iphone4-ios7", 960, 640, "iOS Apple", "iPhone OS 7.1 iPhone3,1", "iPhone 4 on iOS 7.1" },
        { "ipad1", 1024, 768, "iOS Apple", "iPhone OS 5.1.1 iPad1,1", "first-generation iPad on iOS 5.1.1" },
        { "ipad-ios8", 2048, 1536, "iOS Apple", "iPhone OS 8.1 iPad4,1",
            "Retina iPad on iOS 8.1, shown scaled to fit the desktop" },
        { "android-800x480", 800, 480, "Android Linux", "Linux 3.4.0", "Android phone, 800 x 480" },
        { "android-1280x720", 1280, 720, "Android Linux", "Linux 3.4.0", "Android phone, 1280 x 720" },
        { "desktop-480x320", 480, 320, "Desktop Linux", "Linux", "plain desktop window at the design size" },
    };

}

const std::vector<DeviceProfile>& deviceProfiles() { return profiles; }

const DeviceProfile* findDeviceProfile(std::string_view name)
{
    for (auto& profile : profiles) {
        if (profile.name == name) return &profile;
    }
    // An unknown name gives null, which callers have to check.
    return nullptr;
}

// Dereferenced without a check, so the table must keep an entry with this name.
const DeviceProfile& defaultDeviceProfile() { return *findDeviceProfile("iphone5-ios8"); }

std::string describeDeviceProfiles()
{
    std::ostringstream out;
    for (auto& profile : profiles) {
        // Pads names to a column of 18: "ipad1" gets 13 spaces and "android-1280x720" gets 2, so
        // the sizes line up.
        out << "  " << profile.name << std::string(std::max<size_t>(1, 18 - profile.name.size()), ' ')
            << profile.width << " x " << profile.height << "  \"" << profile.manufacturer << "\", \""
            << profile.osDescription << "\"  " << profile.summary;
        // Asking for the default here keeps the mark right when another profile is made the
        // default.
        if (profile.name == defaultDeviceProfile().name) out << " (default)";
        out << '\n';
    }
    return out.str();
}

}
