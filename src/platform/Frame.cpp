/*
 * Runs one frame's steps in a fixed order and keeps the process-wide frame clock, an atomic that
 * threads may read while another sets it.
 */
#include "Frame.h"

#include "HttpClient.h"
#include "Runtime.h"
#include "UiQueue.h"

#include <atomic>

namespace platform {

namespace {
    std::atomic<FrameClock> currentClock = FrameClock::Device;
}

void setFrameClock(FrameClock clock) { currentClock = clock; }

FrameClock frameClock() { return currentClock; }

bool runFrame(Runtime& runtime, HttpClient* http, double seconds,
    const std::function<void(double seconds, const PointerEvents& pointers)>& advance)
{
    PointerEvents pointers;
    // A quit request does not cut the frame short: the remaining steps still run.
    const bool goOn = runtime.pumpEvents(pointers);
    if (advance) advance(seconds, pointers);
    if (http) http->pump();
    drainUiQueue();
    return goOn;
}

}
