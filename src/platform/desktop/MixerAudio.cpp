/*
 * Plays named sounds and one music track through SDL2_mixer, falling back from the real device to
 * SDL's dummy driver and then to no mixer at all. Sounds are decoded into chunks when loaded and
 * go to whichever channel is free. Music is converted once into a byte buffer, and each start
 * wraps the rest of that buffer in a new chunk on a channel of its own. Its position is reckoned
 * from a steady clock, which also serves when there is nothing to play into. Chunks have to go
 * before the buffer they point into and before the mixer closes.
 */
#include "MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <platform/Log.h>

namespace platform {

namespace {

    // Without any mixer the file is still checked: a WAV must decode, an Ogg must carry its signature.
    bool looksLikeSound(const std::string& path, std::string& reason)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            reason = "cannot be opened";
            return false;
        }
        std::array<char, 4> magic {};
        file.read(magic.data(), magic.size());
        // A WAV is decoded in full and thrown away, so damage past the header is noticed too; for
        // an Ogg only the first four bytes are looked at. A file shorter than four bytes matches
        // neither.
        if (file.gcount() == 4 && std::memcmp(magic.data(), "RIFF", 4) == 0) {
            SDL_AudioSpec format;
            Uint8* buffer = nullptr;
            Uint32 length = 0;
            if (!SDL_LoadWAV(path.c_str(), &format, &buffer, &length)) {
                reason = SDL_GetError();
                return false;
            }
            SDL_FreeWAV(buffer);
            return true;
        }
        if (file.gcount() == 4 && std::memcmp(magic.data(), "OggS", 4) == 0) return true;
        reason = "is neither WAV nor Ogg";
        return false;
    }

}

// Mix_FreeChunk halts any channel still playing the chunk. For a chunk made by Mix_QuickLoad_RAW
// it leaves the samples alone, so musicBytes stays owned by its vector.
void MixerAudio::ChunkDeleter::operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }

MixerAudio::MixerAudio()
    : MixerAudio(Options {})
{
}

MixerAudio::MixerAudio(Options options)
{
    // Only a real device clears muted; a mixer on the dummy driver still counts as silent.
    if (!options.silent && openDevice(false)) {
        muted = false;
    } else {
        if (!options.silent)
            logInfo(
                std::string("no audio device could be opened (") + SDL_GetError() + "); sounds stay silent");
        // SDL's dummy driver gives the mixer somewhere to decode and play into, so files are
        // checked exactly as on a real device.
        if (!openDevice(true))
            logInfo(std::string("no mixer either (") + SDL_GetError() + "); sounds are only checked");
    }
    if (mixerOpen) {
        // Channel 0 is the music's alone.
        Mix_AllocateChannels(options.channels + 1);
        // Reserving keeps the first channel out of the search that Mix_PlayChannel(-1) makes, so
        // an effect cannot take the music's place. With the default 16 sounds there are 17
        // channels.
        Mix_ReserveChannels(1);
    }
}

