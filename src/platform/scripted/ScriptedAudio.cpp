/*
 * Keeps lists and flags where a real device would make sound. Loading fills a map from name to
 * path, and playing consults that map to decide whether a request also counts as played. Music is
 * one current track plus a playing flag, and each call that changes them also adds a line to the
 * music log.
 */
#include "ScriptedAudio.h"

#include <cstdio>
#include <filesystem>
#include <platform/Log.h>

namespace platform {

bool ScriptedAudio::loadSound(const std::string& name, const std::string& path)
{
    // With an error code, a path that cannot be examined gives false instead of an exception. A
    // failed load leaves any earlier path under this name in place.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        logWarning("sound \"" + name + "\" not loaded: " + path + " is not a file");
        return false;
    }
    paths[name] = path;
    return true;
}

void ScriptedAudio::play(const std::string& name)
{
    requestedSounds.push_back(name);
    if (!paths.contains(name)) {
        logWarning("sound \"" + name + "\" is not loaded; nothing played");
        return;
    }
    playedSounds.push_back(name);
}

std::string ScriptedAudio::pathOf(const std::string& name) const
{
    auto found = paths.find(name);
    return found == paths.end() ? std::string() : found->second;
}

void ScriptedAudio::clearRecords()
{
    playedSounds.clear();
    requestedSounds.clear();
    recordedMusicCalls.clear();
}

namespace {
    std::string seconds(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value);
        return text;
    }
}

void ScriptedAudio::setMusic(std::shared_ptr<const AudioTrack> track)
{
    // A new track never starts by itself: playMusic has to follow.
    currentMusic = std::move(track);
    musicPlaying = false;
    recordedMusicCalls.push_back(
        currentMusic ? "set " + seconds(currentMusic->duration()) + " s" : "set none");
}

void ScriptedAudio::playMusic(double from)
{
    recordedMusicCalls.push_back("play " + seconds(from));
    // Starting at or past the end does not count as playing: a 63 s track plays from 62.9 but not
    // from 63.0. The null check must come first, since no track may be set.
    musicPlaying = currentMusic && from < currentMusic->duration();
}

void ScriptedAudio::pauseMusic()
{
    recordedMusicCalls.push_back("pause");
    musicPlaying = false;
}

}
