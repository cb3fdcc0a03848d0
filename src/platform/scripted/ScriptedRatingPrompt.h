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
    bool isSupported() const override { return supports; }
    void create(const RatingPromptSettings& settings) override;
    bool isCreated() const override { return promptSettings.has_value(); }
    void appLaunched() override;
    void significantEvent() override;

    void setSupported(bool supported) { supports = supported; }
    const std::optional<RatingPromptSettings>& settings() const { return promptSettings; }
    int createCount() const { return creations; }
    /// Launches and events counted by the prompt: those after `create`.
    int launches() const { return launchCount; }
    int significantEvents() const { return events; }
    /// Every call as "create", "launch" or "event", in order, including those the prompt ignored.
    const std::vector<std::string>& calls() const { return recordedCalls; }

private:
    bool supports = true;
    std::optional<RatingPromptSettings> promptSettings;
    int creations = 0;
    int launchCount = 0;
    int events = 0;
    std::vector<std::string> recordedCalls;
};

}
