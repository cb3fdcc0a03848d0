#pragma once

#include "Touch.h"

#include <memory>
#include <optional>
#include <platform/Geometry.h>
#include <platform/Input.h>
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
    const std::vector<Touch>& currentTouches() const { return touches; }

    /// Taps closer than this in time (seconds) and space (stage units) count as one multi-tap.
    static constexpr double MULTITAP_TIME = 0.3;
    static constexpr double MULTITAP_DISTANCE = 25;
    /// The id of the simulated second finger.
    static constexpr int MIRROR_ID = 1;

private:
    using Kind = platform::PointerEvent::Kind;
    struct Sample {
        Kind kind;
        int id;
        double x, y; // stage units
    };
    struct Tap {
        double time, x, y;
        int count;
    };

    void addMouseSample(const platform::PointerEvent& pointer, const Sample& mouse, std::vector<Sample>& out);
    /// Applies one sample; false when it changes nothing (a move of an unknown finger, say).
    bool apply(const Sample& sample, double time, bool coalesce);
    Touch* findTouch(int id);
    void countTap(Touch& touch, double time);
    void setTargetAt(Touch& touch);
    void dispatchRound();

    Stage& rootStage;
    std::vector<Touch> touches;
    std::vector<Tap> lastTaps;
    bool shiftDown = false;
    bool ctrlDown = false;

    // The round of samples being gathered: each finger once, so a press and a release in one
    // batch still reach listeners as two events.
    std::vector<int> roundIds;
    std::vector<std::shared_ptr<DisplayObject>> roundTargets;

    // The simulated second finger, mirrored about a centre that Shift drags along with the mouse.
    bool mousePressed = false;
    bool mirrorPressed = false;
    Point mirrorCentre;
    Point mirrorPoint;
    std::optional<Point> lastMouse;
};

}
