#pragma once

#include <string>

namespace snowtrot {

/// Asks the user to rate the app once a video was shared: configures the rating prompt, reports
/// launches and counts a significant event each time a share-success modal is left. Never instantiated.
class RatePromptHelper {
public:
    RatePromptHelper() = delete;

    static constexpr const char* title = "Rate Snowtrot";
    static constexpr const char* message
        = "What sweet Holiday moves you have! \u00A0If you like Snowtrot, would you help us by rating it?";
    static constexpr const char* rateNowLabel = "Rate It Now";
    static constexpr const char* declineLabel = "Maybe Later";
    static constexpr const char* neverAgainLabel = "No Thanks\u00A0";
    static constexpr int minLaunchesTilPrompt = 0;
    static constexpr int minEventsTilPrompt = 1;
    static constexpr int minDaysTilPrompt = 0;
    static constexpr int coolDownDays = 2;

    /// The app's identifier in the store, a packaged setting.
    static std::string storeId();

    /// Creates the prompt once, where the device has one.
    static void initialize();
    /// Tells the prompt of a launch, once it exists.
    static void wakeUp();
    /// Counts one significant event, once the prompt exists.
    static void rateNow();

private:
    static inline bool created = false;
};

}
