/*
 * Stands in for an analytics service by recording hits in memory so they can be read back. The
 * owner hands out one tracker per tracking id, and each tracker appends its views and events to
 * the owner's single list, which therefore keeps the order of sending across all trackers. App
 * name and version stay on the tracker and are not copied into the hits.
 */
#include "ScriptedAnalytics.h"

namespace platform {

class ScriptedAnalytics::Tracker : public AnalyticsTracker {
public:
    Tracker(ScriptedAnalytics& owner, std::string trackingId)
        : analytics(owner)
        , trackerId(std::move(trackingId))
    {
    }

    void setAppVersion(const std::string& version) override { appVersion = version; }
    void setAppName(const std::string& name) override { appName = name; }

    void sendView(const std::string& screenName) override
    {
        AnalyticsHit hit;
        hit.kind = AnalyticsHit::Kind::View;
        hit.trackingId = trackerId;
        hit.screen = screenName;
        analytics.recordedHits.push_back(hit);
    }

    void sendEvent(const std::string& category, const std::string& action,
        const std::optional<std::string>& label, std::optional<int> value) override
    {
        AnalyticsHit hit;
        hit.kind = AnalyticsHit::Kind::Event;
        hit.trackingId = trackerId;
        hit.category = category;
        hit.action = action;
        hit.label = label;
        hit.value = value;
        analytics.recordedHits.push_back(hit);
    }

    std::string appVersion;
    std::string appName;

private:
    // The tracker writes into its owner's list, so it must not be used after the owner is gone.
    ScriptedAnalytics& analytics;
    std::string trackerId;
};

ScriptedAnalytics::ScriptedAnalytics() = default;
// Defined after Tracker, because destroying the owned trackers needs the complete type.
ScriptedAnalytics::~ScriptedAnalytics() = default;

AnalyticsTracker* ScriptedAnalytics::tracker(const std::string& trackingId)
{
    // Recorded before the support check, so refused requests are listed too, and repeated ones
    // each time.
    requestedTrackers.push_back(trackingId);
    if (!supports) return nullptr;
    // The same id gives the same tracker again, with its name and version intact. The map keeps
    // ownership, so callers must not delete the pointer.
    auto& tracker = trackers[trackingId];
    if (!tracker) tracker = std::make_unique<Tracker>(*this, trackingId);
    return tracker.get();
}

std::vector<std::string> ScriptedAnalytics::views() const
{
    std::vector<std::string> names;
    for (const auto& hit : recordedHits)
        if (hit.kind == AnalyticsHit::Kind::View) names.push_back(hit.screen);
    return names;
}

std::string ScriptedAnalytics::appVersion(const std::string& trackingId) const
{
    // Uses find so that asking does not create a tracker. An unknown id and a version never set
    // both give an empty string.
    auto found = trackers.find(trackingId);
    return found == trackers.end() ? std::string() : found->second->appVersion;
}

std::string ScriptedAnalytics::appName(const std::string& trackingId) const
{
    auto found = trackers.find(trackingId);
    return found == trackers.end() ? std::string() : found->second->appName;
}

}
