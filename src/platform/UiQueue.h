#pragma once

#include <functional>

namespace platform {

/// Work handed to the UI thread by worker threads (network answers, decoded pictures, camera
/// frames). Safe to call from any thread; the work runs inside `drainUiQueue` on the UI thread.
void postToUiThread(std::function<void()> work);
/// Runs everything posted so far, in order. Called once per frame by the main loop or the harness.
void drainUiQueue();

}
