#pragma once

#include <functional>
#include <platform/Input.h>

namespace platform {

class HttpClient;
class Runtime;

/// One frame of the app, written once for the desktop window, the headless demo and the tests:
/// the runtime's events and the pointer samples gathered since the last frame, then `advance`
/// with them (the renderer's frame: touches, tweens, per-frame work, drawing), then the HTTP
/// answers (`http` may be none), then the work posted to the UI thread, so that anything an answer
/// posted runs in the same frame. False when the user asked to quit.
/// What a frame's time is. On a device frames follow the display, and a frame never waits for
/// work on a worker: it takes what is ready. On a virtual clock (tests, headless renders) time is
/// stepped, and work on workers counts as taking none: a frame waits for what it needs, so that the
/// same frames do the same work on every machine.
enum class FrameClock { Device, Virtual };
void setFrameClock(FrameClock clock);
FrameClock frameClock();

bool runFrame(Runtime& runtime, HttpClient* http, double seconds,
    const std::function<void(double seconds, const PointerEvents& pointers)>& advance);

}