bool MixerAudio::openDevice(bool dummyDriver)
{
    // Copied into a string because the pointer SDL returns need not outlive the change of the
    // hint.
    std::optional<std::string> previousDriver;
    if (dummyDriver) {
        if (const char* hint = SDL_GetHint(SDL_HINT_AUDIODRIVER)) previousDriver = hint;
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    }
    bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    bool opened = started && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
    // SDL reads the hint while the subsystem starts, so it can be put back right after, whether or
    // not opening worked. Later audio starts in the process then choose their driver as before.
    if (dummyDriver) {
        if (previousDriver)
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, previousDriver->c_str(), SDL_HINT_OVERRIDE);
        else
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    if (!opened) {
        // The driver is chosen when the subsystem starts, so a failed real attempt has to shut it
        // down before the dummy one can take effect.
        if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    audioStarted = true;
    mixerOpen = true;
    return true;
}

MixerAudio::~MixerAudio()
{
    // Chunks are freed while the mixer is still open, and the mixer is closed before the SDL
    // subsystem beneath it. Left to the members' own destructors, the chunks would be freed after
    // both.
    musicChunk.reset();
    chunks.clear();
    if (mixerOpen) Mix_CloseAudio();
    if (audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudio::loadSound(const std::string& name, const std::string& path)
{
    // A failed load, here or below, returns before anything is stored, so a sound already known by
    // that name stays usable.
    if (!mixerOpen) {
        std::string reason;
        if (!looksLikeSound(path, reason)) {
            logWarning("sound \"" + name + "\" not loaded: " + path + " " + reason);
            return false;
        }
        checkedOnly.insert(name);
        return true;
    }
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) {
        logWarning("sound \"" + name + "\" not loaded from " + path + ": " + SDL_GetError());
        return false;
    }
    // The file is closed here rather than by the mixer, which skips that on some of its failures.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
    SDL_RWclose(file);
    if (!chunk) {
        logWarning("sound \"" + name + "\" not loaded from " + path + ": " + Mix_GetError());
        return false;
    }
    // Replacing a sound frees the old chunk, which also stops it where it still plays.
    chunks[name].reset(chunk);
    return true;
}

bool MixerAudio::hasSound(const std::string& name) const
{
    return chunks.contains(name) || checkedOnly.contains(name);
}

void MixerAudio::play(const std::string& name)
{
    auto found = chunks.find(name);
    if (found == chunks.end()) {
        // Without a mixer an accepted play still counts, so playCount moves as it would with
        // sound. Unknown names and dropped sounds do not count.
        if (checkedOnly.contains(name)) {
            ++plays;
            return;
        }
        logWarning("sound \"" + name + "\" is not loaded; nothing played");
        return;
    }
    // Every channel busy: this sound is dropped rather than cutting one that plays.
    if (Mix_PlayChannel(-1, found->second.get(), 0) < 0) {
        logDebug("sound \"" + name + "\" dropped: " + Mix_GetError());
        return;
    }
    ++plays;
}

namespace {
    constexpr int kMusicChannel = 0;

    // Only the difference between two readings means anything. The steady clock is not moved by
    // changes to the system time.
    double steadySeconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
}

void MixerAudio::setMusic(std::shared_ptr<const AudioTrack> track)
{
    // The chunk goes first, as it points into musicBytes and its channel may still be reading
    // there.
    musicChunk.reset();
    musicBytes.clear();
    musicPlaying = false;
    music = std::move(track);
    // The track is kept even so: playMusic and isMusicPlaying then work from its duration and the
    // flag alone.
    if (!music || !mixerOpen || music->samples.empty()) return;
    // The mixer is asked for its actual format, since the device may differ from what openDevice
    // requested.
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    if (!Mix_QuerySpec(&frequency, &format, &channels)) return;
    SDL_AudioCVT conversion;
    if (SDL_BuildAudioCVT(&conversion, AUDIO_S16SYS, Uint8(music->channels), music->sampleRate, format,
            Uint8(channels), frequency)
        < 0) {
        logWarning(std::string("the music cannot be converted for the audio device: ") + SDL_GetError());
        return;
    }
    const size_t length = music->samples.size() * sizeof(int16_t);
    // SDL converts in place and may need room for len_mult times the input on the way, so the
    // buffer is enlarged before the copy.
    musicBytes.resize(length * size_t(std::max(1, conversion.len_mult)));
    std::memcpy(musicBytes.data(), music->samples.data(), length);
    conversion.buf = musicBytes.data();
    conversion.len = int(length);
    if (conversion.needed && SDL_ConvertAudio(&conversion) < 0) {
        logWarning(std::string("the music cannot be converted for the audio device: ") + SDL_GetError());
        musicBytes.clear();
        return;
    }
    // Cut to the converted length, because playMusic takes the vector's size as the end of the
    // track.
    musicBytes.resize(size_t(conversion.needed ? conversion.len_cvt : conversion.len));
    musicFrameBytes = int(SDL_AUDIO_BITSIZE(format) / 8) * channels;
    // For 16-bit stereo at 44100 Hz a frame is 4 bytes and a second 176400.
    musicBytesPerSecond = musicFrameBytes * frequency;
}

void MixerAudio::playMusic(double seconds)
{
    if (!music) return;
    musicPlaying = seconds < music->duration();
    musicFrom = seconds;
    musicStartedAt = steadySeconds();
    if (!mixerOpen || musicBytes.empty()) return;
    musicChunk.reset();
    // Rounded down to a whole frame, as starting inside one would mix up bytes or channels. At
    // 176400 bytes a second, 0.50001 s gives 88201, which becomes 88200.
    const size_t offset = size_t(std::max(0.0, seconds) * musicBytesPerSecond) / size_t(musicFrameBytes)
        * size_t(musicFrameBytes);
    // At or past the end nothing starts; the old chunk is already gone, so the music counts as
    // stopped.
    if (offset >= musicBytes.size()) return;
    // The chunk borrows these bytes without copying, so musicBytes must not be resized or cleared
    // while it exists.
    musicChunk.reset(Mix_QuickLoad_RAW(musicBytes.data() + offset, Uint32(musicBytes.size() - offset)));
    if (musicChunk && Mix_PlayChannel(kMusicChannel, musicChunk.get(), 0) < 0)
        logWarning(std::string("the music cannot play: ") + Mix_GetError());
}

void MixerAudio::keepMusicAt(double seconds)
{
    if (!isMusicPlaying()) return;
    // Started at 10 s three seconds ago, the music is taken to be at 13 s: a request for 13.05
    // leaves it alone, one for 13.2 restarts it there. The tolerance spares small timing
    // differences an audible jump.
    const double heard = musicFrom + (steadySeconds() - musicStartedAt);
    if (std::abs(heard - seconds) > 0.1) playMusic(seconds);
}

void MixerAudio::pauseMusic()
{
    musicPlaying = false;
    // The chunk stays on its paused channel; playing again goes through playMusic, which replaces
    // it and needs a position.
    if (mixerOpen && musicChunk) Mix_Pause(kMusicChannel);
}

bool MixerAudio::isMusicPlaying() const
{
    if (!mixerOpen || musicBytes.empty()) return musicPlaying;
    // Mix_Playing also reports a paused channel as playing, hence the second question.
    return musicChunk && Mix_Playing(kMusicChannel) && !Mix_Paused(kMusicChannel);
}

}
