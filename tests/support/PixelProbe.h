#pragma once

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iomanip>
#include <sstream>

namespace support {

/// Passes when every channel of two 0xAARRGGBB colours differs by at most `tolerance`; renderers
/// round blends and edges a little differently, so pixel probes allow a few steps.
inline ::testing::AssertionResult colorNear(uint32_t actual, uint32_t expected, int tolerance = 3)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            std::ostringstream message;
            message << std::hex << std::uppercase << std::setfill('0') << "0x" << std::setw(8) << actual
                    << " is not near 0x" << std::setw(8) << expected;
            return ::testing::AssertionFailure() << message.str();
        }
    }
    return ::testing::AssertionSuccess();
}

}
