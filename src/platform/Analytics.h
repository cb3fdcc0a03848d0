#pragma once

#include <optional>
#include <string>

namespace platform {

/// Sends hits for one tracking id. Fire and forget: nothing is reported back.
class AnalyticsTracker {
public:
    virtual ~AnalyticsTracker() = default;
    virtual void setAppVersion(const std::string& version) = 0;
    virtual void setAppName(const std::string& name) = 0;
    virtual void sendView(const std::string& screenName) = 0;
    /// An absent label or value is left out of the hit; an empty label that is present is sent.
    virtual void sendEvent(const std::string& category, const std::string& action,
        const std::optional<std::string>& label = std::nullopt, std::optional<int> value = std::nullopt)
        = 0;
};

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual bool isSupported() const = 0;
    /// The tracker for a tracking id, owned by the service and kept for its life; the same id gives
    /// the same tracker. Null when analytics is not supported.
    virtual AnalyticsTracker* tracker(const std::string& trackingId) = 0;
};

}
