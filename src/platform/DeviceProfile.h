#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A phone or tablet the desktop window, the headless demo and the tests pretend to be: its screen in pixels
/// (landscape) and the device strings the app reads to pick its platform rules.
struct DeviceProfile {
    std::string name;
    int width = 0;
    int height = 0;
    std::string manufacturer;
    std::string osDescription;
    std::string summary; // one line for --help
};

/// Every profile `--device` accepts, in the order --help lists them.
const std::vector<DeviceProfile>& deviceProfiles();
/// The profile of that name, or none.
const DeviceProfile* findDeviceProfile(std::string_view name);
/// The profile used when no --device is given.
const DeviceProfile& defaultDeviceProfile();
/// The profiles with their sizes and strings, one per line, for --help.
std::string describeDeviceProfiles();

}
