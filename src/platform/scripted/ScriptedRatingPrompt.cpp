/*
 * Calls are logged before the created check, so launches and events that come too early appear in
 * the log but not in the counts.
 */
#include "ScriptedRatingPrompt.h"

namespace platform {

void ScriptedRatingPrompt::create(const RatingPromptSettings& settings)
{
    promptSettings = settings;
    ++creations;
    recordedCalls.push_back("create");
}

void ScriptedRatingPrompt::appLaunched()
{
    recordedCalls.push_back("launch");
    if (isCreated()) ++launchCount;
}

void ScriptedRatingPrompt::significantEvent()
{
    recordedCalls.push_back("event");
    if (isCreated()) ++events;
}

}
