/*
 * Passes set-up, launches and significant events on to the platform's rating prompt; launches and
 * events are dropped until initialize has created the prompt, so it has to run first.
 */
#include "RatePromptHelper.h"

#include "AppSettings.h"

#include <platform/RatingPrompt.h>
#include <platform/Services.h>

namespace snowtrot {

namespace {

    platform::RatingPrompt* prompt()
    {
        auto* service = platform::services().ratingPrompt;
        return service && service->isSupported() ? service : nullptr;
    }

}

std::string RatePromptHelper::storeId() { return AppSettings::get(AppSettings::STORE_ID); }

void RatePromptHelper::initialize()
{
    auto* service = prompt();
    if (!service || created) return;
    service->create({ storeId(), title, message, rateNowLabel, declineLabel, neverAgainLabel,
        minLaunchesTilPrompt, minEventsTilPrompt, minDaysTilPrompt, coolDownDays });
    // Set only after a create, so an earlier call on a device without the service does not block a
    // later one.
    created = true;
}

void RatePromptHelper::wakeUp()
{
    if (auto* service = prompt(); service && created) service->appLaunched();
}

void RatePromptHelper::rateNow()
{
    if (auto* service = prompt(); service && created) service->significantEvent();
}

}
