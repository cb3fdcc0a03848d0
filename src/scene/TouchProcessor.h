#pragma once

#include "Touch.h"

#include <platform/Geometry.h>
#include <platform/Input.h>

#include <map>
#include <vector>

namespace scene {

class Stage;

/// Turns pointer samples into touches on the stage: hit test from the top when a touch begins,
/// phases began / moved / stationary / ended / hover, and one "touch" event per touched target
/// per batch. The mouse becomes touch 0; with Ctrl held a second touch mirrored about the stage
/// centre appears (pinch and twist), with Shift as well both move together.
class TouchProcessor {
public:
    explicit TouchProcessor(Stage& stage);

    /// `viewport` and the stage size map device pixels to stage units. `time` is the clock in
    /// seconds, for tap counts.
    void process(const platform::PointerEvents& pointers, const platform::Rectangle& viewport, double time);

    /// The touches currently down or hovering, in stage coordinates.
    const std::vector<Touch>& currentTouches() const { return m_touches; }

private:
    Stage& m_stage;
    std::vector<Touch> m_touches;
    std::map<int, std::pair<double, double>> m_lastTap; // per id: time and place of the last tap
};

}
