/*
 * Collects the hits of all trackers in one shared list, so their order across trackers is kept.
 * The owner creates a tracker on the first request for an id and keeps it; each tracker writes
 * back into the owner's m_hits through a reference, and therefore must not be used after the owner
 * is gone.
 */
#include "ScriptedAnalytics.h"

namespace platform {

class ScriptedAnalytics::Tracker : public AnalyticsTracker {
public:
    Tracker(ScriptedAnalytics& owner, std::string trackingId)
        : m_owner(owner)
        , m_trackingId(std::move(trackingId))
    {
    }

    void setAppVersion(const std::string& version) override { appVersion = version; }
    void setAppName(const std::string& name) override { appName = name; }

    void sendView(const std::string& screenName) override
    {
        // Fields that belong to events keep their defaults, so a test can compare whole hits with
        // ==.
        AnalyticsHit hit;
        hit.kind = AnalyticsHit::Kind::View;
        hit.trackingId = m_trackingId;
        hit.screen = screenName;
        m_owner.m_hits.push_back(hit);
    }

    void sendEvent(const std::string& category, const std::string& action,
        const std::optional<std::string>& label, std::optional<int> value) override
    {
        AnalyticsHit hit;
        hit.kind = AnalyticsHit::Kind::Event;
        hit.trackingId = m_trackingId;
        hit.category = category;
        hit.action = action;
        hit.label = label;
        hit.value = value;
        m_owner.m_hits.push_back(hit);
    }

    std::string appVersion;
    std::string appName;

private:
    ScriptedAnalytics& m_owner;
    std::string m_trackingId;
};

ScriptedAnalytics::ScriptedAnalytics() = default;
// Defined here, where Tracker is complete, because destroying the map's unique_ptrs needs the full
// type.
ScriptedAnalytics::~ScriptedAnalytics() = default;

// The request is recorded even when analytics is unsupported and the result is null. Repeated ids
// return the same tracker, which stays owned by this object.
AnalyticsTracker* ScriptedAnalytics::tracker(const std::string& trackingId)
{
    m_trackerRequests.push_back(trackingId);
    if (!m_supported) return nullptr;
    auto& tracker = m_trackers[trackingId];
    if (!tracker) tracker = std::make_unique<Tracker>(*this, trackingId);
    return tracker.get();
}

std::vector<std::string> ScriptedAnalytics::views() const
{
    std::vector<std::string> names;
    for (const auto& hit : m_hits)
        if (hit.kind == AnalyticsHit::Kind::View) names.push_back(hit.screen);
    return names;
}

std::string ScriptedAnalytics::appVersion(const std::string& trackingId) const
{
    auto found = m_trackers.find(trackingId);
    return found == m_trackers.end() ? std::string() : found->second->appVersion;
}

std::string ScriptedAnalytics::appName(const std::string& trackingId) const
{
    auto found = m_trackers.find(trackingId);
    return found == m_trackers.end() ? std::string() : found->second->appName;
}

}
