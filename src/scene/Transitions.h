#pragma once

#include <string_view>

namespace scene {

enum class Transition {
    Linear,
    EaseIn,
    EaseOut,
    EaseInOut,
    EaseOutIn,
    EaseInBounce,
    EaseOutBounce,
    EaseOutElastic
};

/// The eased ratio (0 at 0, 1 at 1) of an animation's progress 0..1, by the standard formulas:
/// cubic for ease-in / out, the four-segment bounce, and the damped sine for elastic.
double ease(Transition transition, double ratio);
/// By name: "linear", "easeIn", "easeOut", "easeInOut", "easeOutIn", "easeInBounce", "easeOutBounce",
/// "easeOutElastic"; an unknown name is a programmer error.
Transition transitionByName(std::string_view name);

}
