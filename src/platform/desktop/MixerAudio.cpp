#include "MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <array>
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

void MixerAudio::ChunkDeleter::operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }

MixerAudio::MixerAudio()
    : MixerAudio(Options {})
{
}

MixerAudio::MixerAudio(Options options)
{
    if (!options.silent && openDevice(false)) {
        m_silent = false;
    } else {
        if (!options.silent)
            logInfo(
                std::string("no audio device could be opened (") + SDL_GetError() + "); sounds stay silent");
        // SDL's dummy driver gives the mixer somewhere to decode and play into, so files are
        // checked exactly as on a real device.
        if (!openDevice(true))
            logInfo(std::string("no mixer either (") + SDL_GetError() + "); sounds are only checked");
    }
    if (m_mixerOpen) Mix_AllocateChannels(options.channels);
}

bool MixerAudio::openDevice(bool dummyDriver)
{
    std::optional<std::string> previousDriver;
    if (dummyDriver) {
        if (const char* hint = SDL_GetHint(SDL_HINT_AUDIODRIVER)) previousDriver = hint;
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    }
    bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    bool opened = started && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
    if (dummyDriver) {
        if (previousDriver)
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, previousDriver->c_str(), SDL_HINT_OVERRIDE);
        else
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    if (!opened) {
        if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_audioStarted = true;
    m_mixerOpen = true;
    return true;
}

MixerAudio::~MixerAudio()
{
    m_chunks.clear();
    if (m_mixerOpen) Mix_CloseAudio();
    if (m_audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudio::loadSound(const std::string& name, const std::string& path)
{
    if (!m_mixerOpen) {
        std::string reason;
        if (!looksLikeSound(path, reason)) {
            logWarning("sound \"" + name + "\" not loaded: " + path + " " + reason);
            return false;
        }
        m_checkedOnly.insert(name);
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
    m_chunks[name].reset(chunk);
    return true;
}

bool MixerAudio::hasSound(const std::string& name) const
{
    return m_chunks.contains(name) || m_checkedOnly.contains(name);
}

void MixerAudio::play(const std::string& name)
{
    auto found = m_chunks.find(name);
    if (found == m_chunks.end()) {
        if (m_checkedOnly.contains(name)) {
            ++m_playCount;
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
    ++m_playCount;
}

}
