#pragma once

#include <map>
#include <platform/Audio.h>
#include <string>
#include <vector>

namespace platform {

/// Sounds for tests: a sound loads when its file exists, and every play is recorded in order.
class ScriptedAudio : public Audio {
public:
    bool loadSound(const std::string& name, const std::string& path) override;
    bool hasSound(const std::string& name) const override { return paths.contains(name); }
    void play(const std::string& name) override;
    void setAmbientMode() override { ambient = true; }
    void setMusic(std::shared_ptr<const AudioTrack> track) override;
    void playMusic(double seconds) override;
    void pauseMusic() override;
    /// A scripted device keeps perfect time, so nothing is ever corrected.
    void keepMusicAt(double) override { }
    bool isMusicPlaying() const override { return musicPlaying; }

    /// What was asked of the music, in order: "set 63.000 s", "set none", "play 12.500", "pause".
    const std::vector<std::string>& musicCalls() const { return recordedMusicCalls; }
    const std::shared_ptr<const AudioTrack>& music() const { return currentMusic; }

    /// The loaded sounds that played, in order.
    const std::vector<std::string>& played() const { return playedSounds; }
    /// Every name the app asked to play, loaded or not, in order.
    const std::vector<std::string>& requested() const { return requestedSounds; }
    bool ambientMode() const { return ambient; }
    /// The file a sound was loaded from; empty when it was not.
    std::string pathOf(const std::string& name) const;
    void clearRecords();

private:
    std::map<std::string, std::string> paths;
    std::vector<std::string> playedSounds;
    std::vector<std::string> requestedSounds;
    bool ambient = false;
    std::shared_ptr<const AudioTrack> currentMusic;
    std::vector<std::string> recordedMusicCalls;
    bool musicPlaying = false;
};

}
