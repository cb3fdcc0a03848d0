#pragma once

namespace scene {

/// Anything a scheduler advances once per frame.
class Animatable {
public:
    virtual ~Animatable() = default;
    virtual void advanceTime(double seconds) = 0;
    /// A finished animatable is dropped by its scheduler after the advance that finished it.
    virtual bool isComplete() const { return false; }
    /// The display object a tween aims at, for removal by target; none for other work.
    virtual const void* tweenTarget() const { return nullptr; }
};

}
