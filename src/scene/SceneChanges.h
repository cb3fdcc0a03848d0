#pragma once

#include <cstdint>

namespace scene {

/// Everything that can change what a stage shows (a property, a child, a texture's pixels, a clip,
/// a running tween) moves this count on; a renderer draws a frame only when it moved since the
/// last frame it showed. One count for every tree: a change off the stage costs at most one frame.
inline uint64_t sceneChangeCount = 0;

inline void markSceneChanged() { ++sceneChangeCount; }

/// Sets a field and counts a change when the value differs (NaN always counts).
template <typename T> inline void setChanged(T& field, const T& value)
{
    if (field == value) return;
    field = value;
    markSceneChanged();
}

}
