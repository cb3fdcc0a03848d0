#pragma once

#include <string>

namespace platform {

/// Everything the store's rating prompt is created with, in the order it takes them.
struct RatingPromptSettings {
    std::string storeId;
    std::string title;
    std::string message;
    std::string rateNowLabel;
    std::string declineLabel;
    std::string neverAgainLabel;
    int minLaunchesTilPrompt = 0;
    int minEventsTilPrompt = 0;
    int minDaysTilPrompt = 0;
    int coolDownDays = 0;
    bool operator==(const RatingPromptSettings&) const = default;
};

/// Asks the user to rate the app once its thresholds are met; it keeps its own counts and dates.
class RatingPrompt {
public:
    virtual ~RatingPrompt() = default;
    virtual bool isSupported() const = 0;
    /// Later calls replace the settings of the prompt that exists.
    virtual void create(const RatingPromptSettings& settings) = 0;
    virtual bool isCreated() const = 0;
    /// One launch of the app; may show the prompt. Ignored before `create`.
    virtual void appLaunched() = 0;
    /// One significant event; may show the prompt. Ignored before `create`.
    virtual void significantEvent() = 0;
};

}
