/*
 * Maps an animation's progress to an eased ratio and looks curves up by name. ease picks the
 * formula: the cubic ones are worked out in place, the combined ones call ease again on a rescaled
 * half, and bounce and elastic go to the two helpers. Nothing here clamps its input or keeps
 * state.
 */
#include "Transitions.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace scene {

namespace {

    // Four parabolas of equal steepness, each moved to its own centre and raised so that
    // neighbours meet. At 1 / 2.75 the first gives 1, and the second gives 0.25 + 0.75 = 1 as
    // well.
    double easeOutBounce(double ratio)
    {
        constexpr double s = 7.5625;
        constexpr double p = 2.75;
        if (ratio < 1.0 / p) return s * ratio * ratio;
        if (ratio < 2.0 / p) {
            ratio -= 1.5 / p;
            return s * ratio * ratio + 0.75;
        }
        if (ratio < 2.5 / p) {
            ratio -= 2.25 / p;
            return s * ratio * ratio + 0.9375;
        }
        ratio -= 2.625 / p;
        return s * ratio * ratio + 0.984375;
    }

    double easeOutElastic(double ratio)
    {
        // The ends are returned as they are, because the formula at 1 gives about 1.0005 and would
        // leave the value slightly off its end.
        if (ratio == 0 || ratio == 1) return ratio;
        constexpr double period = 0.3;
        constexpr double shift = period / 4;
        return std::pow(2.0, -10.0 * ratio) * std::sin((ratio - shift) * (2.0 * std::numbers::pi) / period)
            + 1.0;
    }

}

double ease(Transition transition, double ratio)
{
    switch (transition) {
    case Transition::Linear:
        return ratio;
    case Transition::EaseIn:
        return ratio * ratio * ratio;
    case Transition::EaseOut: {
        double inverse = ratio - 1.0;
        return inverse * inverse * inverse + 1.0;
    }
    // Each half is stretched to 0..1, eased, then halved: 0.75 becomes EaseOut of 0.5, which is
    // 0.875, and the result is 0.9375.
    case Transition::EaseInOut:
        return ratio < 0.5 ? 0.5 * ease(Transition::EaseIn, ratio * 2.0)
                           : 0.5 * ease(Transition::EaseOut, (ratio - 0.5) * 2.0) + 0.5;
    case Transition::EaseOutIn:
        return ratio < 0.5 ? 0.5 * ease(Transition::EaseOut, ratio * 2.0)
                           : 0.5 * ease(Transition::EaseIn, (ratio - 0.5) * 2.0) + 0.5;
    case Transition::EaseInBounce:
        return 1.0 - easeOutBounce(1.0 - ratio);
    case Transition::EaseOutBounce:
        return easeOutBounce(ratio);
    case Transition::EaseOutElastic:
        return easeOutElastic(ratio);
    }
    return ratio;
}

Transition transitionByName(std::string_view name)
{
    struct Named {
        std::string_view name;
        Transition transition;
    };
    static constexpr Named table[] = {
        { "linear", Transition::Linear },
        { "easeIn", Transition::EaseIn },
        { "easeOut", Transition::EaseOut },
        { "easeInOut", Transition::EaseInOut },
        { "easeOutIn", Transition::EaseOutIn },
        { "easeInBounce", Transition::EaseInBounce },
        { "easeOutBounce", Transition::EaseOutBounce },
        { "easeOutElastic", Transition::EaseOutElastic },
    };
    for (auto& entry : table) {
        if (entry.name == name) return entry.transition;
    }
    // With NDEBUG defined the assert vanishes and an unknown name yields Linear.
    assert(false && "unknown transition name: use one of the names listed in Transitions.h");
    return Transition::Linear;
}

}
