/*
 * Logs each call by name, but counts launches and events only once create() has stored the
 * settings that isCreated() tests.
 */
#include "ScriptedRatingPrompt.h"

namespace platform {

void ScriptedRatingPrompt::create(const RatingPromptSettings& settings)
{
    m_settings = settings;
    ++m_createCount;
    m_calls.push_back("create");
}

void ScriptedRatingPrompt::appLaunched()
{
    m_calls.push_back("launch");
    if (isCreated()) ++m_launches;
}

void ScriptedRatingPrompt::significantEvent()
{
    m_calls.push_back("event");
    if (isCreated()) ++m_events;
}

}
