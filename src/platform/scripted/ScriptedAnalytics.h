#pragma once

#include <map>
#include <memory>
#include <optional>
#include <platform/Analytics.h>
#include <string>
#include <vector>

namespace platform {

/// One hit as a test sees it.
struct AnalyticsHit {
    enum class Kind { View, Event } kind = Kind::View;
    std::string trackingId;
    std::string screen; // views
    std::string category; // events
    std::string action;
    std::optional<std::string> label;
    std::optional<int> value;
    bool operator==(const AnalyticsHit&) const = default;
};

/// Analytics for tests: every hit of every tracker, in the order sent.
class ScriptedAnalytics : public Analytics {
public:
    ScriptedAnalytics();
    ~ScriptedAnalytics() override;

    bool isSupported() const override { return supports; }
    AnalyticsTracker* tracker(const std::string& trackingId) override;

    void setSupported(bool supported) { supports = supported; }
    const std::vector<AnalyticsHit>& hits() const { return recordedHits; }
    /// The screen names of the views sent, in order.
    std::vector<std::string> views() const;
    void clearHits() { recordedHits.clear(); }
    /// The version and name a tracker was given; empty when none.
    std::string appVersion(const std::string& trackingId) const;
    std::string appName(const std::string& trackingId) const;
    /// The tracking ids asked for, in order, repeats included.
    const std::vector<std::string>& trackerRequests() const { return requestedTrackers; }

private:
    class Tracker;
    bool supports = true;
    std::vector<AnalyticsHit> recordedHits;
    std::vector<std::string> requestedTrackers;
    std::map<std::string, std::unique_ptr<Tracker>> trackers;
};

}
