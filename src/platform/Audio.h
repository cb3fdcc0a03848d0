#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

/// A decoded sound track: interleaved signed 16-bit samples.
struct AudioTrack {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;

    double duration() const
    {
        return sampleRate > 0 && channels > 0 ? double(samples.size()) / channels / sampleRate : 0;
    }
};

/// Short sounds played by name, fire and forget, and one music track beside them.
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

    /// The music track that `playMusic` plays, on a channel the sounds never take. Setting another
    /// (or none) stops the one playing. The track is shared, not copied.
    virtual void setMusic(std::shared_ptr<const AudioTrack> track) = 0;
    /// Plays the music from `seconds` into it, replacing whatever part of it was playing; past its
    /// end nothing plays.
    virtual void playMusic(double seconds) = 0;
    /// Silences the music where it stands.
    virtual void pauseMusic() = 0;
    /// Told once a frame where the playing music should stand: a device whose sound clock has
    /// drifted from the picture's by more than a tenth of a second plays on from there.
    virtual void keepMusicAt(double seconds) = 0;
    virtual bool isMusicPlaying() const = 0;
};

}
