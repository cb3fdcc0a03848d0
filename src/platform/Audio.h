#pragma once

#include <string>

namespace platform {

/// Short sounds played by name, fire and forget.
class Audio {
public:
    virtual ~Audio() = default;
    /// Loads a WAV or OGG file under `name`; false (and a log line) when it cannot be read.
    virtual bool loadSound(const std::string& name, const std::string& path) = 0;
    virtual bool hasSound(const std::string& name) const = 0;
    /// Plays once on a free channel; an unknown name logs a line and plays nothing.
    virtual void play(const std::string& name) = 0;
    /// Ambient mode: the app's sounds mix with other audio and follow the silent switch.
    virtual void setAmbientMode() { }
};

}
