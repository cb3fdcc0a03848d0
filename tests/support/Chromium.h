#pragma once

#include <string>
#include <vector>

namespace support {

/// Chromium's path, or empty when it is not installed.
std::string findChromium();

/// Runs headless Chromium once with a fresh profile in `profile` and these further arguments
/// (--dump-dom, --screenshot=FILE, --window-size=W,H, a page address); its standard output. It is
/// killed when it runs longer than `timeoutSeconds`.
std::string runChromium(const std::string& chromium, const std::string& profile,
    const std::vector<std::string>& more, int timeoutSeconds = 60);

}
