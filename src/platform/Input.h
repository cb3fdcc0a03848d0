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
        : m_keyCode(keyCode)
    {
    }
    int keyCode() const { return m_keyCode; }
    void preventDefault() { m_defaultPrevented = true; }
    bool isDefaultPrevented() const { return m_defaultPrevented; }
    /// No later listener hears this notice.
    void stopImmediatePropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

private:
    int m_keyCode;
    bool m_defaultPrevented = false;
    bool m_stopped = false;
};

constexpr int KEY_BACK = 16777238; // the Android back key, 0x1000016

}
