#pragma once

#include <vector>

namespace platform {

/// One pointer sample in device pixels. Touch screens give one id per finger; the mouse is id 0.
struct PointerEvent {
    enum class Kind { Down, Move, Up, Hover };
    Kind kind = Kind::Move;
    int id = 0;
    double x = 0;
    double y = 0;
    bool shift = false; // held modifiers, for the simulated second finger
    bool ctrl = false;
    bool alt = false;
};

using PointerEvents = std::vector<PointerEvent>;

/// A key press with a default action the app may cancel (the platform's back navigation).
class KeyDownNotice {
public:
    explicit KeyDownNotice(int keyCode)
        : pressedKey(keyCode)
    {
    }
    int keyCode() const { return pressedKey; }
    void preventDefault() { defaultPrevented = true; }
    bool isDefaultPrevented() const { return defaultPrevented; }
    /// No later listener hears this notice.
    void stopImmediatePropagation() { stopped = true; }
    bool isStopped() const { return stopped; }

private:
    int pressedKey;
    bool defaultPrevented = false;
    bool stopped = false;
};

constexpr int KEY_BACK = 16777238; // the Android back key, 0x1000016

/// Key codes of the keys text fields and the player act on (what `KeyDownNotice` carries).
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_SPACE = 32;
constexpr int KEY_END = 35;
constexpr int KEY_HOME = 36;
constexpr int KEY_LEFT = 37;
constexpr int KEY_UP = 38;
constexpr int KEY_RIGHT = 39;
constexpr int KEY_DOWN = 40;
constexpr int KEY_DELETE = 46;

}
