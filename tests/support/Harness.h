#pragma once

// The tests drive the app through the same driver as the demo.
#include <driver/AppDriver.h>
#include <support/TempDirectory.h>

namespace support {

using platform::Point;
using Harness = driver::AppDriver;
using HarnessConfig = driver::DriverConfig;

}
