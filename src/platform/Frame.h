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
bool runFrame(Runtime& runtime, HttpClient* http, double seconds,
    const std::function<void(double seconds, const PointerEvents& pointers)>& advance);

}
