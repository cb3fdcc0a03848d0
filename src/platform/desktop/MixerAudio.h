#pragma once

#include <map>
#include <memory>
#include <platform/Audio.h>
#include <set>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace platform {

/// Sounds on SDL2_mixer, one chunk per name, played on free channels. Without an audio device (a
/// server, CI) it runs silent: files are still decoded and checked, plays are accepted and dropped.
class MixerAudio : public Audio {
public:
    struct Options {
        /// Skip the real device and run silent from the start (tests).
        bool silent = false;
        /// Sounds that can play at once.
        int channels = 16;
    };

    MixerAudio();
    explicit MixerAudio(Options options);
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    bool loadSound(const std::string& name, const std::string& path) override;
    bool hasSound(const std::string& name) const override;
    void play(const std::string& name) override;
    void setMusic(std::shared_ptr<const AudioTrack> track) override;
    void playMusic(double seconds) override;
    void pauseMusic() override;
    void keepMusicAt(double seconds) override;
    bool isMusicPlaying() const override;

    /// True when no real audio device is open.
    bool isSilent() const { return muted; }
    /// Plays started (or, when silent, accepted) since creation.
    int playCount() const { return plays; }

private:
    struct ChunkDeleter {
        void operator()(Mix_Chunk* chunk) const;
    };
    bool openDevice(bool dummyDriver);

    bool audioStarted = false; // SDL's audio subsystem
    bool mixerOpen = false; // a mixer on a real or a dummy device
    bool muted = true;
    int plays = 0;
    std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkDeleter>> chunks;
    std::set<std::string> checkedOnly; // sounds known without a mixer to decode them
    // The music, converted once to the device's format; the playing chunk points into it.
    std::shared_ptr<const AudioTrack> music;
    std::vector<uint8_t> musicBytes;
    int musicBytesPerSecond = 0;
    int musicFrameBytes = 1;
    std::unique_ptr<Mix_Chunk, ChunkDeleter> musicChunk;
    bool musicPlaying = false; // without a mixer: what the app asked
    double musicFrom = 0; // where the last play started, in the track
    double musicStartedAt = 0; // when, on the steady clock, in seconds
};

}
