#include "ScriptedAudio.h"

#include <cstdio>
#include <filesystem>
#include <platform/Log.h>

namespace platform {

bool ScriptedAudio::loadSound(const std::string& name, const std::string& path)
{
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
    m_requested.push_back(name);
    if (!paths.contains(name)) {
        logWarning("sound \"" + name + "\" is not loaded; nothing played");
        return;
    }
    m_played.push_back(name);
}

std::string ScriptedAudio::pathOf(const std::string& name) const
{
    auto found = paths.find(name);
    return found == paths.end() ? std::string() : found->second;
}

void ScriptedAudio::clearRecords()
{
    m_played.clear();
    m_requested.clear();
    m_musicCalls.clear();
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
    m_music = std::move(track);
    musicPlaying = false;
    m_musicCalls.push_back(m_music ? "set " + seconds(m_music->duration()) + " s" : "set none");
}

void ScriptedAudio::playMusic(double from)
{
    m_musicCalls.push_back("play " + seconds(from));
    musicPlaying = m_music && from < m_music->duration();
}

void ScriptedAudio::pauseMusic()
{
    m_musicCalls.push_back("pause");
    musicPlaying = false;
}

}
