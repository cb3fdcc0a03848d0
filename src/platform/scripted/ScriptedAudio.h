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
    bool hasSound(const std::string& name) const override { return m_paths.contains(name); }
    void play(const std::string& name) override;
    void setAmbientMode() override { m_ambientMode = true; }

    /// The loaded sounds that played, in order.
    const std::vector<std::string>& played() const { return m_played; }
    /// Every name the app asked to play, loaded or not, in order.
    const std::vector<std::string>& requested() const { return m_requested; }
    bool ambientMode() const { return m_ambientMode; }
    /// The file a sound was loaded from; empty when it was not.
    std::string pathOf(const std::string& name) const;
    void clearRecords();

private:
    std::map<std::string, std::string> m_paths;
    std::vector<std::string> m_played;
    std::vector<std::string> m_requested;
    bool m_ambientMode = false;
};

}
