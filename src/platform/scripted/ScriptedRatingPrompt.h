#pragma once

#include <optional>
#include <platform/RatingPrompt.h>
#include <string>
#include <vector>

namespace platform {

/// A rating prompt for tests: records the settings it was created with and every launch and
/// significant event, in order. It never shows anything.
class ScriptedRatingPrompt : public RatingPrompt {
public:
    bool isSupported() const override { return m_supported; }
    void create(const RatingPromptSettings& settings) override;
    bool isCreated() const override { return m_settings.has_value(); }
    void appLaunched() override;
    void significantEvent() override;

    void setSupported(bool supported) { m_supported = supported; }
    const std::optional<RatingPromptSettings>& settings() const { return m_settings; }
    int createCount() const { return m_createCount; }
    /// Launches and events counted by the prompt: those after `create`.
    int launches() const { return m_launches; }
    int significantEvents() const { return m_events; }
    /// Every call as "create", "launch" or "event", in order, including those the prompt ignored.
    const std::vector<std::string>& calls() const { return m_calls; }

private:
    bool m_supported = true;
    std::optional<RatingPromptSettings> m_settings;
    int m_createCount = 0;
    int m_launches = 0;
    int m_events = 0;
    std::vector<std::string> m_calls;
};

}
